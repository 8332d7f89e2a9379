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
// out). This file runs that definition (render_frame_part, render_subframe):
//
//   plan the frame          plan_frame: the grid, its weights and offsets, the
//                           sub-frame times, the total weight (frame_plan.h)
//   for each sub-frame      a list of steps, in time order, from the part's
//                           schedule (part_schedule.h: which grid rows this part
//                           renders, whether the last frame kept the sub-frame,
//                           whether to keep it; sharing a frame among workers is
//                           all in there)
//     interpolate           interpolate_all: every object at the sub-frame's time
//     the kept sub-frame    kept_subframes.cpp: what the last frame kept of this very
//                           sub-frame is added again instead of rendered
//     or its grid rows      grid_row_twins.cpp: each grid row (the x offsets of one
//                           y offset) painted and added up, a grid row and its twin
//                           one image row below together
//       paint               object_rows.h: objects in drawing order, a word per
//                           column with a nibble per x offset, from the lane scanner
//                           (scan_lanes.h) and the span rules (scan_spans.h) that
//                           the scan converter shares
//       weight x colour     packed_sums.cpp add_grid_row: the changes along each row
//                           into packed integer sums, exact whatever the order
//     keep it               kept_subframes.cpp: what it added, noted for the next frame
//   resolve                 packed_sums.cpp: running sums / total weight (sum_divider.h)
//
// So three layers: this recipe; the schedule (part_schedule.h), the only place that
// knows how a frame is shared among workers; and the grid-row kernels (painting,
// adding up, the kept store), where each vector form follows its plain form and
// grid-row twins live in one file of their own.
//
// Without antialiasing and motion blur, render_plain fills each object's spans
// with its colour directly: the same picture as one pass of weight 1.
//
// A frame can be shared among workers: each renders a part of the passes into its
// own workspace, and finish_frame adds the parts' sums (packed_sums.cpp
// add_part_sums) before the division. The sums are whole numbers, so the picture is
// the same.
#include "render/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/frame_plan.h"
#include "render/grid_row_twins.h"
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
    return plan;
}

// ---- the recipe of a sampled part ------------------------------------------------------

// One sub-frame: every object interpolated at its time, once for all its grid rows;
// then the sub-frame the last frame kept is added again, or its grid rows are rendered
// (and kept when the next frame shares it). Its rows come from the schedule: those of
// this part, all of them for a frame rendered whole.
void render_subframe(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, const SubframeStep& step,
                     PartSchedule& schedule) {
    const unsigned first_rows = schedule.take_rows();
    if (first_rows == 0) return;  // all its rows in other parts
    interpolate_all(ws, scene, step.time);
    if (step.weight_ahead != 0) make_room(ws, step.weight_ahead);
    describe_subframe(ws, scene, ws.subframe, step.time, plan.antialias, plan.n, plan.filter, first_rows);
    if (step.look_up) {
        if (const KeptSubframe* found = find_kept_subframe(ws.kept, ws.subframe)) {
            add_kept_subframe(ws, ws.kept, *found);
            return;
        }
    }
    if (step.keep) start_keeping(ws);
    unsigned rendered = 0;
    for (unsigned rows = first_rows; rows != 0; rows = schedule.take_rows()) {
        if (step.weight_ahead == 0) make_room(ws, rows_weight(plan, ws.filter_weights, rows));
        render_grid_rows(ws, scene, plan, rows, step.keep);
        rendered |= rows;
    }
    ws.subframe.grid_rows = rendered;
    if (step.keep) finish_keeping(ws);
}

// Adds this part's passes of the frame into the workspace's sums, step by step of
// its schedule, in time order. By the first sub-frame to keep, the last frame's kept
// sub-frames have been looked up: the store is emptied for this frame's.
void render_sampled_part(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, PartSchedule& schedule) {
    while (const SubframeStep* step = schedule.next()) {
        if (step->first_kept) forget_kept_subframes(ws.kept);
        render_subframe(ws, scene, plan, *step, schedule);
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
    PartSchedule schedule(workspace, plan, frame, part);
    render_sampled_part(workspace, scene, plan, schedule);
    schedule.finish(workspace);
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
