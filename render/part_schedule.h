// SPDX-License-Identifier: GPL-3.0-or-later
// The schedule of one part of a sampled frame: the list of sub-frame steps the
// recipe (renderer.cpp) takes, in time order, and the grid rows of each that this
// part renders. Everything about sharing a frame among workers lives here: the fixed
// split of grid rows by their place on the range's time line, the rows claimed as a
// part goes from a counter all parts share (whole sub-frames while many are left,
// chains of grid rows one image row apart near the end), and the rows noted of the
// sub-frames the next frame shares, so that a part renders again (and finds kept)
// exactly the rows it took of them. A frame rendered whole is a part of one: its
// steps name every grid row.
#pragma once

#include <atomic>

#include "render/frame_plan.h"
#include "render/render_workspace.h"

// What a part of a frame does with one of the frame's counted sub-frames.
struct SubframeStep {
    long long s;  // its index in the frame: time = frame + s x time step
    float time;
    bool look_up;     // the last frame may have kept it (its rows known): add that instead of rendering
    bool keep;        // the next frame shares it: keep what it adds
    bool first_kept;  // the first step to keep: the last frame's kept sub-frames are done with
    // The weight to make room for in the sums before the sub-frame: its rows' when they
    // are known ahead, the whole grid's when it is kept (what a kept sub-frame adds must
    // stay in one level of sums). 0: room is made for its rows as they come.
    int64_t weight_ahead;
};

// The chains of a sub-frame's grid rows one image row apart (twins, grid_row_twins.h),
// in the order the parts claim them: every grid row followed by its twin below, and
// that one's.
struct GridRowChains {
    int pass_row[MAX_GRID_SIZE];   // the grid row (from 0) of each of a sub-frame's passes
    int chain_end[MAX_GRID_SIZE];  // one past the last pass of the chain that pass i is in
};

// Which passes a part renders, and in what order.
//
// The first sub-frames of a frame may have been kept by the last one (look_up); the
// ones after its own time by at least the gap between frames are kept for the next
// (keep). Those come last, when the last frame's are no longer needed. With a fixed
// split the rows a part renders follow from the sub-frame's place. With claims, of
// the sub-frames the last frame shares, a part renders (or finds kept) exactly the
// rows it took of them then; every other sub-frame's rows are claimed. A step follows
// from its sub-frame alone, so the schedule is worked out as it is taken (motion blur
// may ask for any number of sub-frames).
class PartSchedule {
public:
    PartSchedule(const RenderWorkspace& ws, const FramePlan& plan, int frame, FramePart part);
    PartSchedule(const PartSchedule&) = delete;
    PartSchedule& operator=(const PartSchedule&) = delete;

    // The next step, or null after the last.
    const SubframeStep* next();
    // The next grid rows of the current step to render together (bit 0: the first
    // grid row): its known rows at once, or those claimed together, claiming more once
    // the last ones have been rendered. 0 once the step has no more for this part.
    unsigned take_rows();
    // After the last step: notes in `ws` the rows this part took of the sub-frames the
    // next frame shares.
    void finish(RenderWorkspace& ws);

private:
    // The passes of a frame that its parts take as they go, from the one counter they
    // share: a part asks for more only when it has rendered what it took, so a part
    // that another job or the thread handing frames on slows down takes fewer. Whole
    // sub-frames go while many are left, near the end a grid row with those one image
    // row below it (a chain, rendered together at less than the cost of its rows apart).
    class PassClaims {
    public:
        PassClaims(std::atomic<int>* counter, int total, const FramePlan& plan, int parts, const GridRowChains& chains)
            : counter_(counter), total_(total), n_(plan.n), parts_(parts), chain_end_(chains.chain_end) {}
        // Whether the next pass is one this part has taken already.
        bool holds_next() const { return from_ < to_; }
        // The next pass of this part, or `total` once all are taken.
        int next();

    private:
        std::atomic<int>* counter_;
        int total_, n_, parts_;
        const int* chain_end_;
        int from_ = 0, to_ = 0;
    };

    bool counted(long long s) const { return subframe_time(plan_, frame_, s) >= 1.0f; }
    long long place(long long s) const { return static_cast<long long>(frame_) * spf_ + s; }
    // Sub-frame s's step, and the rows it renders when they are known ahead (-1 when
    // they are claimed).
    SubframeStep step_of(long long s, long long& known_rows) const;
    static GridRowChains chain_grid_rows(const FramePlan& plan);
    unsigned take_claimed_rows();
    void leave_step();  // notes the rows taken of the step left, when they are noted

    const RenderWorkspace& ws_;
    const FramePlan& plan_;
    const int frame_;
    const FramePart part_;
    const long long spf_;           // sub-frames from one frame to the next
    const long long first_shared_;  // the first sub-frame the next frame shares
    const bool noting_;  // the rows taken of the sub-frames the next frame shares are noted
    const bool again_;   // and those the last frame noted are rendered again
    const GridRowChains chains_;
    PassClaims claims_;

    long long s_;  // the current sub-frame
    SubframeStep step_{};
    bool in_step_ = false;  // step_ is the current step
    bool claimed_ = false;  // its rows are claimed as the part goes (else known ahead)
    bool keeping_ = false;  // a step to keep has come
    unsigned known_rows_ = 0;  // of the current step, until taken
    int first_pass_ = 0;  // the current claimed step's first pass among the claimable ones
    int next_first_pass_ = 0;
    int pending_ = 0;  // the next pass this part has
    bool claim_after_render_ = false;  // the rows taken last were all the part held
    unsigned taken_ = 0;  // rows of the current claimed step taken so far
    TakenRows noted_[MAX_TAKEN_SUBFRAMES];
    int noted_count_ = 0;
};
