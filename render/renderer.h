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

// Edges of several x-shifted copies of one polygon, walked together (scan_lanes.h).
constexpr int MAX_LANES = 12;  // the largest grid side, 11, rounded up to whole vectors of 4

struct LaneEdge {
    float x[MAX_LANES];          // x at the row being filled
    float inv_slope[MAX_LANES];  // dx/dy of the unclipped end points
    float first_x[MAX_LANES];    // x of the top end point, for lanes in first_lanes
    int top_row;
    int end_row;
    unsigned first_lanes;  // lanes where the first-row rule applies (in top_row)
};

struct LaneScan {
    LaneEdge edges[MAX_VERTICES];
    uint32_t order[MAX_VERTICES];  // top row << 8 | edge number, sorted: the buckets in order
    float xs[MAX_VERTICES][MAX_LANES];
    float ys[MAX_VERTICES];
};

// The columns first[k]..last[k] that lane k fills in one row, for one pair of edges;
// an empty lane has first NO_SPAN and last 0. Lanes past the last one in use repeat it.
constexpr int LANE_SPAN_COUNT = 16;
constexpr int16_t NO_SPAN = 0x7FFF;
struct LaneSpans {
    alignas(16) int16_t first[LANE_SPAN_COUNT];
    alignas(16) int16_t last[LANE_SPAN_COUNT];
};

// Per antialiasing row (one sub-frame, one y offset), which object each sample shows:
// its number (1 + index), 0 for none. `shared_ids` holds it for all lanes of a column
// at once, or MIXED_IDS where lanes differ; then the pixel's cell holds it lane by lane.
// Columns start at ID_COLUMN_OFFSET, with zeros on both sides.
constexpr int ID_COLUMN_OFFSET = 16;
constexpr int ID_ROW_BYTES = ID_COLUMN_OFFSET + IMAGE_WIDTH + 24;
constexpr uint8_t MIXED_IDS = 0xFF;
constexpr int CELL_POOL_SIZE = 0xFFFF;
constexpr uint16_t OVERFLOW_CELL = 0xFFFF;

// What one sub-frame added to a frame's packed sums, kept so that the next frame of a
// range, which shares some sub-frame times with this one (with motion blur), adds it
// again instead of rendering it again. It is used only when everything it was made
// from is the same: the time, the grid, every object's colour and shape at that time.
constexpr int MAX_KEPT_SUBFRAMES = 16;
constexpr int KEPT_ENTRY_CAPACITY = 1 << 18;  // (row, column, packed amount) entries in all

struct KeptSubframe {
    float time;
    bool antialias;
    int grid_size;
    int filter;
    int object_count;
    int vertex_count[MAX_OBJECTS];
    int colour[MAX_OBJECTS][3];
    Point2f positions[MAX_OBJECTS][MAX_VERTICES];
    int first_entry;  // its entries in the store
    int entry_count;
};

// The sub-frames a frame kept.
struct KeptSubframes {
    int count;
    int entries;  // in use
    KeptSubframe records[MAX_KEPT_SUBFRAMES];
    uint32_t keys[KEPT_ENTRY_CAPACITY];  // row << 16 | column
    uint64_t values[KEPT_ENTRY_CAPACITY];
};

// All the working memory of one renderer, reserved once; one per rendering thread.
// A polygon has at most MAX_VERTICES edges, so edge records come from a fixed pool.
struct RenderWorkspace {
    RenderWorkspace();

    ColorPlanes sample_planes;  // what scan_convert_polygon fills
    EdgeTable edge_table;
    EdgeEntry edge_pool[MAX_VERTICES];
    FilterWeightTable filter_weights;

    // The frame renderer's own. The objects of one antialiasing row are painted in
    // drawing order into `shared_ids` and cells; `painted_first` and `painted_last`
    // bound what a row holds. Where a column's samples differ from the last column's,
    // the row's weighted colour changes, and that difference goes into the row's
    // `packed_sums` at the column: three channels in 21-bit fields of one word, so a
    // running sum along the row gives every pixel's three totals. Before a field could
    // overflow, the next level takes over, and after that the running sums are spilled
    // into `totals`. All sums are whole numbers: exact, whatever the order.
    uint8_t shared_ids[IMAGE_HEIGHT][ID_ROW_BYTES];
    // Where shared_ids is MIXED_IDS, a cell of 4, 8 or 16 bytes (the lanes rounded up,
    // cell_shift its log2): cell_index names it in cell_pool, filled afresh for each
    // antialiasing row, or is OVERFLOW_CELL once the pool is full; the cell is then
    // the pixel's own in lane_ids (which only a scene with very many span ends in one
    // row touches).
    uint16_t cell_index[IMAGE_HEIGHT][IMAGE_WIDTH];
    alignas(16) uint8_t cell_pool[CELL_POOL_SIZE * LANE_SPAN_COUNT];
    int cells_used;
    long long cells_overflowed;  // a count, for tests
    alignas(16) uint8_t lane_ids[IMAGE_PIXELS * LANE_SPAN_COUNT];
    int cell_shift;
    int16_t painted_first[IMAGE_HEIGHT];
    int16_t painted_last[IMAGE_HEIGHT];
    uint64_t weighted_colour[MAX_GRID_SIZE][MAX_OBJECTS + 1];  // packed weight x colour, by lane
    uint64_t all_lanes_colour[MAX_OBJECTS + 1];                // the sum over the lanes in use
    // The panel's largest settings fit in the two levels.
    uint64_t packed_sums[2][IMAGE_HEIGHT][IMAGE_WIDTH + 1];
    bool packed_used[2][IMAGE_HEIGHT];
    bool second_level_cleared;
    int packed_level;       // the level being added to
    int64_t packed_weight;  // weight added to that level
    int64_t totals[IMAGE_HEIGHT][IMAGE_WIDTH][3];  // a row's are meaningful while totals_used
    bool totals_used[IMAGE_HEIGHT];
    // While a sub-frame that is to be kept renders, the pixels it has changed so far.
    uint64_t subframe_touched[IMAGE_HEIGHT][(IMAGE_WIDTH + 64) / 64];
    bool subframe_row_touched[IMAGE_HEIGHT];
    int keeping_first_entry;
    bool keeping_failed;
    KeptSubframes kept;  // by the last frame rendered, or the current one once it keeps any
    KeptSubframe subframe;  // the sub-frame being rendered, described
    long long subframes_reused;  // a count, for tests and measurements
    LaneScan lanes;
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
