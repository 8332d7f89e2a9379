// SPDX-License-Identifier: GPL-3.0-or-later
// One antialiasing row: the grid positions that share a sub-frame and a y offset.
// Every object is painted, in drawing order, for all of the row's x offsets at once:
// the lane scanner (scan_lanes.h) walks the edges once with a lane of x per position,
// and each sample of the row ends up naming the highest object covering it. A column
// whose lanes all agree holds one id in shared_ids; where lanes differ, the pixel gets
// a cell with an id per lane. Then the row is added up (packed_sums.cpp).
#include <algorithm>
#include <cstring>

#include "render/render_workspace.h"
#include "render/simd.h"

namespace {

// Sets `count` bytes from `to` to `id`, in 16-byte stores where it can.
inline void fill_ids(uint8_t* to, int count, uint8_t id) {
#if TWEENLY_SSE2
    if (count >= 16) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(id));
        uint8_t* const last_block = to + count - 16;
        for (; to < last_block; to += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last_block), v);
        return;
    }
#endif
    if (count >= 4) {
        const uint32_t v = id * 0x01010101u;
        uint8_t* const last_word = to + count - 4;
        for (; to < last_word; to += 4) std::memcpy(to, &v, 4);
        std::memcpy(last_word, &v, 4);
        return;
    }
    for (int i = 0; i < count; ++i) to[i] = id;
}

// A cell for a pixel that becomes mixed.
inline uint8_t* new_cell(RenderWorkspace& ws, int row, int column) {
    if (ws.cells_used == CELL_POOL_SIZE) {
        ws.cell_index[row][column] = OVERFLOW_CELL;
        ++ws.cells_overflowed;
    } else {
        ws.cell_index[row][column] = static_cast<uint16_t>(ws.cells_used++);
    }
    return cell_of(ws, row, column);
}

// Columns from..to of `row` become mixed where they were not, and take `id` in the
// lanes that `spans` covers there.
inline void paint_mixed(RenderWorkspace& ws, int row, int from, int to, const LaneSpans& spans, uint8_t id) {
    uint8_t* shared = &ws.shared_ids[row][ID_COLUMN_OFFSET];
#if TWEENLY_SSE41
    const __m128i first_low = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.first));
    const __m128i first_high = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.first + 8));
    const __m128i last_low = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.last));
    const __m128i last_high = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.last + 8));
    const __m128i ids = _mm_set1_epi8(static_cast<char>(id));
    auto each_column = [&](auto load, auto store) {
        for (int c = from; c <= to; ++c) {
            uint8_t* cell;
            __m128i lanes;
            if (shared[c] == MIXED_IDS) {
                cell = cell_of(ws, row, c);
                lanes = load(cell);
            } else {
                cell = new_cell(ws, row, c);
                lanes = _mm_set1_epi8(static_cast<char>(shared[c]));
                shared[c] = MIXED_IDS;
            }
            const __m128i column = _mm_set1_epi16(static_cast<int16_t>(c));
            const __m128i outside_low =
                _mm_or_si128(_mm_cmpgt_epi16(first_low, column), _mm_cmpgt_epi16(column, last_low));
            const __m128i outside_high =
                _mm_or_si128(_mm_cmpgt_epi16(first_high, column), _mm_cmpgt_epi16(column, last_high));
            store(cell, _mm_blendv_epi8(ids, lanes, _mm_packs_epi16(outside_low, outside_high)));
        }
    };
    if (ws.cell_shift == 2) {
        each_column([](const uint8_t* cell) { int32_t v; std::memcpy(&v, cell, 4); return _mm_cvtsi32_si128(v); },
                    [](uint8_t* cell, __m128i v) { const int32_t w = _mm_cvtsi128_si32(v); std::memcpy(cell, &w, 4); });
    } else if (ws.cell_shift == 3) {
        each_column([](const uint8_t* cell) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell)); },
                    [](uint8_t* cell, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(cell), v); });
    } else {
        each_column([](const uint8_t* cell) { return _mm_load_si128(reinterpret_cast<const __m128i*>(cell)); },
                    [](uint8_t* cell, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(cell), v); });
    }
#else
    const int cell_bytes = 1 << ws.cell_shift;
    for (int c = from; c <= to; ++c) {
        uint8_t* cell;
        if (shared[c] == MIXED_IDS) {
            cell = cell_of(ws, row, c);
        } else {
            cell = new_cell(ws, row, c);
            std::memset(cell, shared[c], cell_bytes);
            shared[c] = MIXED_IDS;
        }
        for (int k = 0; k < cell_bytes; ++k)
            if (spans.first[k] <= c && c <= spans.last[k]) cell[k] = id;
    }
#endif
}

// Paints one pair's spans in every lane: the columns every lane covers at once, the
// few at the ends where lanes differ column by column.
inline void paint(RenderWorkspace& ws, int row, const LaneSpans& spans, uint8_t id) {
#if TWEENLY_SSE41
    // Columns and NO_SPAN are all below 2^15: unsigned minima and maxima of 16 bits.
    const __m128i first_low = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.first));
    const __m128i first_high = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.first + 8));
    const __m128i last_low = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.last));
    const __m128i last_high = _mm_load_si128(reinterpret_cast<const __m128i*>(spans.last + 8));
    const __m128i ones = _mm_set1_epi16(-1);
    auto minimum = [](__m128i v) { return _mm_extract_epi16(_mm_minpos_epu16(v), 0); };
    auto maximum = [&](__m128i v) { return 0xFFFF ^ _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(v, ones)), 0); };
    const int min_first = minimum(_mm_min_epu16(first_low, first_high));
    const int max_first = maximum(_mm_max_epu16(first_low, first_high));
    const int min_last = minimum(_mm_min_epu16(last_low, last_high));
    const int max_last = maximum(_mm_max_epu16(last_low, last_high));
#else
    int min_first = NO_SPAN, max_first = 0, min_last = IMAGE_WIDTH, max_last = 0;
    for (int k = 0; k < LANE_SPAN_COUNT; ++k) {
        min_first = std::min<int>(min_first, spans.first[k]);
        max_first = std::max<int>(max_first, spans.first[k]);
        min_last = std::min<int>(min_last, spans.last[k]);
        max_last = std::max<int>(max_last, spans.last[k]);
    }
#endif
    if (min_first == NO_SPAN) return;  // no lane fills anything
    if (min_first < ws.painted_first[row]) ws.painted_first[row] = static_cast<int16_t>(min_first);
    if (max_last > ws.painted_last[row]) ws.painted_last[row] = static_cast<int16_t>(max_last);
    if (max_first <= min_last) {  // every lane covers max_first..min_last (an empty lane has NO_SPAN)
        fill_ids(&ws.shared_ids[row][ID_COLUMN_OFFSET + max_first], min_last - max_first + 1, id);
        if (min_first < max_first) paint_mixed(ws, row, min_first, max_first - 1, spans, id);
        if (min_last < max_last) paint_mixed(ws, row, min_last + 1, max_last, spans, id);
    } else {
        paint_mixed(ws, row, min_first, max_last, spans, id);
    }
}

// One lane's span alone.
inline void paint_lane(RenderWorkspace& ws, int row, int lane, int first, int last, uint8_t id) {
    LaneSpans spans;
    for (int k = 0; k < LANE_SPAN_COUNT; ++k) {
        spans.first[k] = k == lane ? static_cast<int16_t>(first) : NO_SPAN;
        spans.last[k] = k == lane ? static_cast<int16_t>(last) : 0;
    }
    paint(ws, row, spans, id);
}

}  // namespace

// Every object at its cached positions, for every grid position of the row: painted
// in drawing order, so that a later object covers an earlier one; then added up.
void render_grid_row(RenderWorkspace& ws, const Scene& scene, const GridRow& g) {
    ws.cell_shift = g.lanes <= 4 ? 2 : (g.lanes <= 8 ? 3 : 4);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        const int n = record.vertex_count < MAX_VERTICES ? record.vertex_count : MAX_VERTICES;
        const Point2f* points = ws.positions[i];
        const uint8_t id = static_cast<uint8_t>(i + 1);
        const bool together = scan_polygon_lanes(ws.lanes, points, n, g.dy, g.dx, g.lanes,
                                                 [&](int row, const LaneSpans& spans) { paint(ws, row, spans, id); });
        if (together) continue;
        // Each lane on its own (painting again what the lanes filled changes nothing).
        for (int k = 0; k < g.lanes; ++k) {
            const Point2f* lane_points = points;
            if (g.dx[k] != 0.0 || g.dy != 0.0) {
                for (int j = 0; j < n; ++j) {
                    ws.shifted[j].x = static_cast<float>(points[j].x + g.dx[k]);
                    ws.shifted[j].y = static_cast<float>(points[j].y + g.dy);
                }
                lane_points = ws.shifted;
            }
            scan_polygon_spans(ws.edges, lane_points, n,
                               [&](int row, int first, int last) { paint_lane(ws, row, k, first, last, id); });
        }
    }
    for (int i = 0; i <= scene.object_count; ++i) ws.all_lanes_colour[i] = 0;
    for (int k = 0; k < g.lanes; ++k) {
        ws.weighted_colour[k][0] = 0;
        const int64_t w = g.weight[k];
        for (int i = 0; i < scene.object_count; ++i) {
            const SceneObject& record = *scene.objects[i];
            ws.weighted_colour[k][i + 1] = packed(w * channel(record.red), w * channel(record.green),
                                                  w * channel(record.blue));
            ws.all_lanes_colour[i + 1] += ws.weighted_colour[k][i + 1];
        }
    }
    add_grid_row(ws, g.lanes, g.keeping);
    ws.cells_used = 0;  // no pixel is mixed any more
}
