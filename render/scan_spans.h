// SPDX-License-Identifier: GPL-3.0-or-later
// The scan converter's rules, as one template that hands each span it fills to a
// caller: the frame renderer's fillers (the plain path's colour fill, the copies of
// a grid row that the lanes leave to it) share it, and the lanes of scan_lanes.h are
// tested against it, so they cannot drift apart.
//
// Pixel conventions, in one place:
//   * rows: an end point belongs to the nearest row, a half going to the larger row;
//   * an edge takes part in the rows from its top row up to, not including, its end row;
//   * ends above the image move along the edge to y = 0, ends at or below its bottom
//     to y = 400, so an edge that reaches past the bottom stays active through row 399;
//   * a span covers the columns c with xL <= c < xR (even-odd pairs of active edges),
//     except that nearly parallel edges meeting on a whole column fill that column;
//   * spans are cut to columns 0..599; a span wholly outside the image fills nothing;
//   * horizontal edges fill their own row at once and take no part in the row loop.
#pragma once

#include <cmath>

#include "render/scan_converter.h"

namespace scan_detail {

// floor and ceil of values already known to lie within +-2^31 (single instructions
// where the processor has them).
inline int floor_small(double x) { return static_cast<int>(std::floor(x)); }
inline int ceil_small(double x) { return static_cast<int>(std::ceil(x)); }

// Callers pass y in [0, 400].
inline int row_of(double y) {
    const int k = floor_small(y);
    return (k + 1 - y) > (y - k) ? k : k + 1;
}

// x values far outside the image (or NaN, from a slope that overflowed) are bounded
// before any conversion to int. Any bound well outside 0..599 gives the same spans.
constexpr double COLUMN_BOUND = 1.0e9;

// Two edges whose slopes dx/dy have one sign and differ by less than this are nearly
// parallel: where they meet on a whole column, their span fills that column.
constexpr double NEARLY_PARALLEL_SLOPES = 0.001;

inline double bounded(double x) {
    if (!(x > -COLUMN_BOUND)) return -COLUMN_BOUND;  // NaN lands here too
    if (x > COLUMN_BOUND) return COLUMN_BOUND;
    return x;
}

inline int ceil_column(double x) { return ceil_small(bounded(x)); }
inline int floor_column(double x) { return floor_small(bounded(x)); }

// The last column before x: an x on a whole column ends the span one column earlier.
inline int end_column_before(double x) {
    const double b = bounded(x);
    const int f = floor_small(b);
    return f == b ? f - 1 : f;
}

template <typename Emit>
inline void emit_clipped(Emit& emit, int row, int start, int end) {
    if (start < 0) start = 0;
    if (end > IMAGE_WIDTH - 1) end = IMAGE_WIDTH - 1;
    if (start <= end) emit(row, start, end);
}

// The columns start..end (not yet cut to the image) of a horizontal edge's row.
inline void horizontal_columns(double x1, double x2, int& start, int& end) {
    const double left = x1 < x2 ? x1 : x2;
    const double right = x1 < x2 ? x2 : x1;
    start = ceil_column(left);
    end = end_column_before(right);
}

template <typename Emit>
inline void horizontal_edge(Emit& emit, double x1, double x2, double y) {
    const int row = row_of(y);
    if (row >= IMAGE_HEIGHT) return;  // y in [399.5, 400) rounds past the last row
    int start, end;
    horizontal_columns(x1, x2, start, end);
    emit_clipped(emit, row, start, end);
}

// An end point's y held to the image: 0 above it, 400 at or below its bottom.
inline double clip_y(double y) { return y < 0 ? 0.0 : (y >= IMAGE_HEIGHT ? double(IMAGE_HEIGHT) : y); }

// Where a non-horizontal edge from p to q starts: its slope dx/dy, its x in its top
// row (after moving ends outside the image along the edge to y = 0 or 400), and
// whether the first-row rule applies: when the top row lies above the top end point
// and the edge is so flat that extrapolating up to it shifts x by more than 4 pixels,
// that row uses the end point's own x (first_x) instead.
struct EdgeStart {
    float inv_slope;
    float current_x;
    bool first_rule;
    float first_x;
};

inline EdgeStart edge_start(double px, double py, double qx, double qy, bool q_on_top, int top_row,
                            double y_top) {
    EdgeStart start;
    start.inv_slope = static_cast<float>((px - qx) / (py - qy));
    if (py < 0)
        px = px - py * start.inv_slope;
    else if (py >= IMAGE_HEIGHT)
        px = px + (IMAGE_HEIGHT - py) * start.inv_slope;
    if (qy < 0)
        qx = qx - qy * start.inv_slope;
    else if (qy >= IMAGE_HEIGHT)
        qx = qx + (IMAGE_HEIGHT - qy) * start.inv_slope;
    const double x_top = q_on_top ? qx : px;
    start.current_x = static_cast<float>(x_top + (top_row - y_top) * start.inv_slope);
    const double shift = x_top - start.current_x;
    start.first_rule = (shift > 4 && start.inv_slope > 0) || (-shift > 4 && start.inv_slope < 0);
    start.first_x = static_cast<float>(x_top);
    return start;
}

inline void append(EdgeEntry*& head, EdgeEntry* entry) {
    EdgeEntry** tail = &head;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
}

// Edge pass: every non-horizontal edge becomes a record in the bucket of its top
// row, in the order met. Returns the highest bucket used (-1 for none).
template <typename Emit>
int build_edges(ScanEdges& edges, const Point2f points[], int n, Emit& emit) {
    int used = 0;
    int last_bucket = -1;
    for (int j = 0; j < n; ++j) {
        const Point2f& p = points[j];
        const Point2f& q = points[j + 1 < n ? j + 1 : 0];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
            continue;
        if ((p.y < 0 && q.y < 0) || (p.y >= IMAGE_HEIGHT && q.y >= IMAGE_HEIGHT)) continue;
        if (p.y == q.y) {
            horizontal_edge(emit, p.x, q.x, p.y);
            continue;
        }

        // Ends above the image move along the edge to y = 0, ends at or below it to 400.
        const double py = clip_y(p.y), qy = clip_y(q.y);
        const int row_p = row_of(py);
        const int row_q = row_of(qy);
        const bool q_on_top = row_p > row_q;
        const int top_row = q_on_top ? row_q : row_p;
        if (top_row >= IMAGE_HEIGHT) continue;  // wholly in the half row below the image

        const EdgeStart start = edge_start(p.x, p.y, q.x, q.y, q_on_top, top_row, q_on_top ? qy : py);
        EdgeEntry* entry = &edges.pool[used++];
        entry->next = nullptr;
        entry->inv_slope = start.inv_slope;
        entry->end_row = q_on_top ? row_p : row_q;
        entry->current_x = start.current_x;
        entry->first_row = start.first_rule ? top_row : -1;
        entry->first_x = start.first_rule ? start.first_x : 0.0f;
        append(edges.table.buckets[top_row], entry);
        if (top_row > last_bucket) last_bucket = top_row;
    }
    return last_bucket;
}

// Slopes of one sign less than NEARLY_PARALLEL_SLOPES apart (compared in double).
inline bool nearly_parallel(float slope_left, float slope_right) {
    return (slope_left >= 0) == (slope_right >= 0) &&
           std::fabs(static_cast<double>(slope_left) - slope_right) < NEARLY_PARALLEL_SLOPES;
}

// The columns start..end (not yet cut to the image) that a pair of edges at x_left and
// x_right fills in a row, with their slopes; `paired` false for an unpaired last edge,
// which runs to the right edge.
inline void pair_columns(float x_left, float x_right, float slope_left, float slope_right, bool paired,
                         int& start, int& end) {
    start = ceil_small(bounded(x_left));
    if (!paired) {
        end = IMAGE_WIDTH - 1;
        return;
    }
    const double b = bounded(x_right);
    const double floor_right = std::floor(b);
    const int e = static_cast<int>(floor_right);
    end = floor_right == b ? e - 1 : e;
    if (e >= 0 && e < IMAGE_WIDTH) {
        const int start_in_image = start < 0 ? 0 : (start > IMAGE_WIDTH - 1 ? IMAGE_WIDTH - 1 : start);
        if (e == start_in_image && nearly_parallel(slope_left, slope_right)) end = start_in_image;
    }
}

template <typename Emit>
inline void fill_pair(Emit& emit, int row, const EdgeEntry& left, const EdgeEntry* right) {
    const float x_left = left.first_row == row ? left.first_x : left.current_x;
    int start, end;
    if (right) {
        const float x_right = right->first_row == row ? right->first_x : right->current_x;
        pair_columns(x_left, x_right, left.inv_slope, right->inv_slope, true, start, end);
    } else {
        pair_columns(x_left, 0.0f, left.inv_slope, 0.0f, false, start, end);
    }
    emit_clipped(emit, row, start, end);
}

// Records ending in `row` leave the active list, keeping the order of the rest; the
// next row where one leaves goes to `next_departure`. Returns how many stay.
template <typename Record>
inline int leave_row(Record** active, int count, int row, int& next_departure) {
    int kept = 0;
    next_departure = IMAGE_HEIGHT + 1;
    for (int i = 0; i < count; ++i) {
        if (active[i]->end_row == row) continue;
        if (active[i]->end_row < next_departure) next_departure = active[i]->end_row;
        active[kept++] = active[i];
    }
    return kept;
}

// Places `entry` the way an insertion into a sorted linked list would: after every
// placed edge whose x is less than or equal to its own. Equal x keep their order.
inline void insert_sorted(EdgeEntry** active, int& count, EdgeEntry* entry, bool ordered) {
    const float x = entry->current_x;
    int place = count;
    if (!ordered || (count > 0 && !(active[count - 1]->current_x <= x))) {
        place = 0;
        while (place < count && active[place]->current_x <= x) ++place;
    }
    for (int i = count; i > place; --i) active[i] = active[i - 1];
    active[place] = entry;
    ++count;
}

}  // namespace scan_detail

// Fills a polygon of n points, calling emit(row, first_column, last_column) for each
// span inside the image (first <= last, both in 0..599). Spans of one polygon may
// overlap each other; every one of them gets the polygon's colour.
template <typename Emit>
void scan_polygon_spans(ScanEdges& edges, const Point2f points[], int n, Emit&& emit) {
    using namespace scan_detail;
    if (n > MAX_VERTICES) n = MAX_VERTICES;
    const int last_bucket = build_edges(edges, points, n, emit);
    if (last_bucket < 0) return;

    // The active list, kept as an array in list order. Every row the records step
    // to the row, newcomers are appended, finished ones leave, and the list is
    // re-sorted stably by x, the way an insertion sort of the linked list would.
    // Between rows where edges arrive or leave, a list still in order after the step
    // is left as it is: the stable sort would not move anything.
    EdgeEntry* active[MAX_VERTICES];
    int count = 0;
    int row = 0;
    while (row <= last_bucket && !edges.table.buckets[row]) ++row;  // nothing to fill above
    int next_arrival = row;
    int next_departure = IMAGE_HEIGHT + 1;
    for (; row < IMAGE_HEIGHT; ++row) {
        for (int i = 0; i < count; ++i)
            active[i]->current_x = static_cast<float>(static_cast<double>(active[i]->current_x) + active[i]->inv_slope);

        if (row == next_departure) count = leave_row(active, count, row, next_departure);

        // The stable sort: each record, in list order, goes after every record placed
        // before it whose x is less than or equal to its own. A list whose x values
        // are still in order (none NaN) stays as it is; newcomers, appended in bucket
        // order, are then placed one by one.
        bool in_order = true;
        for (int i = 0; i + 1 < count; ++i) {
            if (!(active[i]->current_x <= active[i + 1]->current_x)) {  // NaN counts as out of order
                in_order = false;
                break;
            }
        }
        int placed = count;
        bool ordered = in_order;  // true while the placed records are sorted and none is NaN
        if (!in_order) {
            placed = 0;
            ordered = true;
            for (int i = 0; i < count; ++i) {
                EdgeEntry* e = active[i];
                if (e->current_x != e->current_x) ordered = false;
                insert_sorted(active, placed, e, ordered);
            }
        }
        if (row == next_arrival) {
            for (EdgeEntry* e = edges.table.buckets[row]; e; e = e->next) {
                if (e->end_row == row) continue;  // both ends in this row: fills nothing
                if (e->end_row < next_departure) next_departure = e->end_row;
                if (e->current_x != e->current_x) ordered = false;
                insert_sorted(active, placed, e, ordered);
            }
            edges.table.buckets[row] = nullptr;  // taken over: the table is empty again at the end
            next_arrival = row + 1;
            while (next_arrival <= last_bucket && !edges.table.buckets[next_arrival]) ++next_arrival;
            if (next_arrival > last_bucket) next_arrival = IMAGE_HEIGHT + 1;
        }
        count = placed;

        for (int i = 0; i < count; i += 2) fill_pair(emit, row, *active[i], i + 1 < count ? active[i + 1] : nullptr);
        if (count == 0 && next_arrival > IMAGE_HEIGHT) break;
    }
    // Buckets below the last row handled were all empty, so the table is clear again.
}
