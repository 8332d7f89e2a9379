// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/part_schedule.h"

#include <algorithm>

#include "render/grid_row_twins.h"

namespace {

// Which grid rows a part renders of sub-frame s with a fixed split: the grid rows (one
// y offset of one sub-frame) go round the parts by their place on the range's time
// line, pass (frame x (m/2 + 1) + s) x n + row. A sub-frame the next frame shares has
// the same place there, so each part renders the same rows of it again, and finds
// them among those it kept. The rows are part of what a kept sub-frame is made from.
unsigned rows_of_fixed_split(const FramePlan& plan, FramePart part, int frame, long long s) {
    const int n = plan.n;
    const unsigned all = (1u << n) - 1;
    if (part.count <= 1) return all;
    const long long place = static_cast<long long>(frame) * (plan.m / 2 + 1) + s;
    unsigned rows = 0;
    for (int row = 0; row < n; ++row) {
        const long long pass = place * n + row;
        if (((pass % part.count) + part.count) % part.count == part.index) rows |= 1u << row;
    }
    return rows;
}

// The rows this workspace took of the sub-frame at `place` in the last frame (0 for
// none), or -1 when the last frame did not note that place (not one it shares with
// this frame, or before time 1 there).
long long rows_taken_before(const RenderWorkspace& ws, long long place) {
    for (int i = 0; i < ws.taken_count; ++i)
        if (ws.taken[i].place == place) return ws.taken[i].rows;
    return -1;
}

// The passes the parts claim from their counter: a grid's worth for every counted
// sub-frame whose rows are claimed (none without claims).
int claimable_passes(const FramePlan& plan, int frame, FramePart part, long long first_shared, bool again,
                     const RenderWorkspace& ws) {
    if (part.claims == nullptr) return 0;
    const long long spf = plan.m / 2 + 1;
    int passes = 0;
    for (long long s = plan.subframes.lo; s <= plan.subframes.hi; ++s) {
        if (subframe_time(plan, frame, s) < 1.0f) continue;
        const bool known = again && s < first_shared && rows_taken_before(ws, frame * spf + s) >= 0;
        if (!known) passes += plan.n;
    }
    return passes;
}

}  // namespace

int PartSchedule::PassClaims::next() {
    if (from_ < to_) return from_++;
    int p = counter_->load(std::memory_order_relaxed);
    int chunk = 1;
    for (;;) {
        if (p >= total_) return total_;
        chunk = total_ - p > 2 * parts_ * n_ ? n_ - p % n_ : chain_end_[p % n_] - p % n_;
        if (counter_->compare_exchange_weak(p, p + chunk, std::memory_order_relaxed)) break;
    }
    from_ = p + 1;
    to_ = p + chunk;
    return p;
}

// Whether the rows of the sub-frames the next frame shares are noted follows from the
// plan, so all parts decide alike.
PartSchedule::PartSchedule(const RenderWorkspace& ws, const FramePlan& plan, int frame, FramePart part)
    : ws_(ws), plan_(plan), frame_(frame), part_(part), spf_(plan.m / 2 + 1),
      first_shared_(plan.subframes.lo + spf_),
      noting_(part.claims != nullptr && plan.subframes.hi - first_shared_ + 1 <= MAX_TAKEN_SUBFRAMES),
      again_(noting_ && part.follows),
      chains_(chain_grid_rows(plan)),
      claims_(part.claims, claimable_passes(plan, frame, part, first_shared_, again_, ws), plan, part.count, chains_),
      s_(plan.subframes.lo - 1) {
    pending_ = part.claims ? claims_.next() : 0;
}

// Grid row u is followed in its chain by u + h while the two are twins; a chain starts
// at each grid row not yet in one.
GridRowChains PartSchedule::chain_grid_rows(const FramePlan& plan) {
    GridRowChains chains{};
    unsigned listed = 0;
    int passes = 0;
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        const int chain_start = passes;
        for (int v = u; !(listed >> (v - plan.grid.lo) & 1u); v += plan.h) {
            listed |= 1u << (v - plan.grid.lo);
            chains.pass_row[passes++] = v - plan.grid.lo;
            if (!one_row_above(plan, v)) break;
        }
        for (int i = chain_start; i < passes; ++i) chains.chain_end[i] = passes;
    }
    return chains;
}

SubframeStep PartSchedule::step_of(long long s, long long& known_rows) const {
    SubframeStep step{};
    step.s = s;
    step.time = subframe_time(plan_, frame_, s);
    step.keep = part_.keep && s >= first_shared_;
    const long long taken_before = again_ && s < first_shared_ ? rows_taken_before(ws_, place(s)) : -1;
    const bool claimed = part_.claims != nullptr && taken_before < 0;
    known_rows = claimed ? -1 : part_.claims != nullptr ? taken_before : rows_of_fixed_split(plan_, part_, frame_, s);
    step.look_up = !claimed && s < first_shared_;
    step.weight_ahead = !claimed ? rows_weight(plan_, ws_.filter_weights, static_cast<unsigned>(known_rows))
                        : step.keep ? plan_.total_weight
                                    : 0;
    return step;
}

const SubframeStep* PartSchedule::next() {
    leave_step();
    while (++s_ <= plan_.subframes.hi) {
        if (!counted(s_)) continue;
        long long known_rows = 0;
        step_ = step_of(s_, known_rows);
        step_.first_kept = step_.keep && !keeping_;
        keeping_ = keeping_ || step_.keep;
        in_step_ = true;
        claimed_ = known_rows < 0;
        if (claimed_) {
            first_pass_ = next_first_pass_;
            next_first_pass_ += plan_.n;
            taken_ = 0;
        } else {
            known_rows_ = static_cast<unsigned>(known_rows);
        }
        return &step_;
    }
    return nullptr;
}

unsigned PartSchedule::take_rows() {
    if (!in_step_) return 0;
    if (claimed_) return take_claimed_rows();
    const unsigned rows = known_rows_;
    known_rows_ = 0;
    return rows;
}

// The rows taken at once: the rest of the sub-frame while many passes are left, or a
// chain, as the claims came; once they are all that the part held, more are claimed,
// after they have been rendered.
unsigned PartSchedule::take_claimed_rows() {
    const int end = first_pass_ + plan_.n;
    if (claim_after_render_) {
        pending_ = claims_.next();
        claim_after_render_ = false;
    }
    if (pending_ >= end) return 0;  // none (more) of its rows came to this part
    unsigned taken = 0;
    bool held = true;
    while (held && pending_ < end) {
        taken |= 1u << chains_.pass_row[pending_ - first_pass_];
        held = claims_.holds_next();
        if (held) pending_ = claims_.next();
    }
    claim_after_render_ = !held;
    taken_ |= taken;
    return taken;
}

void PartSchedule::leave_step() {
    if (in_step_ && claimed_ && noting_ && step_.keep) noted_[noted_count_++] = {place(s_), taken_};
    in_step_ = false;
}

void PartSchedule::finish(RenderWorkspace& ws) {
    leave_step();
    if (part_.claims == nullptr) return;
    std::copy(noted_, noted_ + noted_count_, ws.taken);
    ws.taken_count = noted_count_;
}
