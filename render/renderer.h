// The software renderer: an even-odd scan converter filling polygons into sample
// planes, and the frame renderer that averages passes for antialiasing (an n x n
// grid of sub-pixel offsets, Box or Bartlett weights) and motion blur (sub-frames
// spread around the frame time).
#pragma once

#include <cstdint>

#include "render/frame_image.h"
#include "scene/scene.h"

constexpr int FILTER_TABLE_SIZE = 81;
constexpr int MAX_GRID_SIZE = 11;

// Three 600 x 400 planes of colour channels on the 0..255 scale, row-major.
struct ColorPlanes {
    float red[IMAGE_PIXELS];
    float green[IMAGE_PIXELS];
    float blue[IMAGE_PIXELS];
};

struct EdgeEntry {
    int end_row;        // leaves the active list here; takes part in rows top..end_row-1
    int first_row;      // the top row when the first-row rule applies, else -1
    float first_x;      // x of the top end point, used in first_row only
    float current_x;    // x at the row being filled
    float inv_slope;    // dx/dy of the unclipped end points
    EdgeEntry* next;
};

// One bucket per image row: the edges whose top row it is, in the order met. Every
// fill takes over all the buckets it filled, so the table is empty between fills.
struct EdgeTable {
    EdgeEntry* buckets[IMAGE_HEIGHT];
};

using FilterWeightTable = int32_t[FILTER_TABLE_SIZE][FILTER_TABLE_SIZE];

// Disjoint, non-touching column intervals of one row: at most every other column.
constexpr int MAX_CLAIMED_INTERVALS = (IMAGE_WIDTH + 1) / 2;
constexpr int RUNS_PER_ROW = 512;

// Columns first..last of one row.
struct ColumnInterval {
    int16_t first;
    int16_t last;
};

// A run of pixels that one object shows in one pass: columns first..last, weighted.
struct VisibleRun {
    uint16_t first;
    uint16_t last;
    uint16_t weight;
    uint16_t object;
};

// All the working memory of one renderer, reserved once; one per rendering thread.
// A polygon has at most MAX_VERTICES edges, so edge records come from a fixed pool.
struct RenderWorkspace {
    RenderWorkspace();

    ColorPlanes sample_planes;  // what scan_convert_polygon fills
    EdgeTable edge_table;
    EdgeEntry edge_pool[MAX_VERTICES];
    FilterWeightTable filter_weights;

    // The frame renderer's own. A pass resolves overlaps row by row, topmost object
    // first: `claimed` holds, per row, the sorted column intervals a higher object has
    // already covered, and each visible run is queued in its row. A full queue is
    // added up in `row_scratch` as differences (weight x colour at the run's first
    // column, taken off again after its last), which are then added into the row's
    // `sums` in one sequential sweep; a running sum along the row gives every
    // pixel's total. The sums are whole numbers: exact, whatever the pass order.
    int16_t claimed_count[IMAGE_HEIGHT];
    ColumnInterval claimed[IMAGE_HEIGHT][MAX_CLAIMED_INTERVALS];
    int run_count[IMAGE_HEIGHT];
    VisibleRun runs[IMAGE_HEIGHT][RUNS_PER_ROW];
    int64_t object_colour[MAX_OBJECTS][3];
    int64_t row_scratch[IMAGE_WIDTH + 1][3];
    int64_t sums[IMAGE_HEIGHT][IMAGE_WIDTH + 1][3];
    bool sums_used[IMAGE_HEIGHT];  // rows whose sums hold runs of this frame
    Point2f positions[MAX_OBJECTS][MAX_VERTICES];  // every object at one sub-frame time
    Point2f shifted[MAX_VERTICES];
};

// The process-wide workspace of the entry points that take no workspace.
RenderWorkspace& default_workspace();

// Fills the polygon of the first vertex_count `points` with the colour of
// the_scene's object `object` into the workspace's sample planes.
void scan_convert_polygon(int object, const Point2f points[]);
void scan_convert_polygon(RenderWorkspace& workspace, const SceneObject& record,
                          const Point2f points[]);

// True if `row` is 400 or more or no bucket from `row` to 399 holds an edge.
bool edge_table_empty_from(const EdgeTable& table, int row);

// The grid side for a requested antialiasing sample count (1..11).
int filter_grid_size(int samples);

// Fills the workspace's filter weights for grid side n with the current filter
// (render_settings.filter) and returns the total weight of the positions used.
int build_filter_weights(int n);
int build_filter_weights(RenderWorkspace& workspace, int n, int filter);

// Renders frame `frame` of the_scene into `image`.
void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples,
                  bool motion_blur, int mb_samples);
void render_frame(RenderWorkspace& workspace, FrameImage& image, int frame, bool antialias,
                  int aa_samples, bool motion_blur, int mb_samples, int filter);
