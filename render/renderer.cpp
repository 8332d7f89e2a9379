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
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/frame_plan.h"
#include "render/part_schedule.h"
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

void interpolate_all(RenderWorkspace& ws, const Scene& scene, float time) {
    ++ws.positions_made;  // the spans stored so far are of other shapes
    for (int i = 0; i < scene.object_count; ++i) interpolate_object(*scene.objects[i], time, ws.positions[i]);
}

// ---- the frame -------------------------------------------------------------------------

bool one_row_above(const FramePlan& plan, int u);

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

// ---- the recipe of a sampled part ------------------------------------------------------

// The weight of a part's known rows of a sub-frame.
int64_t known_rows_weight(const FramePlan& plan, const FilterWeightTable& weights, unsigned rows) {
    const unsigned all_rows = (1u << plan.n) - 1;
    return rows == all_rows ? plan.total_weight : rows_weight(plan, weights, rows);
}

// One sub-frame of the part: every object interpolated at its time once for all its
// rows; the sub-frame the last frame kept added again, or its grid rows rendered as
// the schedule gives them, and kept when the next frame shares it.
void render_subframe(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, const SubframeStep& step,
                     PartSchedule& schedule, GridRow& g) {
    unsigned rows = schedule.take_rows();
    if (rows == 0) return;  // all its rows in other parts
    interpolate_all(ws, scene, step.time);
    // Room in the sums for what it adds: known rows make room for their weight at
    // once; a kept sub-frame must stay in one level, so claimed rows of one make room
    // for the whole grid at once, and other claimed rows as they come.
    if (!step.claimed) make_room(ws, known_rows_weight(plan, ws.filter_weights, rows));
    if (step.claimed && step.keep) make_room(ws, plan.total_weight);
    describe_subframe(ws, scene, ws.subframe, step.time, plan.antialias, plan.n, plan.filter,
                      step.claimed ? 0 : rows);
    if (step.look_up) {
        if (const KeptSubframe* found = find_kept_subframe(ws.kept, ws.subframe)) {
            add_kept_subframe(ws, ws.kept, *found);
            return;
        }
    }
    if (step.keep) start_keeping(ws);
    unsigned rendered = 0;
    for (; rows != 0; rows = schedule.take_rows()) {
        if (step.claimed && !step.keep) make_room(ws, rows_weight(plan, ws.filter_weights, rows));
        render_rows(ws, scene, plan, g, rows);
        rendered |= rows;
    }
    ws.subframe.grid_rows = rendered;
    if (step.keep) finish_keeping(ws);
}

// Adds this part's passes of the frame into the workspace's sums, step by step of
// its schedule, in time order. By the first sub-frame to keep, the last frame's kept
// sub-frames have been looked up: the store is emptied for this frame's.
void render_sampled_part(RenderWorkspace& ws, const Scene& scene, int frame, const FramePlan& plan,
                         FramePart part) {
    PartSchedule schedule(ws, plan, frame, part);
    GridRow g;
    while (const SubframeStep* step = schedule.next()) {
        if (step->first_kept) forget_kept_subframes(ws.kept);
        g.keeping = step->keep;
        render_subframe(ws, scene, plan, *step, schedule, g);
    }
    schedule.finish(ws);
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
