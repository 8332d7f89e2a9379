// SPDX-License-Identifier: GPL-3.0-or-later
// The scan converter run for several copies of one polygon at once: copies shifted
// by the same y and by different x (the grid positions of one antialiasing row).
// The copies share every decision that depends on y alone (which edges exist, their
// rows, when they arrive and leave), so the edges are set up and walked once, with a
// lane of x arithmetic per copy. Every lane computes exactly what scan_polygon_spans
// computes for its copy; where that cannot be shared (the copies would order their
// active edges differently, or a value is not finite) the lanes give up and the
// caller fills each copy on its own. Lanes from `lanes` up to the next multiple of 4
// are worked out too (their shifts repeat the last lane's) but never filled.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "render/scan_spans.h"
#include "render/simd.h"

// Edges of several x-shifted copies of one polygon, walked together.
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

#if TWEENLY_SSE2
// Lane spans of four lanes (grids up to 4 x 4): `first` and `last` hold the four lanes'
// columns as 16-bit numbers in both halves; lanes 4..15 repeat lane 3. Made in
// registers and stored whole, so that the painter's loads of them come straight from
// these stores.
inline void set_four_lanes(LaneSpans& spans, __m128i first, __m128i last) {
    const __m128i first_low = _mm_shufflehi_epi16(first, 0xFF);
    const __m128i last_low = _mm_shufflehi_epi16(last, 0xFF);
    _mm_store_si128(reinterpret_cast<__m128i*>(spans.first), first_low);
    _mm_store_si128(reinterpret_cast<__m128i*>(spans.first + 8), _mm_shuffle_epi32(first_low, 0xFF));
    _mm_store_si128(reinterpret_cast<__m128i*>(spans.last), last_low);
    _mm_store_si128(reinterpret_cast<__m128i*>(spans.last + 8), _mm_shuffle_epi32(last_low, 0xFF));
}
#endif

namespace scan_detail {

// x += dx/dy in every lane (float sums, as a single copy's are).
inline void step_lanes_plain(LaneEdge& e, int width) {
    for (int k = 0; k < width; ++k) e.x[k] += e.inv_slope[k];
}

// a.x <= b.x (or with Strict, a.x < b.x) in every lane; false where either is NaN.
template <bool Strict = false>
inline bool lanes_in_order_plain(const LaneEdge& a, const LaneEdge& b, int width) {
    for (int k = 0; k < width; ++k)
        if (!(Strict ? a.x[k] < b.x[k] : a.x[k] <= b.x[k])) return false;
    return true;
}

#if TWEENLY_SSE2
// step_lanes four lanes a vector.
inline void step_lanes_sse2(LaneEdge& e, int width) {
    for (int k = 0; k < width; k += 4)
        _mm_storeu_ps(e.x + k, _mm_add_ps(_mm_loadu_ps(e.x + k), _mm_loadu_ps(e.inv_slope + k)));
}

// lanes_in_order four lanes a vector (the comparisons are false for NaN).
template <bool Strict = false>
inline bool lanes_in_order_sse2(const LaneEdge& a, const LaneEdge& b, int width) {
    for (int k = 0; k < width; k += 4) {
        const __m128 left = _mm_loadu_ps(a.x + k), right = _mm_loadu_ps(b.x + k);
        if (_mm_movemask_ps(Strict ? _mm_cmplt_ps(left, right) : _mm_cmple_ps(left, right)) != 0xF) return false;
    }
    return true;
}
#endif

TWEENLY_INLINE void step_lanes(LaneEdge& e, int width) {
#if TWEENLY_SSE2
    step_lanes_sse2(e, width);
#else
    step_lanes_plain(e, width);
#endif
}

template <bool Strict = false>
TWEENLY_INLINE bool lanes_in_order(const LaneEdge& a, const LaneEdge& b, int width) {
#if TWEENLY_SSE2
    return lanes_in_order_sse2<Strict>(a, b, width);
#else
    return lanes_in_order_plain<Strict>(a, b, width);
#endif
}

// Places a newcomer in the active list (sorted in every lane) after every edge whose
// x is less than or equal to its own, as a single copy's insertion does. False when
// the lanes would place it differently.
inline bool insert_lanes(LaneEdge** active, int& count, LaneEdge* e, int width) {
    const float x = e->x[0];
    int place = count;
    while (place > 0 && active[place - 1]->x[0] > x) --place;
    if (place > 0 && !lanes_in_order(*active[place - 1], *e, width)) return false;
    if (place < count && !lanes_in_order<true>(*e, *active[place], width)) return false;
    for (int i = count; i > place; --i) active[i] = active[i - 1];
    active[place] = e;
    ++count;
    return true;
}

// Stable order of the active edges by the x of lane 0, then checks that every lane's
// stable order is the same. False when it is not.
inline bool sort_lanes(LaneEdge* const* list, int count, int lanes, LaneEdge** sorted) {
    int position[MAX_VERTICES];
    int placed = 0;
    for (int i = 0; i < count; ++i) {
        const float x = list[i]->x[0];
        int at = placed;
        while (at > 0 && list[position[at - 1]]->x[0] > x) {
            position[at] = position[at - 1];
            --at;
        }
        position[at] = i;
        ++placed;
    }
    // In every lane a stays before b: a.x < b.x, or equal when a came first.
    for (int i = 0; i + 1 < count; ++i) {
        const LaneEdge& a = *list[position[i]];
        const LaneEdge& b = *list[position[i + 1]];
        const bool a_first = position[i] < position[i + 1];
        if (!(a_first ? lanes_in_order(a, b, lanes) : lanes_in_order<true>(a, b, lanes))) return false;
    }
    for (int i = 0; i < count; ++i) sorted[i] = list[position[i]];
    return true;
}

// Lane k of a pair of edges, as fill_pair fills a single copy: columns first..last
// (first > last when the lane fills nothing).
inline void fill_lane(int row, int k, const LaneEdge& left, const LaneEdge* right, int& first, int& last) {
    const float x_left = row == left.top_row && (left.first_lanes >> k & 1) ? left.first_x[k] : left.x[k];
    const float x_right =
        !right ? 0.0f : (row == right->top_row && (right->first_lanes >> k & 1) ? right->first_x[k] : right->x[k]);
    int start, end;
    pair_columns(x_left, x_right, left.inv_slope[k], right ? right->inv_slope[k] : 0.0f, right != nullptr, start, end);
    first = start < 0 ? 0 : start;
    last = end > IMAGE_WIDTH - 1 ? IMAGE_WIDTH - 1 : end;
}

inline void set_lane(LaneSpans& spans, int k, int first, int last) {
    const bool empty = first > last;
    spans.first[k] = static_cast<int16_t>(empty ? NO_SPAN : first);
    spans.last[k] = static_cast<int16_t>(empty ? 0 : last);
}

// Lanes from `lanes` on repeat the last one; false when every lane is empty.
inline bool finish_spans(LaneSpans& spans, int lanes) {
    bool any = false;
    for (int k = 0; k < lanes; ++k) any = any || spans.first[k] != NO_SPAN;
    for (int k = lanes; k < LANE_SPAN_COUNT; ++k) {
        spans.first[k] = spans.first[lanes - 1];
        spans.last[k] = spans.last[lanes - 1];
    }
    return any;
}

// The spans of every lane for one pair of edges (or an unpaired last edge), handed
// to emit(row, spans) unless every lane is empty: each lane as fill_lane fills it.
template <typename Emit>
inline void fill_lanes_plain(Emit& emit, int row, int lanes, const LaneEdge& left, const LaneEdge* right) {
    LaneSpans spans;
    for (int k = 0; k < lanes; ++k) {
        int first, last;
        fill_lane(row, k, left, right, first, last);
        set_lane(spans, k, first, last);
    }
    if (finish_spans(spans, lanes)) emit(row, spans);
}

#if TWEENLY_SSE41
// nearly_parallel for four lanes: slopes of one sign whose difference, taken in
// double, is below the bound.
inline __m128i nearly_parallel_lanes(const float* slopes_left, const float* slopes_right) {
    const __m128 a = _mm_loadu_ps(slopes_left), b = _mm_loadu_ps(slopes_right), zero = _mm_setzero_ps();
    const __m128 one_sign = _mm_xor_ps(_mm_xor_ps(_mm_cmpge_ps(a, zero), _mm_cmpge_ps(b, zero)),
                                       _mm_castsi128_ps(_mm_set1_epi32(-1)));
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m128d bound = _mm_set1_pd(NEARLY_PARALLEL_SLOPES);
    auto close = [&](__m128 x, __m128 y) {
        return _mm_cmplt_pd(_mm_and_pd(_mm_sub_pd(_mm_cvtps_pd(x), _mm_cvtps_pd(y)), magnitude), bound);
    };
    const __m128d low = close(a, b), high = close(_mm_movehl_ps(a, a), _mm_movehl_ps(b, b));
    const __m128 near = _mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm_castps_si128(_mm_and_ps(one_sign, near));
}

// The x of four lanes of an edge in `row`: the top end point's in lanes where the
// first-row rule applies.
inline __m128 row_x(const LaneEdge& e, int row, int k0) {
    const __m128 x = _mm_loadu_ps(e.x + k0);
    if (row != e.top_row) return x;
    const int bits = static_cast<int>(e.first_lanes >> k0) & 0xF;
    if (bits == 0) return x;
    const __m128i lane_bit = _mm_setr_epi32(1, 2, 4, 8);
    const __m128 use_first =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane_bit), lane_bit));
    return _mm_blendv_ps(x, _mm_loadu_ps(e.first_x + k0), use_first);
}

// fill_lanes four lanes at a time.
template <typename Emit>
inline void fill_lanes_sse41(Emit& emit, int row, int lanes, const LaneEdge& left, const LaneEdge* right) {
    const __m128 low = _mm_set1_ps(static_cast<float>(-COLUMN_BOUND)), high = _mm_set1_ps(static_cast<float>(COLUMN_BOUND));
    const __m128i zero = _mm_setzero_si128(), last_column = _mm_set1_epi32(IMAGE_WIDTH - 1);
    LaneSpans spans;
    const int width = (lanes + 3) & ~3;
    for (int k0 = 0; k0 < lanes; k0 += 4) {
        const __m128 x_left = _mm_min_ps(_mm_max_ps(row_x(left, row, k0), low), high);
        const __m128i start = _mm_cvttps_epi32(_mm_ceil_ps(x_left));
        __m128i end = last_column;
        if (right) {
            const __m128 b = _mm_min_ps(_mm_max_ps(row_x(*right, row, k0), low), high);
            const __m128 floor_right = _mm_floor_ps(b);
            const __m128i e = _mm_cvttps_epi32(floor_right);
            end = _mm_add_epi32(e, _mm_castps_si128(_mm_cmpeq_ps(floor_right, b)));  // e - 1 on a whole column
            // Nearly parallel edges meeting on a whole column fill it (pair_columns):
            // where e == start held to the image, lane by lane with the one rule.
            const __m128i start_in_image = _mm_min_epi32(_mm_max_epi32(start, zero), last_column);
            const __m128i meet = _mm_cmpeq_epi32(e, start_in_image);
            if (_mm_movemask_epi8(meet) != 0)
                end = _mm_blendv_epi8(end, start_in_image,
                                      _mm_and_si128(meet, nearly_parallel_lanes(left.inv_slope + k0, right->inv_slope + k0)));
        }
        __m128i first = _mm_max_epi32(start, zero);
        __m128i last = _mm_min_epi32(end, last_column);
        const __m128i empty = _mm_cmpgt_epi32(first, last);
        first = _mm_blendv_epi8(first, _mm_set1_epi32(NO_SPAN), empty);
        last = _mm_andnot_si128(empty, last);
        if (width == 4) {
            // One group (grids up to 4 x 4): lanes 4..15 repeat lane 3.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(first, _mm_set1_epi32(NO_SPAN))) == 0xFFFF) return;
            set_four_lanes(spans, _mm_packs_epi32(first, first), _mm_packs_epi32(last, last));
            emit(row, spans);
            return;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spans.first + k0), _mm_packs_epi32(first, first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spans.last + k0), _mm_packs_epi32(last, last));
    }
    // Two or three groups (a grid of one group returned above): lanes past the last
    // group repeat its last lane (which repeats the last lane in use).
    const __m128i repeat_first = _mm_set1_epi16(spans.first[width - 1]);
    const __m128i repeat_last = _mm_set1_epi16(spans.last[width - 1]);
    if (width == 12) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spans.first + width), repeat_first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(spans.last + width), repeat_last);
    }
    if (width == 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(spans.first + 8), repeat_first);
        _mm_store_si128(reinterpret_cast<__m128i*>(spans.last + 8), repeat_last);
    }
    const __m128i none = _mm_set1_epi16(NO_SPAN);
    const __m128i all_empty = _mm_and_si128(
        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(spans.first)), none),
        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(spans.first + 8)), none));
    if (_mm_movemask_epi8(all_empty) != 0xFFFF) emit(row, spans);
}
#endif

template <typename Emit>
TWEENLY_INLINE void fill_lanes(Emit& emit, int row, int lanes, const LaneEdge& left, const LaneEdge* right) {
#if TWEENLY_SSE41
    fill_lanes_sse41(emit, row, lanes, left, right);
#else
    fill_lanes_plain(emit, row, lanes, left, right);
#endif
}

// ---- the phases of scan_polygon_lanes ----------------------------------------------

// Lane k's copy of the points: y + dy (shared) and x + dx[k], each rounded to float as
// a single copy's are. False when a value is not finite.
inline bool shift_lanes(LaneScan& ls, const Point2f points[], int n, double dy, const double dx[], int width) {
    for (int j = 0; j < n; ++j) {
        ls.ys[j] = static_cast<float>(points[j].y + dy);
        if (!std::isfinite(ls.ys[j])) return false;
        const double x = points[j].x;
        bool finite = true;
        for (int k = 0; k < width; ++k) {
            ls.xs[j][k] = static_cast<float>(x + dx[k]);
            finite = finite && std::isfinite(ls.xs[j][k]);
        }
        if (!finite) return false;
    }
    return true;
}

// Edge j (from point j to the next) as a LaneEdge starting in its top row, in every
// lane. False when a value is not finite. Its y is shared, its x per lane.
TWEENLY_INLINE bool make_lane_edge(LaneEdge& edge, const LaneScan& ls, int j, int q, int top_row, int end_row, bool q_on_top,
                           double y_top, int width) {
    const double py = ls.ys[j], qy = ls.ys[q];
    edge.top_row = top_row;
    edge.end_row = end_row;
    edge.first_lanes = 0;
    bool finite = true;
    for (int k = 0; k < width; ++k) {
        const EdgeStart start = edge_start(ls.xs[j][k], py, ls.xs[q][k], qy, q_on_top, top_row, y_top);
        edge.inv_slope[k] = start.inv_slope;
        edge.x[k] = start.current_x;
        edge.first_x[k] = start.first_rule ? start.first_x : start.current_x;
        if (start.first_rule) edge.first_lanes |= 1u << k;
        finite = finite && std::isfinite(start.inv_slope) && std::isfinite(start.current_x) &&
                 std::isfinite(edge.first_x[k]);
    }
    return finite;
}

// The edge pass: horizontal edges in rows first_row..last_row fill their row at once;
// every other edge that reaches into the image becomes a LaneEdge, listed in ls.order
// by top row. Answers how many, or -1 when a value is not finite.
template <typename Emit>
int make_lane_edges(LaneScan& ls, int n, int lanes, int width, int first_row, int last_row, Emit& emit) {
    int count = 0;
    for (int j = 0; j < n; ++j) {
        const int q = j + 1 < n ? j + 1 : 0;
        const double py = ls.ys[j], qy = ls.ys[q];
        if ((py < 0 && qy < 0) || (py >= IMAGE_HEIGHT && qy >= IMAGE_HEIGHT)) continue;
        if (py == qy) {
            const int row = row_of(py);
            if (row >= IMAGE_HEIGHT || row < first_row || row > last_row) continue;
            LaneSpans spans;
            for (int k = 0; k < lanes; ++k) {
                int first, last;
                horizontal_columns(ls.xs[j][k], ls.xs[q][k], first, last);
                set_lane(spans, k, first < 0 ? 0 : first, last > IMAGE_WIDTH - 1 ? IMAGE_WIDTH - 1 : last);
            }
            if (finish_spans(spans, lanes)) emit(row, spans);
            continue;
        }
        const double cpy = clip_y(py), cqy = clip_y(qy);
        const int row_p = row_of(cpy);
        const int row_q = row_of(cqy);
        const bool q_on_top = row_p > row_q;
        const int top_row = q_on_top ? row_q : row_p;
        if (top_row >= IMAGE_HEIGHT) continue;
        if (!make_lane_edge(ls.edges[count], ls, j, q, top_row, q_on_top ? row_p : row_q, q_on_top,
                            q_on_top ? cqy : cpy, width))
            return -1;
        ls.order[count] = static_cast<uint32_t>(top_row) << 8 | static_cast<uint32_t>(count);
        ++count;
    }
    return count;
}

// The active edges of a row of the walk: stepped to the row, those that end in it gone,
// the rest in the order they take in every lane. False when the lanes would order
// them differently.
TWEENLY_INLINE bool step_active(LaneEdge** active, int& count, int row, int& next_departure, int width) {
    for (int i = 0; i < count; ++i) step_lanes(*active[i], width);
    if (row == next_departure) count = leave_row(active, count, row, next_departure);
    bool in_order = true;
    for (int i = 0; i + 1 < count && in_order; ++i) in_order = lanes_in_order(*active[i], *active[i + 1], width);
    if (in_order) return true;
    LaneEdge* listed[MAX_VERTICES];
    for (int i = 0; i < count; ++i) listed[i] = active[i];
    return sort_lanes(listed, count, width, active);
}

// The walk: row by row from the first edge's top row, the active edges stepped and
// sorted, newcomers placed, and each pair's spans filled in rows first_row..last_row.
// False when the lanes cannot go together.
template <typename Emit>
bool walk_lane_edges(LaneScan& ls, int count, int lanes, int width, int first_row, int last_row, Emit& emit) {
    LaneEdge* active[MAX_VERTICES];
    int active_count = 0;
    int next = 0;  // the next edge of `order` to arrive
    int next_departure = IMAGE_HEIGHT + 1;
    for (int row = static_cast<int>(ls.order[0] >> 8); row <= last_row; ++row) {
        if (!step_active(active, active_count, row, next_departure, width)) return false;
        while (next < count && static_cast<int>(ls.order[next] >> 8) == row) {
            LaneEdge* e = &ls.edges[ls.order[next] & 0xFF];
            ++next;
            if (e->end_row == row) continue;  // both ends in this row: fills nothing
            if (e->end_row < next_departure) next_departure = e->end_row;
            if (!insert_lanes(active, active_count, e, width)) return false;
        }
        if (row >= first_row)
            for (int i = 0; i < active_count; i += 2)
                fill_lanes(emit, row, lanes, *active[i], i + 1 < active_count ? active[i + 1] : nullptr);
        if (active_count == 0 && next >= count) break;
    }
    return true;
}

}  // namespace scan_detail

// Fills lane k's copy of the polygon (its points shifted by dx[k] and dy, each sum
// rounded to float as a single copy's are) for k < lanes, calling emit(row, spans)
// with the spans of every lane for each pair of edges (and each horizontal edge) that
// fills something in the image. `dx` has MAX_LANES entries. Answers false
// (some spans may have been emitted, all of them correct) when the lanes cannot be
// filled together. Only the spans of rows first_row..last_row are made (the edges
// are walked from their top all the same, and not past last_row).
template <typename Emit>
bool scan_polygon_lanes(LaneScan& ls, const Point2f points[], int n, double dy, const double dx[],
                        int lanes, int first_row, int last_row, Emit&& emit) {
    using namespace scan_detail;
    if (n > MAX_VERTICES) n = MAX_VERTICES;
    const int width = (lanes + 3) & ~3;  // lanes worked out: whole vectors of 4
    if (!shift_lanes(ls, points, n, dy, dx, width)) return false;
    const int count = make_lane_edges(ls, n, lanes, width, first_row, last_row, emit);
    if (count < 0) return false;
    if (count == 0) return true;
    std::sort(ls.order, ls.order + count);
    return walk_lane_edges(ls, count, lanes, width, first_row, last_row, emit);
}

// Every row of the image.
template <typename Emit>
bool scan_polygon_lanes(LaneScan& ls, const Point2f points[], int n, double dy, const double dx[],
                        int lanes, Emit&& emit) {
    return scan_polygon_lanes(ls, points, n, dy, dx, lanes, 0, IMAGE_HEIGHT - 1, std::forward<Emit>(emit));
}
