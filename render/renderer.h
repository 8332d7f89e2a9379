// SPDX-License-Identifier: GPL-3.0-or-later
// The frame renderer: one plain pass, or many passes averaged for antialiasing (an
// n x n grid of sub-pixel offsets, Box or Bartlett weights) and motion blur
// (sub-frames spread around the frame time). It renders the scene it is given into
// the image it is given, with working memory of its own (one workspace per thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "render/frame_image.h"
#include "scene/scene.h"

constexpr int FILTER_TABLE_SIZE = 81;
constexpr int MAX_GRID_SIZE = 11;

constexpr int BARTLETT_FILTER = 0;  // any other filter value is Box

struct RenderOptions {
    bool antialias = false;
    int aa_samples = 0;   // ignored while antialias is off
    bool motion_blur = false;
    int mb_samples = 0;   // ignored while motion_blur is off
    int filter = BARTLETT_FILTER;
};

// The working memory of one renderer (about 20 MB, reserved once). What it holds
// between frames, sub-frames kept for the next frame, is used again only when
// everything they were made from is the same.
struct RenderWorkspace;
struct RenderWorkspaceDeleter {
    void operator()(RenderWorkspace* workspace) const;
};
using RenderWorkspacePtr = std::unique_ptr<RenderWorkspace, RenderWorkspaceDeleter>;
RenderWorkspacePtr create_render_workspace();

// Renders frame `frame` of `scene` into `image` (every pixel written).
void render_frame(RenderWorkspace& workspace, FrameImage& image, const Scene& scene, int frame,
                  const RenderOptions& options);

// A frame shared among workers, each with its own workspace: part `index` of `count`
// adds its share of the passes (grid rows of the sub-frames: going round the parts
// by their place on the range's time line, or taken as it goes) into its
// workspace's sums, then finish_frame adds the parts' sums together and writes the
// image. The picture is the same whatever the parts: the sums are whole numbers. A
// workspace that renders the same part of the next frame reuses its rows of the
// sub-frames the two frames share, as render_frame does. render_frame is one part
// of one, finished. (Plain frames are not shared: finish_frame renders them.)
struct FramePart {
    int index = 0;
    int count = 1;
    // Whether to keep what the next frame shares: not for the last frame of a range,
    // whose next frame no worker renders.
    bool keep = true;
    // When set, the passes are not fixed: every part of the frame takes grid rows from
    // this one counter (starting at 0) as it goes, so a part that is slowed down takes
    // fewer. `follows`: this workspace rendered the range's last frame the same way
    // (as part of the same parts), so it renders again the rows it took then of the
    // sub-frames the two frames share, and finds them kept.
    std::atomic<int>* claims = nullptr;
    bool follows = false;
};
void render_frame_part(RenderWorkspace& workspace, const Scene& scene, int frame, const RenderOptions& options,
                       FramePart part);
void finish_frame(RenderWorkspace* const parts[], int count, FrameImage& image, const Scene& scene, int frame,
                  const RenderOptions& options);
// Adds what `part` holds of a frame into `total` and empties `part`, so the parts of
// a frame can be gathered one by one as they finish (and each worker go on to its
// part of the next frame); finish_frame of `total` alone then writes the frame.
void gather_frame_part(RenderWorkspace& total, RenderWorkspace& part, const RenderOptions& options);

// What a workspace has counted so far, for tests and measurements.
struct RenderCounters {
    long long subframes_reused;   // sub-frames added again from the kept store
};
RenderCounters render_counters(const RenderWorkspace& workspace);

// The grid side for a requested antialiasing sample count (1..11).
int filter_grid_size(int samples);

// Fills `weights` for grid side n with `filter` and returns the total weight of the
// positions used. Position (row r, column c) of the grid, each in -n/2..n/2, is at
// weights[r + n/2][c + n/2].
using FilterWeightTable = int32_t[FILTER_TABLE_SIZE][FILTER_TABLE_SIZE];
int build_filter_weights(FilterWeightTable& weights, int n, int filter);
