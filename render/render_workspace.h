// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the frame renderer: its working memory and the phases that share it. Only
// the renderer's own files include this; everyone else holds a RenderWorkspace by
// pointer (renderer.h).
//
// How a sampled frame is made (renderer.cpp runs the recipe, part_schedule.h gives
// it the steps):
//   for each sub-frame step           every object interpolated once (positions)
//     kept store                      kept_subframes.cpp: a sub-frame the last frame
//                                     kept is added again
//     or its grid rows                grid_row_twins.cpp: each grid row, and a grid row
//                                     with its twin one image row below
//       paint                         object_rows.h: every object, in drawing order, for
//                                     all x offsets of the row at once (lane_ids: a
//                                     word per column, a nibble per lane)
//       add the row up                packed_sums.cpp: where a column's samples change,
//                                     the weighted colour's difference goes into the
//                                     row's packed sums
//   resolve                           packed_sums.cpp: running sums / total weight
#pragma once

#include <cstdint>
#include <cstring>

#include "render/renderer.h"
#include "render/scan_lanes.h"

// ---- what one antialiasing row holds ------------------------------------------------

// Per antialiasing row (one sub-frame, one y offset, and up to eight of its x offsets:
// a grid row of a wider grid goes in two groups of lanes, or one wide group, below),
// which object each sample shows: a word per column, with lane k's object number
// (1 + index, 0 for none) in bits 4k..4k+3. The word is as wide as the lanes need:
// 16 bits for up to four lanes, 32 for up to eight (lanes past the group's repeat its
// last lane and weigh nothing). Columns start at LANE_WORD_OFFSET, with zeros on both
// sides.
constexpr int LANE_BITS = 4;
constexpr int MAX_GROUP_LANES = 8;
static_assert(MAX_OBJECTS < (1 << LANE_BITS), "an object number fits a lane's bits");
static_assert(MAX_GROUP_LANES * LANE_BITS <= 32, "a group's lanes fit the widest word");
constexpr int LANE_WORD_OFFSET = 8;
constexpr int SUM_ROW_PADDING = 8;  // sums past the last column: a whole block of 8 beyond it
constexpr int LANE_ROW_WORDS = LANE_WORD_OFFSET + IMAGE_WIDTH + 8;
// How many of a word's lanes are looked up, a pair at a time.
template <typename Word>
constexpr int WORD_PAIRS = sizeof(Word) * 8 / LANE_BITS / 2;
union LaneIdRows {
    alignas(16) uint16_t narrow[IMAGE_HEIGHT][LANE_ROW_WORDS];
    alignas(16) uint32_t middle[IMAGE_HEIGHT][LANE_ROW_WORDS];
};

// A grid of side 9 to 11 with no grid row one image row above another (Box, and
// Bartlett at 10 and 11) goes in one wide group instead: lanes 0..7 in the 32-bit
// words, lanes 8..11 in 16-bit words of a plane of their own (`lane_ids_high`), so
// that each object is scanned and each row added once for all the row's x offsets.
// A wide word is only ever a pattern to paint; the planes hold its two halves.
constexpr int MAX_WIDE_LANES = 12;
struct WideWord {
    uint32_t low;
    uint16_t high;
};
template <>
inline constexpr int WORD_PAIRS<WideWord> = MAX_WIDE_LANES / 2;
static_assert(MAX_WIDE_LANES >= MAX_LANES && MAX_WIDE_LANES - MAX_GROUP_LANES <= 4,
              "a wide group holds a row of the largest grid, four lanes in the high words");

// The grid positions that share a sub-frame and a y offset, up to eight of them (a
// group of lanes), or up to twelve in a wide group: lane k is shifted by dx[k]. Lanes
// past `lanes` repeat the last one's shift, so that they agree with it.
struct GridRow {
    bool keeping;  // the sub-frame is to be kept
    int first_lane;  // of the grid's row: lane 0 of the group is the grid's column first_lane
    int lanes;
    double dy;
    double dx[MAX_LANES];
    int weight[MAX_LANES];
    bool keep_spans;  // the grid row one image row below comes later: store the spans for it
};

// ---- the spans of a grid row, for its twin one image row below (grid_row_twins.cpp) -

struct RowRange {
    int first, last;  // first > last: no rows
};

// Grid rows whose y offsets differ by exactly 1 (Bartlett grids of side 2 to 5, 8 and
// 9: rows n/2 apart) see a polygon's edges at y in one and y + 1 in the other. Where
// an edge's end points move by exactly 1 and its top lies inside the image in both,
// every value the scan derives from y moves by exactly 1 or stays as it was (the rows,
// the slopes, the x in each row), so in the rows where only such edges take part, the
// lower copy's spans are the upper copy's one row down, bit for bit. The spans of a
// grid row are stored for the grid row one image row below, which paints them again
// there instead of scanning the polygon.
// A span is stored as its row and the first and last columns of the grid row's lanes
// (the lanes past them repeat the last one): 1 + 2 x lanes numbers of 16 bits, one
// after the other. A store is wanted from the time it is written until the grid row
// below reads it; a grid row writes into a store no one wants. Grid rows taken upper
// first, each followed by the one below, want two stores at once.
constexpr int SPAN_STORES = 5;  // grid rows in a chain of a grid of 9 x 9, and a spare, in any order
constexpr int STORED_SPAN_CAPACITY = 16384;
constexpr int stored_span_size(int lanes) { return 1 + 2 * lanes; }
struct GridRowSpans {
    long long positions;  // which interpolation of the shapes (RenderWorkspace::positions_made)
    double dy;            // the grid row's y offset
    int first_lane;       // and its group of lanes
    bool wanted;          // the grid row one image row below has not read it yet
    int used;             // numbers in `spans`
    int first[MAX_OBJECTS];  // where each object's spans start and end in `spans`
    int end[MAX_OBJECTS];
    bool whole[MAX_OBJECTS];  // every span of the object is here (the lanes went together)
    int16_t spans[STORED_SPAN_CAPACITY * stored_span_size(MAX_GROUP_LANES) + 8];  // 8 to spare: read in vectors
};

// ---- the kept sub-frame store -------------------------------------------------------

// What one sub-frame added to a frame's packed sums, kept so that the next frame of a
// range, which shares some sub-frame times with this one (with motion blur), adds it
// again instead of rendering it again. It is used only when everything it was made
// from is the same: the time, the grid, the filter, every object's colour and shape
// at that time, and the grid rows rendered.
// What a sub-frame added is kept column by column where it added anything: the
// column's row and place, and the amount. While it renders, a column's sums before
// its first change are noted, KEPT_RUN columns at a time.
constexpr int MAX_KEPT_SUBFRAMES = 16;
constexpr int KEPT_RUN = 4;
constexpr int KEPT_ENTRY_CAPACITY = 1 << 18;  // (row, column, packed amount) entries in all (3 MB)

struct KeptSubframe {
    float time;
    bool antialias;
    int grid_size;
    int filter;
    int object_count;
    int vertex_count[MAX_OBJECTS];
    int colour[MAX_OBJECTS][3];
    Point2f positions[MAX_OBJECTS][MAX_VERTICES];
    unsigned grid_rows;  // which of the grid's rows were rendered (bit 0: the first)
    int first_entry;  // its entries in the store
    int entry_count;
};

// The sub-frames a frame kept.
struct KeptSubframes {
    int count;
    int entries;  // in use
    bool full;  // a sub-frame of this frame found no room: the later ones would not either
    KeptSubframe records[MAX_KEPT_SUBFRAMES];
    uint32_t keys[KEPT_ENTRY_CAPACITY];  // row << 16 | column
    uint64_t values[KEPT_ENTRY_CAPACITY];
};

// The grid rows a workspace took, by claims, of a sub-frame the next frame shares,
// by the sub-frame's place on the time line (frame x (m/2 + 1) + s).
constexpr int MAX_TAKEN_SUBFRAMES = 32;
struct TakenRows {
    long long place;
    unsigned rows;
};

// ---- the workspace ------------------------------------------------------------------

struct RenderWorkspace {
    bool sums_ready;  // the sums and object rows below have been cleared for a first use
    ScanEdges edges;  // for single polygons (the plain path, lanes that cannot go together)
    FilterWeightTable filter_weights;

    // The objects of one antialiasing row are painted in drawing order into
    // `lane_ids`; `painted_first` and `painted_last` bound what a row holds. Where a
    // column's word differs from the last column's, the row's weighted colour
    // changes, and that difference goes into the row's `packed_sums` at the column:
    // three channels in 21-bit fields of one word, so a running sum along the row
    // gives every pixel's three totals. Before a field could overflow, the next level
    // takes over, and after that the running sums are spilled into `totals`. All sums
    // are whole numbers: exact, whatever the order.
    LaneIdRows lane_ids;
    alignas(16) uint16_t lane_ids_high[IMAGE_HEIGHT][LANE_ROW_WORDS];  // lanes 8..11 of a wide group
    bool lane_rows_ready[3];  // each width of lane_ids, and lane_ids_high, written once (prepare_lane_rows)
    int16_t painted_first[IMAGE_HEIGHT];
    int16_t painted_last[IMAGE_HEIGHT];
    // The weighted colour of a column's word, a byte (two lanes) at a time:
    // pair_colour[j][b] is the packed weight x colour of lanes 2j and 2j + 1 showing
    // the objects numbered in b's low and high nibble.
    uint64_t pair_colour[MAX_WIDE_LANES / 2][256];
    // The panel's largest settings fit in the two levels.
    // (Columns past IMAGE_WIDTH only ever take 0: a block of the row's last columns
    // is added whole.)
    uint64_t packed_sums[2][IMAGE_HEIGHT][IMAGE_WIDTH + SUM_ROW_PADDING];
    bool packed_used[2][IMAGE_HEIGHT];
    int packed_level;         // the level being added to
    int64_t level_weight[2];  // weight added to each level
    int64_t totals[IMAGE_HEIGHT][IMAGE_WIDTH][3];  // a row's are meaningful while totals_used
    bool totals_used[IMAGE_HEIGHT];
    // While a sub-frame that is to be kept renders, the runs of KEPT_RUN columns it has
    // changed so far (a bit at each run's first column).
    uint64_t subframe_touched[IMAGE_HEIGHT][(IMAGE_WIDTH + 64) / 64];
    bool subframe_row_touched[IMAGE_HEIGHT];
    int keeping_first_entry;
    bool keeping_failed;
    KeptSubframes kept;  // by the last frame rendered, or the current one once it keeps any
    KeptSubframe subframe;  // the sub-frame being rendered, described
    TakenRows taken[MAX_TAKEN_SUBFRAMES];  // by the last frame rendered with claims
    int taken_count;
    long long subframes_reused;
    LaneScan lanes;
    Point2f positions[MAX_OBJECTS][MAX_VERTICES];  // every object at one sub-frame time
    long long positions_made;                      // counts the interpolations into positions
    GridRowSpans row_spans[SPAN_STORES];  // for the grid rows one image row below
    // While a grid row is added together with the one one image row below: the rows
    // that the one below paints and adds itself.
    uint8_t rows_below_painted[IMAGE_HEIGHT];
    // The rows of a grid row that its objects scan instead of taking the spans of the
    // one above (object_rows.cpp rows_not_one_down): each object's, and one's alone.
    uint8_t object_rescan_marks[MAX_OBJECTS][IMAGE_HEIGHT];
    uint8_t rescan_marks[IMAGE_HEIGHT];
    Point2f shifted[MAX_VERTICES];
};

// Row `row` of the lane words of type Word, from column 0 (column -1 and the columns
// past the last are zero).
template <typename Word>
inline Word* lane_row(RenderWorkspace& ws, int row);
template <>
inline uint16_t* lane_row<uint16_t>(RenderWorkspace& ws, int row) {
    return ws.lane_ids.narrow[row] + LANE_WORD_OFFSET;
}
template <>
inline uint32_t* lane_row<uint32_t>(RenderWorkspace& ws, int row) {
    return ws.lane_ids.middle[row] + LANE_WORD_OFFSET;
}
// Lanes 8..11 of row `row` of a wide group (lanes 0..7 are lane_row<uint32_t>).
inline uint16_t* high_lane_row(RenderWorkspace& ws, int row) { return ws.lane_ids_high[row] + LANE_WORD_OFFSET; }

// Colours are whole numbers 0..255; values outside that range (never from the editor
// or a scene file) are held to it so that every conversion stays defined.
inline int64_t channel(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// ---- the phases ----------------------------------------------------------------------

// The recipe (renderer.cpp) renders a sub-frame's grid rows through grid_row_twins.h;
// painting is object_rows.h.

// packed_sums.cpp
uint64_t packed(int64_t red, int64_t green, int64_t blue);
void make_room(RenderWorkspace& ws, int64_t weight);  // before each sub-frame
template <typename Word>
void add_grid_row(RenderWorkspace& ws, bool keeping);  // for uint16_t, uint32_t and WideWord
// The painted row's changes (pair_colour holding one weight a lane) times `factor`,
// and where the row one below is not in `painted_below`, times `below_factor` into it.
template <typename Word>
void add_grid_row_twice(RenderWorkspace& ws, bool keeping, uint64_t factor, uint64_t below_factor,
                        const uint8_t* painted_below);
void add_part_sums(RenderWorkspace& into, RenderWorkspace& part);  // part's sums emptied
void resolve(RenderWorkspace& ws, FrameImage& image, uint64_t divisor);
void resolve_parts(RenderWorkspace& ws, RenderWorkspace& part, FrameImage& image, uint64_t divisor);  // both emptied

// kept_subframes.cpp
void describe_subframe(const RenderWorkspace& ws, const Scene& scene, KeptSubframe& record, float time,
                       bool antialias, int n, int filter, unsigned grid_rows);
const KeptSubframe* find_kept_subframe(const KeptSubframes& kept, const KeptSubframe& now);
void forget_kept_subframes(KeptSubframes& kept);  // empties the store for this frame's
void start_keeping(RenderWorkspace& ws);
// The sums of a row's blocks with a change (`changed`: their first columns, each block
// `block_columns` wide) before the sub-frame to keep changes them.
void note_sums_before_change(RenderWorkspace& ws, int row, const int16_t changed[], int count, int block_columns);
void finish_keeping(RenderWorkspace& ws);
void add_kept_subframe(RenderWorkspace& ws, const KeptSubframes& store, const KeptSubframe& kept);
