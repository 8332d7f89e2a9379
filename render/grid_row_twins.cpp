// SPDX-License-Identifier: GPL-3.0-or-later
// A sub-frame's grid rows, and grid-row twins. Most grid rows are rendered alone:
// painted (object_rows.h, paint_grid_row), then added up (packed_sums.cpp,
// add_grid_row). A grid row exactly one image row above another (Bartlett grids of
// side 2 to 5, 8 and 9: rows n/2 apart) is rendered with that one, its twin below,
// and this file alone knows how:
//
//   * spans one row down. The twins see a polygon's edges at y in one and y + 1 in
//     the other. Where an edge's end points move by exactly 1 and its top lies inside
//     the image in both, every value the scan derives from y moves by exactly 1 or
//     stays as it was (the rows, the slopes, the x in each row), so in the rows where
//     only such edges take part, the lower copy's spans are the upper copy's one row
//     down, bit for bit (rows_not_one_down finds the other rows). The upper grid row
//     stores its spans (GridRowSpans), and the lower one paints them one row down
//     instead of scanning: both paint through the painting kernel with a StoredSpans
//     source.
//   * adding twice. Bartlett weights are a lane's weight times the grid row's, so the
//     upper grid row's changes go, times each twin's weight, into its own image rows
//     and the ones below (add_grid_row_twice: a second target row) wherever the lower
//     grid row's rows are the upper one's one row down; the lower grid row then paints
//     and adds only its other rows.
//
// A chain of three (Bartlett 9 x 9: grid rows -4, 0 and 4) has a middle grid row that
// is both: it takes the spans of the one above and stores its own for the one below.
//
// Index
//   [grid rows]         which rows go together, in groups of lanes
//   [stored spans]      the span stores, rows_not_one_down, the StoredSpans source
//   [twins]             a grid row and its twin, painted and added
//   [rendering rows]    render_grid_rows
#include "render/grid_row_twins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "render/object_rows.h"
#include "render/simd.h"

// ---- [grid rows] ------------------------------------------------------------------------

bool one_row_above(const FramePlan& plan, int u) {
    return plan.h > 0 && u + plan.h <= plan.grid.hi &&
           static_cast<double>(u + plan.h) * plan.step == static_cast<double>(u) * plan.step + 1.0;
}

namespace {

// How many lanes a group of a grid row takes: up to MAX_GROUP_LANES where the grid
// has twins (the spans one row down are stored group by group); a whole grid row
// otherwise, in a wide group past MAX_GROUP_LANES.
int group_lanes(const FramePlan& plan) {
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u)
        if (one_row_above(plan, u)) return std::min(plan.n, MAX_GROUP_LANES);
    return plan.n;
}

// Group `first_lane` on of grid row u of the sub-frame, one of `rows` rendered
// together: its y offset, and each lane's x offset and weight. It keeps its spans
// when its twin below is among the rows.
void set_grid_row(const RenderWorkspace& ws, const FramePlan& plan, GridRow& g, int u, int first_lane, int lanes,
                  unsigned rows) {
    g.first_lane = first_lane;
    g.lanes = std::min(lanes, plan.n - first_lane);
    g.dy = static_cast<double>(u) * plan.step;
    for (int k = 0; k < MAX_LANES; ++k) {
        const int v = plan.grid.lo + first_lane + (k < g.lanes ? k : g.lanes - 1);
        g.dx[k] = static_cast<double>(v) * plan.step;
        g.weight[k] = plan.antialias ? ws.filter_weights[v + plan.h][u + plan.h] : 1;
    }
    g.keep_spans = one_row_above(plan, u) && rows >> (u + plan.h - plan.grid.lo) & 1u;
}

// ---- [stored spans] -----------------------------------------------------------------------

// The spans of a stored span's lanes (firsts, then lasts), lanes past them repeating
// the last one.
LaneSpans stored_spans_plain(const int16_t* columns, int lanes) {
    LaneSpans spans;
    for (int k = 0; k < LANE_SPAN_COUNT; ++k) {
        const int lane = k < lanes ? k : lanes - 1;
        spans.first[k] = columns[lane];
        spans.last[k] = columns[lanes + lane];
    }
    return spans;
}

#if TWEENLY_SSE2
// stored_spans of four lanes (grids of 4 x 4): four firsts and four lasts, one vector.
inline LaneSpans stored_four_spans_sse2(const int16_t* columns) {
    LaneSpans spans;
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns));
    set_four_lanes(spans, _mm_unpacklo_epi64(both, both), _mm_unpackhi_epi64(both, both));
    return spans;
}
#endif

inline LaneSpans stored_spans(const int16_t* columns, int lanes) {
#if TWEENLY_SSE2
    if (lanes == 4) return stored_four_spans_sse2(columns);
#endif
    return stored_spans_plain(columns, lanes);
}

// The rows of the copy of a polygon at y offset `dy` that may differ from the rows of
// the copy at `dy_above` (dy - 1) one image row down: marked in `marks` (a byte for
// each of the lower copy's rows, cleared by the caller), and first..last of them
// returned (first > last: none). An edge moves down by exactly one row when both its end
// points do (y + dy, in float, is exactly y + dy_above plus 1) and its top end lies
// inside the image in both: then its rows, its slope and its x in every row are the
// upper copy's one row down (an end at or past the bottom is cut to y = 400 in both,
// which changes only the last row it takes). Every other edge may change the rows it
// takes in either copy; a row that none of them takes holds the same edges in the same
// order in both copies, and so the same spans.
RowRange rows_not_one_down(const Point2f points[], int n, double dy_above, double dy, uint8_t marks[]) {
    RowRange rows{IMAGE_HEIGHT, -1};
    auto take = [&](int first, int last) {
        last = std::min(last, IMAGE_HEIGHT - 1);
        if (first > last) return;
        std::memset(marks + first, 1, static_cast<size_t>(last - first + 1));
        rows.first = std::min(rows.first, first);
        rows.last = std::max(rows.last, last);
    };
    auto row_at = [](double y) { return scan_detail::row_of(scan_detail::clip_y(y)); };
    for (int j = 0; j < n; ++j)
        if (!std::isfinite(static_cast<float>(points[j].y + dy_above)) || !std::isfinite(static_cast<float>(points[j].y + dy))) {
            take(0, IMAGE_HEIGHT - 1);
            return rows;
        }
    for (int j = 0; j < n; ++j) {
        const int q = j + 1 < n ? j + 1 : 0;
        const float p_above = static_cast<float>(points[j].y + dy_above), q_above = static_cast<float>(points[q].y + dy_above);
        const float p_below = static_cast<float>(points[j].y + dy), q_below = static_cast<float>(points[q].y + dy);
        // With both ends' y at or above 0 in the upper copy, y - 1 of the lower copy's
        // (a float of at least 1 where it moved) is exact in double: y + 1 of the upper
        // copy's is not (6e-39 + 1 rounds to 1).
        const bool moves = std::min(p_above, q_above) >= 0.0f &&
                           static_cast<double>(p_below) - 1.0 == static_cast<double>(p_above) &&
                           static_cast<double>(q_below) - 1.0 == static_cast<double>(q_above);
        if (moves) continue;
        if (p_below < 0 && q_below < 0) continue;                         // above the image in both
        if (p_above >= IMAGE_HEIGHT && q_above >= IMAGE_HEIGHT) continue;  // below it in both
        const double top_above = std::min(p_above, q_above), bottom_above = std::max(p_above, q_above);
        const double top_below = std::min(p_below, q_below), bottom_below = std::max(p_below, q_below);
        take(std::min(row_at(top_below), row_at(top_above) + 1), std::max(row_at(bottom_below), row_at(bottom_above) + 1));
    }
    return rows;
}

// A store is wanted from the time its grid row writes it until the grid row one image
// row below reads it, and only for the shapes it was made from.
bool wanted(const RenderWorkspace& ws, const GridRowSpans& spans) {
    return spans.wanted && spans.positions == ws.positions_made;
}

// The store holding the spans of grid row g's twin above, or null.
GridRowSpans* spans_above(RenderWorkspace& ws, const GridRow& g) {
    GridRowSpans* above = nullptr;
    for (GridRowSpans& spans : ws.row_spans)
        if (wanted(ws, spans) && spans.dy + 1.0 == g.dy && spans.first_lane == g.first_lane) above = &spans;
    return above;
}

// Which rows a StoredSpans source paints and which spans it stores, when a grid row
// is rendered with its twin (null: every row).
struct PaintedRows {
    const uint8_t* paints = nullptr;      // the rows painted
    const uint8_t* read_below = nullptr;  // the rows below whose spans are stored: a span in row r if read_below[r + 1]
    const RowRange* rescans = nullptr;    // each object's rows_not_one_down, when known,
    const uint8_t (*rescan_marks)[IMAGE_HEIGHT] = nullptr;  // with its marks
};

// The painting kernel's SpanSource for a grid row with a twin: an object whose spans
// the twin above stored whole takes them one row down, but in the rows where its
// edges do not all move down exactly, which it scans; and when g.keep_spans, every
// span it paints (or, with `read_below`, each that the twin below reads) goes into a
// store for the twin below, while the object's lanes go together and the store has
// room (whole). No store is taken when every store is wanted.
class StoredSpans {
public:
    StoredSpans(RenderWorkspace& ws, const GridRow& g, PaintedRows rows)
        : ws_(ws), g_(g), rows_(rows), above_(spans_above(ws, g)), span_size_(stored_span_size(g.lanes)) {
        if (!g.keep_spans) return;
        for (GridRowSpans& spans : ws.row_spans)
            if (&spans != above_ && !wanted(ws, spans)) {
                store_ = &spans;
                store_->positions = ws.positions_made;
                store_->dy = g.dy;
                store_->first_lane = g.first_lane;
                store_->wanted = true;
                store_->used = 0;
                break;
            }
    }
    // Whether a grid row takes nothing from here: no twin above, none below.
    bool idle() const { return above_ == nullptr && store_ == nullptr; }

    bool paints(int row) const { return !rows_.paints || rows_.paints[row]; }

    template <typename TakeSpan>
    object_rows::RowsToScan begin_object(int i, const Point2f* points, int n, TakeSpan&& take_span) {
        whole_ = store_ != nullptr;
        if (store_) store_->first[i] = store_->used;
        object_rows::RowsToScan scan{{0, IMAGE_HEIGHT - 1}, nullptr};  // all rows, or the marked ones in this range
        if (!above_ || !above_->whole[i]) return scan;
        if (rows_.rescans) {
            scan = {rows_.rescans[i], rows_.rescan_marks[i]};
        } else {
            std::memset(ws_.rescan_marks, 0, sizeof ws_.rescan_marks);
            scan = {rows_not_one_down(points, n, above_->dy, g_.dy, ws_.rescan_marks), ws_.rescan_marks};
        }
        for (int e = above_->first[i]; e < above_->end[i]; e += span_size_) {
            const int16_t* kept = above_->spans + e;
            const int row = kept[0] + 1;
            if (row >= IMAGE_HEIGHT || scan.marks[row]) continue;
            take_span(row, stored_spans(kept + 1, g_.lanes));
        }
        return scan;
    }

    void seen(int row, const LaneSpans& spans) {
        if (!whole_ || (rows_.read_below && !(row + 1 < IMAGE_HEIGHT && rows_.read_below[row + 1]))) return;
        if (store_->used + span_size_ > STORED_SPAN_CAPACITY * stored_span_size(MAX_GROUP_LANES)) {
            whole_ = false;
            return;
        }
        int16_t* kept = store_->spans + store_->used;
        kept[0] = static_cast<int16_t>(row);
        if (g_.lanes == 4) {  // grids of 4 x 4: two moves of 8 bytes
            std::memcpy(kept + 1, spans.first, 4 * sizeof(int16_t));
            std::memcpy(kept + 5, spans.last, 4 * sizeof(int16_t));
        } else {
            for (int k = 0; k < g_.lanes; ++k) {
                kept[1 + k] = spans.first[k];
                kept[1 + g_.lanes + k] = spans.last[k];
            }
        }
        store_->used += span_size_;
    }

    void lanes_apart() { whole_ = false; }

    void end_object(int i) {
        if (!store_) return;
        store_->end[i] = store_->used;
        store_->whole[i] = whole_;
    }

    // After the last object: the twin above's spans are read, and the spans stored for
    // the twin below (null when none could be).
    GridRowSpans* finish() {
        if (above_) above_->wanted = false;
        return store_;
    }

private:
    RenderWorkspace& ws_;
    const GridRow& g_;
    PaintedRows rows_;
    GridRowSpans* above_;
    GridRowSpans* store_ = nullptr;
    int span_size_;
    bool whole_ = false;  // every span of the current object stored so far
};

// ---- [twins] -------------------------------------------------------------------------------

// A grid row without a twin below: painted (from its twin above's spans when it has
// one, storing its own when its twin below comes in a later group), and added up.
template <typename Word>
void render_alone(RenderWorkspace& ws, const Scene& scene, const GridRow& g) {
    StoredSpans source(ws, g, {});
    if (source.idle()) {
        paint_grid_row<Word>(ws, scene, g);
    } else {
        object_rows::paint_objects<Word>(ws, scene, g, source);
        source.finish();
    }
    fill_pair_colours(ws, scene, g.weight, g.lanes, WORD_PAIRS<Word>);
    add_grid_row<Word>(ws, g.keeping);
}

// The weights of a grid row and of its twin below, as one weight per lane times a
// factor for each: false when they are not.
bool shared_lane_weights(const GridRow& g, const GridRow& below, int64_t lane_weight[], int64_t& factor,
                         int64_t& below_factor) {
    int64_t common = 0;
    for (int k = 0; k < g.lanes; ++k) common = std::gcd(common, static_cast<int64_t>(g.weight[k]));
    if (common <= 0 || below.lanes != g.lanes) return false;
    for (int k = 0; k < g.lanes; ++k) lane_weight[k] = g.weight[k] / common;
    factor = common;
    below_factor = below.weight[0] / lane_weight[0];
    for (int k = 0; k < g.lanes; ++k)
        if (lane_weight[k] * below_factor != below.weight[k]) return false;
    return true;
}

// The rows of the twin below that are not this one's one row down (marked in
// ws.rows_below_painted): those it paints and adds itself, from the spans this one
// stores for them and its own scans. Every other row of it is this one's row above,
// added with its own weights as this one is added.
void rows_the_twin_paints(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow& below,
                          RowRange rescans[]) {
    uint8_t* paints = ws.rows_below_painted;
    std::memset(paints, 0, IMAGE_HEIGHT);
    std::memset(ws.object_rescan_marks, 0, sizeof ws.object_rescan_marks);
    for (int i = 0; i < scene.object_count; ++i) {
        const int n = std::min(scene.objects[i]->vertex_count, MAX_VERTICES);
        uint8_t* marks = ws.object_rescan_marks[i];
        rescans[i] = rows_not_one_down(ws.positions[i], n, g.dy, below.dy, marks);
        for (int row = rescans[i].first; row <= rescans[i].last; ++row) paints[row] |= marks[row];
    }
}

// Grid row g and its twin below.
template <typename Word>
void render_twins(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow& below) {
    int64_t lane_weight[MAX_LANES], factor = 1, below_factor = 1;
    if (!g.keep_spans || !shared_lane_weights(g, below, lane_weight, factor, below_factor)) {
        render_alone<Word>(ws, scene, g);
        render_alone<Word>(ws, scene, below);
        return;
    }
    RowRange rescans[MAX_OBJECTS];
    rows_the_twin_paints(ws, scene, g, below, rescans);
    uint8_t* paints = ws.rows_below_painted;
    // This grid row stores only the spans of the rows the twin paints, but all of them
    // when the twin keeps its own spans for a third (which reads every row).
    PaintedRows upper;
    upper.read_below = below.keep_spans ? nullptr : paints;
    StoredSpans upper_source(ws, g, upper);
    object_rows::paint_objects<Word>(ws, scene, g, upper_source);
    GridRowSpans* stored = upper_source.finish();
    bool every_object = stored != nullptr;
    for (int i = 0; i < scene.object_count && every_object; ++i) every_object = stored->whole[i];
    if (!every_object) {
        // An object's lanes did not go together (or no store was free): the twin
        // renders every row of every object itself.
        std::memset(paints, 1, IMAGE_HEIGHT);
        if (stored)
            for (int i = 0; i < scene.object_count; ++i) stored->whole[i] = false;
    }
    fill_pair_colours(ws, scene, lane_weight, g.lanes, WORD_PAIRS<Word>);
    add_grid_row_twice<Word>(ws, g.keeping, static_cast<uint64_t>(factor), static_cast<uint64_t>(below_factor), paints);
    PaintedRows lower;
    lower.paints = paints;
    lower.rescans = rescans;
    lower.rescan_marks = ws.object_rescan_marks;
    StoredSpans lower_source(ws, below, lower);
    object_rows::paint_objects<Word>(ws, scene, below, lower_source);
    lower_source.finish();
    fill_pair_colours(ws, scene, below.weight, below.lanes, WORD_PAIRS<Word>);
    add_grid_row<Word>(ws, below.keeping);
}

// A group of lanes of grid row g (and of its twin below, when not null), in words as
// wide as the group needs.
template <typename Word>
void render_group_as(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow* below) {
    prepare_lane_rows<Word>(ws);
    if (below)
        render_twins<Word>(ws, scene, g, *below);
    else
        render_alone<Word>(ws, scene, g);
}

void render_group(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow* below) {
    static_assert(object_rows::WORD_LANES<uint32_t> == MAX_GROUP_LANES, "the widest word holds a group");
    if (g.lanes <= object_rows::WORD_LANES<uint16_t>)
        render_group_as<uint16_t>(ws, scene, g, below);
    else if (g.lanes <= MAX_GROUP_LANES)
        render_group_as<uint32_t>(ws, scene, g, below);
    else
        render_group_as<WideWord>(ws, scene, g, below);
}

}  // namespace

// ---- [rendering rows] ------------------------------------------------------------------------

// Each grid row of `rows` in groups of lanes, a grid row with its twin below when
// both are among the rows.
void render_grid_rows(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, unsigned rows, bool keeping) {
    const int lanes = group_lanes(plan);
    GridRow g, below;
    g.keeping = below.keeping = keeping;
    unsigned left = rows;
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        const int bit = u - plan.grid.lo;
        if (!(left >> bit & 1u)) continue;
        const bool with_below = one_row_above(plan, u) && left >> (bit + plan.h) & 1u;
        if (with_below) left &= ~(1u << (bit + plan.h));
        for (int first_lane = 0; first_lane < plan.n; first_lane += lanes) {
            set_grid_row(ws, plan, g, u, first_lane, lanes, rows);
            if (with_below) set_grid_row(ws, plan, below, u + plan.h, first_lane, lanes, rows);
            render_group(ws, scene, g, with_below ? &below : nullptr);
        }
    }
}
