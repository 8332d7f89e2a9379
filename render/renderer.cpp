// SPDX-License-Identifier: GPL-3.0-or-later
// The frame renderer's recipe. A pixel's value is
//
//     sum over passes of (weight x colour of the highest object covering the sample)
//     ---------------------------------------------------------------------------
//                            sum over passes of weight
//
// whole part, held to 255. The passes are the n x n grid of sub-pixel offsets of
// antialiasing (weights: Box 1 each, Bartlett a tent) times the sub-frames of motion
// blur (equal weight, times spread around the frame; those before frame 1 are left
// out). Where each part of that definition is done:
//
//   sample grid, weights    here: filter_grid_size, build_filter_weights, the offsets
//   sub-frames              here: plan_frame lays the frame out; a part's
//                           PartSchedule gives each sub-frame's step (its grid
//                           rows, whether the last frame kept it, whether to keep
//                           it), and render_sampled_part takes the steps in time
//                           order: shapes interpolated once for all the rows, the
//                           kept sub-frame added or the rows rendered (and kept)
//   highest object          object_rows.cpp: objects painted in drawing order, a
//                           grid row (the x offsets of one y offset, up to eight
//                           at a time, or a wide group of up to twelve) at once,
//                           a word per column with a nibble per x offset, with
//                           the lane scanner (scan_lanes.h) and the span rules
//                           (scan_spans.h) that the scan converter shares; a
//                           grid row one image row below another takes
//                           its spans where they move down exactly (render_rows
//                           renders the two together)
//   weight x colour, sums   packed_sums.cpp: changes along each row into packed
//                           integer sums, exact whatever the order; the two grid
//                           rows one image row apart added at once
//   a sub-frame shared      kept_subframes.cpp: added again from the last frame
//   with the last frame     instead of rendered again
//   division, rounding      packed_sums.cpp resolve, with sum_divider.h
//
// Without antialiasing and motion blur, render_plain fills each object's spans
// with its colour directly: the same picture as one pass of weight 1.
//
// A frame can be shared among workers: each renders a part of the passes into its
// own workspace (grid rows of the sub-frames, by their place on the time line), and
// finish_frame adds the parts' sums (packed_sums.cpp add_part_sums) before the
// division. The sums are whole numbers, so the picture is the same.
#include "render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/render_workspace.h"
#include "render/scan_spans.h"

namespace {

// The one thing a sampled frame needs that zero-filled memory is not: the painted
// bounds of every row start empty (first past the last column). Object rows, packed
// sums and the flags are empty as they came.
//
// The first level of sums, which every sampled frame reads and writes whole, is
// written once here, zeros over zeros: fresh pages that are read before they are
// written first map the system's shared zero page, and the write that follows then
// costs a second fault, which with the workspace's job on several processors stops
// every one of them to flush a stale mapping.
void prepare_sums(RenderWorkspace& ws) {
    if (ws.sums_ready) return;
    std::fill(ws.painted_first, ws.painted_first + IMAGE_HEIGHT, static_cast<int16_t>(IMAGE_WIDTH));
    std::fill(ws.painted_last, ws.painted_last + IMAGE_HEIGHT, static_cast<int16_t>(-1));
    std::memset(ws.packed_sums[0], 0, sizeof ws.packed_sums[0]);
    std::memset(ws.subframe_touched, 0, sizeof ws.subframe_touched);
    ws.sums_ready = true;
}

}  // namespace

// Workspaces come zero-filled from calloc, which takes fresh pages from the system
// for a block this large: memory that a job never touches costs nothing.
void RenderWorkspaceDeleter::operator()(RenderWorkspace* workspace) const {
    workspace->~RenderWorkspace();
    std::free(workspace);
}

RenderWorkspacePtr create_render_workspace() {
    void* memory = std::calloc(1, sizeof(RenderWorkspace));
    if (memory == nullptr) throw std::bad_alloc();
    return RenderWorkspacePtr(new (memory) RenderWorkspace);
}

RenderCounters render_counters(const RenderWorkspace& workspace) {
    return {workspace.subframes_reused};
}

// ---- grid and filter ------------------------------------------------------------------

int filter_grid_size(int samples) {
    if (samples > MAX_GRID_SIZE * MAX_GRID_SIZE) return MAX_GRID_SIZE;
    int n = 1;
    while (n * n < samples) ++n;
    return n;
}

// Box weighs every grid position 1; Bartlett is a tent, 1 in the corners and
// (h + 1)^2 in the centre. An even grid does not use index -h (row and column 0 of
// the table), so the total leaves those out.
int build_filter_weights(FilterWeightTable& weights, int n, int filter) {
    const int h = n / 2;
    int sum = 0;
    for (int r = -h; r <= h; ++r) {
        for (int c = -h; c <= h; ++c) {
            const int ar = r < 0 ? -r : r, ac = c < 0 ? -c : c;
            const int weight = filter == BARTLETT_FILTER ? (h + 1 - ar) * (h + 1 - ac) : 1;
            weights[r + h][c + h] = weight;
            sum += weight;
        }
    }
    if (n % 2 == 0) {
        int first_column = 0;
        for (int i = 0; i <= n; ++i) first_column += weights[i][0];
        sum = sum - 2 * first_column + weights[0][0];
    }
    return sum;
}

namespace {

// The centred index range of a count c: c members from lo to hi, one more on the
// positive side when c is even (4: -1..2). Empty for c <= 0.
struct IndexRange {
    int lo, hi;
};
IndexRange centred_range(int c) {
    const int hi = c / 2;
    return {c % 2 != 0 ? -hi : 1 - hi, hi};
}

void interpolate_all(RenderWorkspace& ws, const Scene& scene, float time) {
    ++ws.positions_made;  // the spans stored so far are of other shapes
    for (int i = 0; i < scene.object_count; ++i) interpolate_object(*scene.objects[i], time, ws.positions[i]);
}

// ---- the frame -------------------------------------------------------------------------

// What a sampled frame is made of: the grid, its weights and offsets, the sub-frame
// times, and the total weight the sums are divided by.
struct FramePlan {
    bool antialias;
    int filter;
    int n;  // grid side
    int h;  // n / 2: grid offsets run over `grid`, weights are indexed from -h
    float step;
    IndexRange grid;
    int m;  // sub-frames
    IndexRange subframes;
    float time_step;
    int total_weight;     // of one sub-frame's grid
    long long counted;    // sub-frames at or after time 1: the others are neither drawn nor counted
    // The grid row (from 0) of each of a sub-frame's claimed passes: every grid row
    // followed by the one exactly one image row below it, which reads its spans.
    int pass_row[MAX_GRID_SIZE];
    // Where the chain of grid rows one image row apart that pass_row[i] belongs to
    // ends (one past its last pass): the rows of a chain are claimed together.
    int chain_end[MAX_GRID_SIZE];
    // How many lanes a group of a grid row takes: up to MAX_GROUP_LANES where grid rows
    // lie one image row apart (the spans one row down are kept group by group); a
    // whole grid row otherwise, in a wide group past MAX_GROUP_LANES.
    int group_lanes;
};

bool one_row_above(const FramePlan& plan, int u);

float subframe_time(const FramePlan& plan, int frame, long long s);

FramePlan plan_frame(int frame, const RenderOptions& options, FilterWeightTable& weights) {
    FramePlan plan;
    plan.antialias = options.antialias;
    plan.filter = options.filter;
    plan.n = 1;
    plan.total_weight = 1;
    if (plan.antialias) {
        plan.n = filter_grid_size(options.aa_samples);
        plan.total_weight = build_filter_weights(weights, plan.n, plan.filter);
    }
    plan.h = plan.n / 2;
    plan.step = plan.n == 1 ? 0.0f : static_cast<float>((plan.filter == BARTLETT_FILTER ? 1.0 : 0.5) / plan.h);
    plan.grid = centred_range(plan.n);
    plan.m = options.motion_blur ? options.mb_samples : 1;
    plan.subframes = centred_range(plan.m);
    plan.time_step = plan.subframes.lo <= plan.subframes.hi ? static_cast<float>(1.0 / (plan.m / 2 + 1)) : 0.0f;
    plan.counted = 0;
    for (long long s = plan.subframes.lo; s <= plan.subframes.hi; ++s)
        if (subframe_time(plan, frame, s) >= 1.0f) ++plan.counted;
    unsigned listed = 0;
    int passes = 0;
    bool chained = false;  // some grid row lies one image row above another
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        const int chain_start = passes;
        for (int v = u; !(listed >> (v - plan.grid.lo) & 1u); v += plan.h) {
            listed |= 1u << (v - plan.grid.lo);
            plan.pass_row[passes++] = v - plan.grid.lo;
            if (!one_row_above(plan, v)) break;
        }
        for (int i = chain_start; i < passes; ++i) plan.chain_end[i] = passes;
        chained = chained || passes - chain_start > 1;
    }
    plan.group_lanes = chained ? std::min(plan.n, MAX_GROUP_LANES) : plan.n;
    return plan;
}

float subframe_time(const FramePlan& plan, int frame, long long s) {
    return static_cast<float>(frame + static_cast<double>(s) * plan.time_step);
}

// Which passes a part renders: the grid rows (one y offset of one sub-frame) go round
// the parts by their place on the range's time line, pass (frame x (m/2 + 1) + s) x n
// + row. A sub-frame the next frame shares has the same place there, so each part
// renders the same rows of it again, and finds them among those it kept. The rows are
// part of what a kept sub-frame is made from.
unsigned rows_taken(const FramePlan& plan, FramePart part, int frame, long long s) {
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

// The weight of the grid rows in `rows`: what one sub-frame of them adds to a pixel's
// total weight (the whole grid's is plan.total_weight).
int64_t rows_weight(const FramePlan& plan, const FilterWeightTable& weights, unsigned rows) {
    if (!plan.antialias) return rows & 1u;
    int64_t weight = 0;
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        if (!(rows >> (u - plan.grid.lo) & 1u)) continue;
        for (int v = plan.grid.lo; v <= plan.grid.hi; ++v) weight += weights[v + plan.h][u + plan.h];
    }
    return weight;
}

// The passes of a frame that its parts take as they go, from the one counter they
// share: a part asks for more only when it has rendered what it took, so a part
// that another job or the thread handing frames on slows down takes fewer. Whole
// sub-frames go while many are left, near the end a grid row with those one image
// row below it (a chain, rendered together at less than the cost of its rows apart).
class PassClaims {
public:
    PassClaims(std::atomic<int>* counter, int total, const FramePlan& plan, int parts)
        : counter_(counter), total_(total), n_(plan.n), parts_(parts), chain_end_(plan.chain_end) {}
    // Whether the next pass is one this part has taken already.
    bool holds_next() const { return from_ < to_; }
    // The next pass of this part, or `total` once all are taken.
    int next() {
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

private:
    std::atomic<int>* counter_;
    int total_, n_, parts_;
    const int* chain_end_;
    int from_ = 0, to_ = 0;
};

// Whether grid row u + h (h = n/2) lies exactly one image row below grid row u.
bool one_row_above(const FramePlan& plan, int u) {
    return plan.h > 0 && u + plan.h <= plan.grid.hi &&
           static_cast<double>(u + plan.h) * plan.step == static_cast<double>(u) * plan.step + 1.0;
}

// Group `first_lane` on of grid row u of the sub-frame, one of `rows` rendered
// together: its y offset, and each lane's x offset and weight. It keeps its spans
// when the grid row one image row below is among the rows.
void set_grid_row(const RenderWorkspace& ws, const FramePlan& plan, GridRow& g, int u, int first_lane,
                  unsigned rows) {
    g.first_lane = first_lane;
    g.lanes = std::min(plan.group_lanes, plan.n - first_lane);
    g.dy = static_cast<double>(u) * plan.step;
    for (int k = 0; k < MAX_LANES; ++k) {
        const int v = plan.grid.lo + first_lane + (k < g.lanes ? k : g.lanes - 1);
        g.dx[k] = static_cast<double>(v) * plan.step;
        g.weight[k] = plan.antialias ? ws.filter_weights[v + plan.h][u + plan.h] : 1;
    }
    g.keep_spans = one_row_above(plan, u) && rows >> (u + plan.h - plan.grid.lo) & 1u;
}

// Renders the grid rows of `rows` (bit 0: the first) of the sub-frame whose shapes are
// in ws.positions. A grid row exactly one image row above another of them is rendered
// together with it.
void render_rows(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, GridRow& g, const unsigned rows) {
    GridRow below = g;
    unsigned left = rows;
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        const int bit = u - plan.grid.lo;
        if (!(left >> bit & 1u)) continue;
        const bool with_below = one_row_above(plan, u) && left >> (bit + plan.h) & 1u;
        if (with_below) left &= ~(1u << (bit + plan.h));
        for (int first_lane = 0; first_lane < plan.n; first_lane += plan.group_lanes) {
            set_grid_row(ws, plan, g, u, first_lane, rows);
            if (with_below) set_grid_row(ws, plan, below, u + plan.h, first_lane, rows);
            render_grid_rows(ws, scene, g, with_below ? &below : nullptr);
        }
    }
}

// The rows this workspace took of the sub-frame at `place` in the last frame (0 for
// none), or -1 when the last frame did not note that place (not one it shares with
// this frame, or before time 1 there).
long long rows_taken_before(const RenderWorkspace& ws, long long place) {
    for (int i = 0; i < ws.taken_count; ++i)
        if (ws.taken[i].place == place) return ws.taken[i].rows;
    return -1;
}

// ---- the part's schedule ----------------------------------------------------------------

// What a part of a frame does with one of the frame's counted sub-frames.
struct SubframeStep {
    long long s;   // its index in the frame: time = frame + s x time step
    float time;
    // Which of its grid rows the part renders: known ahead (a fixed split, or the rows
    // this workspace took of it in the last frame), or claimed as it goes.
    bool claimed;
    unsigned rows;        // when not claimed (bit 0: the first grid row)
    int first_pass;       // when claimed: its first pass among the frame's claimable ones
    bool look_up;         // the last frame may have kept it: add that instead of rendering
    bool keep;            // the next frame shares it: keep what it adds
    bool note_rows;       // note the rows taken of it, for the next frame's claims
};

// The schedule of one part of a frame: for each of the frame's counted sub-frames,
// in time order, its step (which rows, looked up or kept).
//
// The first sub-frames of a frame may have been kept by the last one (look_up); the
// ones after its own time by at least the gap between frames are kept for the next
// (keep). Those come last, when the last frame's are no longer needed. With a fixed
// split the rows a part renders follow from the sub-frame's place (rows_taken). With
// claims, of the sub-frames the last frame shares, a part renders (or finds kept)
// exactly the rows it took of them then; every other sub-frame's rows are claimed.
// A step follows from its sub-frame alone, so the schedule is worked out as it is
// taken (motion blur may ask for any number of sub-frames).
class PartSchedule {
public:
    PartSchedule(const RenderWorkspace& ws, const FramePlan& plan, int frame, FramePart part)
        : ws_(ws), plan_(plan), frame_(frame), part_(part), spf_(plan.m / 2 + 1),
          first_shared_(plan.subframes.lo + spf_) {
        // Whether the rows of the sub-frames the next frame shares are noted (all parts
        // decide alike: it follows from the plan).
        noting_ = part.claims != nullptr && plan.subframes.hi - first_shared_ + 1 <= MAX_TAKEN_SUBFRAMES;
        again_ = noting_ && part.follows;
        for (long long s = plan.subframes.lo; s <= plan.subframes.hi; ++s)
            if (counted(s) && step(s, 0).claimed) claimable_ += plan.n;
    }
    long long first() const { return plan_.subframes.lo; }
    long long last() const { return plan_.subframes.hi; }
    // Sub-frames before time 1 are neither drawn nor counted.
    bool counted(long long s) const { return subframe_time(plan_, frame_, s) >= 1.0f; }
    // The passes the parts claim from their counter (0 without claims).
    int claimable() const { return claimable_; }
    long long place(long long s) const { return static_cast<long long>(frame_) * spf_ + s; }

    // The step of counted sub-frame s; `first_pass` is the number of passes claimable
    // before it.
    SubframeStep step(long long s, int first_pass) const {
        SubframeStep step;
        step.s = s;
        step.time = subframe_time(plan_, frame_, s);
        step.keep = part_.keep && s >= first_shared_;
        step.note_rows = noting_ && step.keep;
        step.look_up = s < first_shared_;
        const long long taken_before = again_ && s < first_shared_ ? rows_taken_before(ws_, place(s)) : -1;
        step.claimed = part_.claims != nullptr && taken_before < 0;
        step.rows = step.claimed ? 0
                    : part_.claims != nullptr ? static_cast<unsigned>(taken_before)
                                              : rows_taken(plan_, part_, frame_, s);
        step.first_pass = first_pass;
        return step;
    }

private:
    const RenderWorkspace& ws_;
    const FramePlan& plan_;
    int frame_;
    FramePart part_;
    long long spf_;           // sub-frames from one frame to the next
    long long first_shared_;  // the first sub-frame the next frame shares
    bool noting_ = false, again_ = false;
    int claimable_ = 0;
};

// ---- rendering the schedule ----------------------------------------------------------------

// A sub-frame whose rows are known: interpolated, looked up among the kept ones, or
// rendered row by row (and kept).
void render_known_rows(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, const SubframeStep& step,
                       GridRow& g) {
    const unsigned rows = step.rows;
    if (rows == 0) return;  // all in other parts
    const unsigned all_rows = (1u << plan.n) - 1;
    const int64_t part_weight = rows == all_rows ? plan.total_weight : rows_weight(plan, ws.filter_weights, rows);
    interpolate_all(ws, scene, step.time);
    make_room(ws, part_weight);  // what the sums take: a part's rows hold less than the grid
    describe_subframe(ws, scene, ws.subframe, step.time, plan.antialias, plan.n, plan.filter, rows);
    if (step.look_up) {
        if (const KeptSubframe* found = find_kept_subframe(ws.kept, ws.subframe)) {
            add_kept_subframe(ws, ws.kept, *found);
            return;
        }
    }
    if (step.keep) start_keeping(ws);
    render_rows(ws, scene, plan, g, rows);
    if (step.keep) finish_keeping(ws);
}

// A sub-frame whose rows are claimed: rendered, the rows taken at once together, for as
// long as the claims land in it. Answers the rows it took.
unsigned render_claimed_rows(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, const SubframeStep& step,
                             GridRow& g, PassClaims& claims, int& pending) {
    const int end = step.first_pass + plan.n;
    if (pending >= end) return 0;  // none of its rows came to this part
    unsigned rows = 0;
    interpolate_all(ws, scene, step.time);
    // Room for the rows as they come; a kept sub-frame must stay in one level, so it
    // makes room for the whole grid at once.
    if (step.keep) make_room(ws, plan.total_weight);
    describe_subframe(ws, scene, ws.subframe, step.time, plan.antialias, plan.n, plan.filter, 0);
    if (step.keep) start_keeping(ws);
    while (pending < end) {
        // The rows taken at once (the rest of the sub-frame, while many passes are
        // left), rendered together; then more are claimed.
        unsigned taken = 0;
        bool held = true;
        while (held && pending < end) {
            taken |= 1u << plan.pass_row[pending - step.first_pass];
            held = claims.holds_next();
            if (held) pending = claims.next();
        }
        rows |= taken;
        if (!step.keep) make_room(ws, rows_weight(plan, ws.filter_weights, taken));
        render_rows(ws, scene, plan, g, taken);
        if (!held) pending = claims.next();
    }
    ws.subframe.grid_rows = rows;
    if (step.keep) finish_keeping(ws);
    return rows;
}

// Adds this part's passes of the frame into the workspace's sums, taking its schedule
// step by step. Before the first sub-frame to keep, the kept store (the last frame's)
// is emptied: it has been looked up by then.
void render_sampled_part(RenderWorkspace& ws, const Scene& scene, int frame, const FramePlan& plan,
                         FramePart part) {
    const PartSchedule schedule(ws, plan, frame, part);
    PassClaims claims(part.claims, schedule.claimable(), plan, part.count);
    int pending = part.claims ? claims.next() : 0;  // the next pass this part has
    int first_pass = 0;                              // of the next claimed sub-frame
    GridRow g;
    bool keeping = false;
    TakenRows noted[MAX_TAKEN_SUBFRAMES];
    int noted_count = 0;
    for (long long s = schedule.first(); s <= schedule.last(); ++s) {
        if (!schedule.counted(s)) continue;
        const SubframeStep step = schedule.step(s, first_pass);
        if (step.keep && !keeping) {
            keeping = true;
            ws.kept.count = ws.kept.entries = 0;
            ws.kept.full = false;
        }
        g.keeping = step.keep;
        if (!step.claimed) {
            render_known_rows(ws, scene, plan, step, g);
            continue;
        }
        const unsigned rows = render_claimed_rows(ws, scene, plan, step, g, claims, pending);
        first_pass += plan.n;
        if (step.note_rows) noted[noted_count++] = {schedule.place(s), rows};
    }
    if (part.claims) {
        std::copy(noted, noted + noted_count, ws.taken);
        ws.taken_count = noted_count;
    }
}

// The plain path: one pass at the frame's own time, any frame number; each pixel
// takes the colour of the highest object covering it.
void render_plain(RenderWorkspace& ws, FrameImage& image, const Scene& scene, int frame) {
    interpolate_all(ws, scene, static_cast<float>(frame));
    for (int i = 0; i < scene.object_count; ++i) {  // in drawing order: later ones cover
        const SceneObject& record = *scene.objects[i];
        const uint32_t pixel = pack_pixel(static_cast<uint32_t>(channel(record.red)),
                                          static_cast<uint32_t>(channel(record.green)),
                                          static_cast<uint32_t>(channel(record.blue)));
        scan_polygon_spans(ws.edges, ws.positions[i], record.vertex_count, [&](int row, int first, int last) {
            uint32_t* out = image.pixels + row * IMAGE_WIDTH;
            std::fill(out + first, out + last + 1, pixel);
        });
    }
}

// Antialiasing or motion blur: the frame is summed from weighted passes.
bool is_sampled(const RenderOptions& options) { return options.antialias || options.motion_blur; }

}  // namespace

void render_frame(RenderWorkspace& workspace, FrameImage& image, const Scene& scene, int frame,
                  const RenderOptions& options) {
    RenderWorkspace* parts[] = {&workspace};
    render_frame_part(workspace, scene, frame, options, FramePart{});
    finish_frame(parts, 1, image, scene, frame, options);
}

void render_frame_part(RenderWorkspace& workspace, const Scene& scene, int frame, const RenderOptions& options,
                       FramePart part) {
    if (!is_sampled(options)) return;  // the plain path renders in finish_frame
    prepare_sums(workspace);
    const FramePlan plan = plan_frame(frame, options, workspace.filter_weights);
    render_sampled_part(workspace, scene, frame, plan, part);
}

void gather_frame_part(RenderWorkspace& total, RenderWorkspace& part, const RenderOptions& options) {
    if (!is_sampled(options)) return;
    prepare_sums(total);
    prepare_sums(part);
    add_part_sums(total, part);
}

void finish_frame(RenderWorkspace* const parts[], int count, FrameImage& image, const Scene& scene, int frame,
                  const RenderOptions& options) {
    RenderWorkspace& first = *parts[0];
    if (!is_sampled(options)) {
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);
        render_plain(first, image, scene, frame);
        return;
    }
    for (int k = 0; k < count; ++k) prepare_sums(*parts[k]);  // a part may have had no passes
    for (int k = 1; k < count - 1; ++k) add_part_sums(first, *parts[k]);
    const FramePlan plan = plan_frame(frame, options, first.filter_weights);
    if (plan.counted == 0) {
        if (count > 1) add_part_sums(first, *parts[count - 1]);
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);  // nothing counted: black
        return;
    }
    const uint64_t divisor = static_cast<uint64_t>(plan.counted) * static_cast<uint64_t>(plan.total_weight);
    if (count > 1)
        resolve_parts(first, *parts[count - 1], image, divisor);  // the last part added on the way
    else
        resolve(first, image, divisor);
}
