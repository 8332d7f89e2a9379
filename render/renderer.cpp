// The frame renderer: one plain pass, or many passes averaged for antialiasing (an
// n x n grid of sub-pixel offsets weighted by a Box or Bartlett filter) and motion
// blur (sub-frames at times around the frame, weighted equally).
//
// Index
//   [grid and filter]        filter_grid_size, build_filter_weights, the centred ranges
//   [one antialiasing row]   the grid positions sharing a y offset: painted together,
//                            then added up where samples change along each row
//   [sub-frames]             keeping what a sub-frame added for the next frame
//   [frame]                  plain and sampled paths, and the final division
//
// A pixel's value is the sum over passes of weight x the colour of the highest object
// covering it, divided by the total weight. The sums are integers, so passes can run
// in any order: each sub-frame's shapes are interpolated once for all grid positions.
#include "render/renderer.h"

#include <algorithm>
#include <cstring>

#include "app/render_settings.h"
#include "render/scan_lanes.h"
#include "render/scan_spans.h"

#if defined(__SSE4_1__)
#include <smmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

RenderWorkspace::RenderWorkspace() {
    // The large arrays are left as they are until used; only what must start empty is cleared.
    std::memset(&edge_table, 0, sizeof edge_table);
    std::memset(filter_weights, 0, sizeof filter_weights);
    std::memset(shared_ids, 0, sizeof shared_ids);  // cells are written before they are read
    cells_used = 0;
    cells_overflowed = 0;
    std::fill(painted_first, painted_first + IMAGE_HEIGHT, static_cast<int16_t>(IMAGE_WIDTH));
    std::fill(painted_last, painted_last + IMAGE_HEIGHT, static_cast<int16_t>(-1));
    std::memset(packed_sums[0], 0, sizeof packed_sums[0]);  // the second level is cleared when first used
    std::memset(packed_used, 0, sizeof packed_used);
    second_level_cleared = false;
    packed_level = 0;
    packed_weight = 0;
    std::memset(totals_used, 0, sizeof totals_used);
    std::memset(subframe_touched, 0, sizeof subframe_touched);
    std::memset(subframe_row_touched, 0, sizeof subframe_row_touched);
    kept.count = kept.entries = 0;
    subframes_reused = 0;
}

RenderWorkspace& default_workspace() {
    static RenderWorkspace* workspace = new RenderWorkspace;
    return *workspace;
}

// ---- [grid and filter] -------------------------------------------------------------

int filter_grid_size(int samples) {
    if (samples > MAX_GRID_SIZE * MAX_GRID_SIZE) return MAX_GRID_SIZE;
    int n = 1;
    while (n * n < samples) ++n;
    return n;
}

// Box weighs every grid position 1; Bartlett is a tent, 1 in the corners and
// (h + 1)^2 in the centre. An even grid does not use index -h (row and column 0 of
// the table), so the total leaves those out.
int build_filter_weights(RenderWorkspace& workspace, int n, int filter) {
    const int h = n / 2;
    int sum = 0;
    for (int r = -h; r <= h; ++r) {
        for (int c = -h; c <= h; ++c) {
            const int ar = r < 0 ? -r : r, ac = c < 0 ? -c : c;
            const int weight = filter == 0 ? (h + 1 - ar) * (h + 1 - ac) : 1;
            workspace.filter_weights[r + h][c + h] = weight;
            sum += weight;
        }
    }
    if (n % 2 == 0) {
        int first_column = 0;
        for (int i = 0; i <= n; ++i) first_column += workspace.filter_weights[i][0];
        sum = sum - 2 * first_column + workspace.filter_weights[0][0];
    }
    return sum;
}

int build_filter_weights(int n) {
    return build_filter_weights(default_workspace(), n, render_settings.filter);
}

namespace {

// The centred index range of a count c: c members from lo to hi, one more on the
// positive side when c is even (4: -1..2). Empty for c <= 0.
struct IndexRange {
    int lo, hi;
};
IndexRange centred_range(int c) {
    const int hi = c / 2;
    return {c % 2 != 0 ? -hi : 1 - hi, hi};
}

// Colours are whole numbers 0..255; values outside that range (never from the editor
// or a scene file) are held to it so that every conversion stays defined.
int64_t channel(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// ---- [one antialiasing row] ------------------------------------------------------------

// The grid positions that share a sub-frame and a y offset: lane k is shifted by dx[k].
// Lanes past `lanes` repeat the last one's shift, so that they agree with it.
struct GridRow {
    bool keeping;  // the sub-frame is to be kept
    int lanes;
    double dy;
    double dx[MAX_LANES];
    int weight[MAX_LANES];
};

// Sets `count` bytes from `to` to `id`, in 16-byte stores where it can.
inline void fill_ids(uint8_t* to, int count, uint8_t id) {
#if defined(__SSE2__)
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

// The cell of a mixed pixel.
inline uint8_t* cell_of(RenderWorkspace& ws, int row, int column) {
    const uint16_t index = ws.cell_index[row][column];
    return index != OVERFLOW_CELL ? ws.cell_pool + (static_cast<size_t>(index) << ws.cell_shift)
                                  : ws.lane_ids + ((static_cast<size_t>(row) * IMAGE_WIDTH + column) << ws.cell_shift);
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
#if defined(__SSE4_1__)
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
#if defined(__SSE4_1__)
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

// Three colour channels in one word, 21 bits each. Packed words add up field by
// field as long as no field passes 2^21 - 1: differences may wrap around below zero,
// but every running sum along a row is a true packed total again.
constexpr int FIELD_BITS = 21;
constexpr uint64_t FIELD_MASK = (uint64_t{1} << FIELD_BITS) - 1;
constexpr int64_t PACKED_WEIGHT_LIMIT = static_cast<int64_t>(FIELD_MASK) / 255;

uint64_t packed(int64_t red, int64_t green, int64_t blue) {
    return static_cast<uint64_t>(red) | static_cast<uint64_t>(green) << FIELD_BITS |
           static_cast<uint64_t>(blue) << (2 * FIELD_BITS);
}

int64_t field(uint64_t word, int channel) {
    return static_cast<int64_t>((word >> (channel * FIELD_BITS)) & FIELD_MASK);
}

// Moves both levels of packed sums into the wide totals.
void spill_packed_sums(RenderWorkspace& ws) {
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (!ws.packed_used[0][row] && !ws.packed_used[1][row]) continue;
        int64_t (*totals)[3] = ws.totals[row];
        for (int level = 0; level < 2; ++level) {
            if (!ws.packed_used[level][row]) continue;
            uint64_t* differences = ws.packed_sums[level][row];
            uint64_t running = 0;
            for (int c = 0; c < IMAGE_WIDTH; ++c) {
                running += differences[c];
                differences[c] = 0;
                for (int channel = 0; channel < 3; ++channel)
                    totals[c][channel] = (ws.totals_used[row] ? totals[c][channel] : 0) + field(running, channel);
            }
            differences[IMAGE_WIDTH] = 0;
            ws.packed_used[level][row] = false;
            ws.totals_used[row] = true;
        }
    }
}

// Makes room for `weight` more in the packed sums: the next level, or a spill.
void make_room(RenderWorkspace& ws, int64_t weight) {
    if (ws.packed_weight + weight <= PACKED_WEIGHT_LIMIT) {
        ws.packed_weight += weight;
        return;
    }
    if (ws.packed_level == 0) {
        if (!ws.second_level_cleared) {
            std::memset(ws.packed_sums[1], 0, sizeof ws.packed_sums[1]);
            ws.second_level_cleared = true;
        }
        ws.packed_level = 1;
    } else {
        spill_packed_sums(ws);
        ws.packed_level = 0;
    }
    ws.packed_weight = weight;
}

// Adds the painted row into the sums and clears it: wherever a column's samples
// differ from the last column's, the row's weighted colour changes by the difference.
// For a sub-frame that is to be kept (Keeping), each pixel's sum before its first
// change is noted too.
template <bool Keeping>
void add_grid_row(RenderWorkspace& ws, int lanes) {
    KeptSubframes& kept = ws.kept;
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        const int lo = ws.painted_first[row], hi = ws.painted_last[row];
        if (hi < lo) continue;
        uint64_t* differences = ws.packed_sums[ws.packed_level][row];
        uint64_t* touched = ws.subframe_touched[row];
        uint8_t* shared = &ws.shared_ids[row][ID_COLUMN_OFFSET];
        uint64_t before = 0;  // left of lo nothing is painted
        for (int c0 = lo; c0 <= hi + 1; c0 += 16) {
#if defined(__SSE2__)
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shared + c0));
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shared + c0 - 1));
            unsigned changes = (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left))) ^ 0xFFFFu) |
                               static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(-1))));
#else
            unsigned changes = 0;
            for (int t = 0; t < 16; ++t)
                changes |= static_cast<unsigned>(shared[c0 + t] != shared[c0 + t - 1] || shared[c0 + t] == MIXED_IDS) << t;
#endif
            while (changes) {
                const int c = c0 + __builtin_ctz(changes);
                changes &= changes - 1;
                uint64_t value;
                if (shared[c] != MIXED_IDS) {
                    value = ws.all_lanes_colour[shared[c]];
                } else {
                    value = 0;
                    const uint8_t* cell = cell_of(ws, row, c);
                    for (int k = 0; k < lanes; ++k) value += ws.weighted_colour[k][cell[k]];
                }
                if (Keeping) {
                    // The first change of the sub-frame at this pixel: note what the
                    // sums held before, to take off again when the sub-frame is done.
                    const uint64_t bit = uint64_t{1} << (c & 63);
                    if (!(touched[c >> 6] & bit)) {
                        touched[c >> 6] |= bit;
                        if (kept.entries == KEPT_ENTRY_CAPACITY) {
                            ws.keeping_failed = true;
                        } else if (!ws.keeping_failed) {
                            kept.keys[kept.entries] = static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(c);
                            kept.values[kept.entries] = differences[c];
                            ++kept.entries;
                        }
                    }
                }
                differences[c] += value - before;
                before = value;
            }
        }
        std::memset(shared + lo, 0, static_cast<size_t>(hi - lo + 1));
        ws.painted_first[row] = IMAGE_WIDTH;
        ws.painted_last[row] = -1;
        ws.packed_used[ws.packed_level][row] = true;
        if (Keeping) ws.subframe_row_touched[row] = true;
    }
}

// Every object at its cached positions, for every grid position of the row: painted
// in drawing order, so that a later object covers an earlier one; then added up.
void render_grid_row(RenderWorkspace& ws, const GridRow& g) {
    ws.cell_shift = g.lanes <= 4 ? 2 : (g.lanes <= 8 ? 3 : 4);
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& record = *the_scene.objects[i];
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
            scan_polygon_spans(ws, lane_points, n,
                               [&](int row, int first, int last) { paint_lane(ws, row, k, first, last, id); });
        }
    }
    int64_t row_weight = 0;
    for (int i = 0; i <= the_scene.object_count; ++i) ws.all_lanes_colour[i] = 0;
    for (int k = 0; k < g.lanes; ++k) {
        ws.weighted_colour[k][0] = 0;
        const int64_t w = g.weight[k];
        row_weight += w;
        for (int i = 0; i < the_scene.object_count; ++i) {
            const SceneObject& record = *the_scene.objects[i];
            ws.weighted_colour[k][i + 1] = packed(w * channel(record.red), w * channel(record.green),
                                                  w * channel(record.blue));
            ws.all_lanes_colour[i + 1] += ws.weighted_colour[k][i + 1];
        }
    }
    if (g.keeping)
        add_grid_row<true>(ws, g.lanes);
    else
        add_grid_row<false>(ws, g.lanes);
    ws.cells_used = 0;  // no pixel is mixed any more
}

// ---- [sub-frames] -------------------------------------------------------------------

// The settings and scene a sub-frame at `time` is rendered from, as a record to keep.
void describe_subframe(const RenderWorkspace& ws, KeptSubframe& record, float time, bool antialias, int n,
                       int filter) {
    record.time = time;
    record.antialias = antialias;
    record.grid_size = n;
    record.filter = filter;
    record.object_count = the_scene.object_count;
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& object = *the_scene.objects[i];
        const int count = object.vertex_count < MAX_VERTICES ? object.vertex_count : MAX_VERTICES;
        record.vertex_count[i] = count;
        record.colour[i][0] = object.red;
        record.colour[i][1] = object.green;
        record.colour[i][2] = object.blue;
        std::memcpy(record.positions[i], ws.positions[i], sizeof(Point2f) * static_cast<size_t>(count < 0 ? 0 : count));
    }
}

// Whether `kept` was made from exactly what `now` describes (positions compared bit
// for bit).
bool same_subframe(const KeptSubframe& kept, const KeptSubframe& now) {
    if (std::memcmp(&kept.time, &now.time, sizeof now.time) != 0 || kept.antialias != now.antialias ||
        kept.grid_size != now.grid_size || kept.filter != now.filter || kept.object_count != now.object_count)
        return false;
    for (int i = 0; i < now.object_count; ++i) {
        if (kept.vertex_count[i] != now.vertex_count[i] ||
            std::memcmp(kept.colour[i], now.colour[i], sizeof now.colour[i]) != 0 ||
            std::memcmp(kept.positions[i], now.positions[i],
                        sizeof(Point2f) * static_cast<size_t>(now.vertex_count[i] < 0 ? 0 : now.vertex_count[i])) != 0)
            return false;
    }
    return true;
}

void add_to_frame(RenderWorkspace& ws, int row, int column, uint64_t difference) {
    ws.packed_sums[ws.packed_level][row][column] += difference;
    ws.packed_used[ws.packed_level][row] = true;
}

// Before a sub-frame that is to be kept.
void start_keeping(RenderWorkspace& ws) {
    ws.keeping_first_entry = ws.kept.entries;
    ws.keeping_failed = ws.kept.count == MAX_KEPT_SUBFRAMES;
}

// After it: each noted pixel's entry becomes what the sub-frame added there. Nothing
// is kept when the store ran out of room.
void finish_keeping(RenderWorkspace& ws) {
    KeptSubframes& kept = ws.kept;
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (!ws.subframe_row_touched[row]) continue;
        ws.subframe_row_touched[row] = false;
        std::memset(ws.subframe_touched[row], 0, sizeof ws.subframe_touched[row]);
    }
    const int first = ws.keeping_first_entry;
    if (ws.keeping_failed) {
        kept.entries = first;
        return;
    }
    int entries = first;
    for (int e = first; e < kept.entries; ++e) {
        const uint32_t key = kept.keys[e];
        const uint64_t added = ws.packed_sums[ws.packed_level][key >> 16][key & 0xFFFF] - kept.values[e];
        if (added == 0) continue;
        kept.keys[entries] = key;
        kept.values[entries] = added;
        ++entries;
    }
    kept.entries = entries;
    KeptSubframe& record = kept.records[kept.count++];
    record = ws.subframe;
    record.first_entry = first;
    record.entry_count = entries - first;
}

void add_kept_subframe(RenderWorkspace& ws, const KeptSubframes& store, const KeptSubframe& kept) {
    for (int e = kept.first_entry; e < kept.first_entry + kept.entry_count; ++e)
        add_to_frame(ws, static_cast<int>(store.keys[e] >> 16), static_cast<int>(store.keys[e] & 0xFFFF),
                     store.values[e]);
    ++ws.subframes_reused;
}

void interpolate_all(RenderWorkspace& ws, float time) {
    for (int i = 0; i < the_scene.object_count; ++i)
        interpolate_object(*the_scene.objects[i], time, ws.positions[i]);
}

// ---- [frame] ----------------------------------------------------------------------------

// pixel = (sum / divisor) per channel, row by row along the running sums; the sums
// are cleared on the way for the next frame.
void resolve(RenderWorkspace& ws, FrameImage& image, uint64_t divisor) {
    const double reciprocal = 1.0 / static_cast<double>(divisor);
    // A sum is at most 255 x divisor (colours are held to 0..255). For divisors up to
    // 2^30, sum x reciprocal is within 2^-44 of the true quotient, whose fraction is
    // 0 or at least 1 / divisor (> 2^-31) away from the next whole number: nudged up
    // by 2^-40, its whole part is the quotient. Larger divisors are checked exactly.
    const bool nudge = divisor <= (uint64_t{1} << 30);
    auto divide = [&](int64_t sum) -> uint32_t {
        const uint64_t s = static_cast<uint64_t>(sum);
        uint64_t q;
        if (nudge) {
            q = static_cast<uint64_t>(static_cast<double>(s) * reciprocal + 0x1p-40);
        } else {
            q = static_cast<uint64_t>(static_cast<double>(s) * reciprocal);
            while (q * divisor > s) --q;
            while ((q + 1) * divisor <= s) ++q;
        }
        return static_cast<uint32_t>(q > 255 ? 255 : q);
    };
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        uint32_t* out = image.pixels + row * IMAGE_WIDTH;
        uint64_t* differences = ws.packed_sums[0][row];
        uint64_t* second = ws.packed_sums[1][row];
        if (ws.totals_used[row] || ws.packed_used[1][row]) {
            // Every column added up in full (only with the largest settings).
            int64_t (*totals)[3] = ws.totals[row];
            const bool with_totals = ws.totals_used[row], with_second = ws.packed_used[1][row];
            uint64_t running = 0, running_second = 0;
            for (int c = 0; c < IMAGE_WIDTH; ++c) {
                running += differences[c];
                differences[c] = 0;
                if (with_second) {
                    running_second += second[c];
                    second[c] = 0;
                }
                int64_t sum[3];
                for (int channel = 0; channel < 3; ++channel)
                    sum[channel] = field(running, channel) + field(running_second, channel) +
                                   (with_totals ? totals[c][channel] : 0);
                out[c] = pack_pixel(divide(sum[0]), divide(sum[1]), divide(sum[2]));
            }
            second[IMAGE_WIDTH] = 0;
        } else if (ws.packed_used[0][row]) {
            uint64_t running = 0;
            uint32_t pixel = pack_pixel(0, 0, 0);
            static_assert(IMAGE_WIDTH % 4 == 0, "columns go in fours");
            for (int c0 = 0; c0 < IMAGE_WIDTH; c0 += 4) {
#if defined(__SSE4_1__)
                // Most runs of four columns hold no change: the pixel goes on.
                const __m128i both = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0 + 2)));
                if (_mm_testz_si128(both, both)) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c0), _mm_set1_epi32(static_cast<int>(pixel)));
                    continue;
                }
#endif
                for (int c = c0; c < c0 + 4; ++c) {
                    if (differences[c] != 0) {
                        running += differences[c];
                        differences[c] = 0;
                        pixel = pack_pixel(divide(field(running, 0)), divide(field(running, 1)), divide(field(running, 2)));
                    }
                    out[c] = pixel;
                }
            }
        } else {
            std::fill(out, out + IMAGE_WIDTH, pack_pixel(0, 0, 0));
        }
        differences[IMAGE_WIDTH] = 0;
        ws.packed_used[0][row] = false;
        ws.packed_used[1][row] = false;
        ws.totals_used[row] = false;
    }
    ws.packed_level = 0;
    ws.packed_weight = 0;
}

// Writes every pixel of the image and answers true, or answers false when every
// sub-frame came before the first frame and nothing was rendered.
bool render_sampled(RenderWorkspace& ws, FrameImage& image, int frame, bool antialias,
                    int aa_samples, bool motion_blur, int mb_samples, int filter) {
    int n = 1;
    int total_weight = 1;
    if (antialias) {
        n = filter_grid_size(aa_samples);
        total_weight = build_filter_weights(ws, n, filter);
    }
    const int h = n / 2;
    const float step = n == 1 ? 0.0f : static_cast<float>((filter == 0 ? 1.0 : 0.5) / h);
    const IndexRange grid = centred_range(n);

    const int m = motion_blur ? mb_samples : 1;
    const IndexRange subframes = centred_range(m);
    const float time_step =
        subframes.lo <= subframes.hi ? static_cast<float>(1.0 / (m / 2 + 1)) : 0.0f;

    GridRow g;
    g.lanes = grid.hi - grid.lo + 1;
    long long counted = 0;  // sub-frames at or after time 1
    // A frame looks up the sub-frames the last one kept, then keeps those the next
    // one also has: the ones after its own time by at least the gap between frames.
    // Those come last, when the last frame's are no longer needed.
    KeptSubframes& kept = ws.kept;
    const long long first_shared = subframes.lo + (m / 2 + 1);
    bool keeping = false;
    for (long long s = subframes.lo; s <= subframes.hi; ++s) {
        const float time = static_cast<float>(frame + static_cast<double>(s) * time_step);
        if (time < 1.0f) continue;  // before the first frame: neither drawn nor counted
        ++counted;
        interpolate_all(ws, time);
        make_room(ws, total_weight);

        describe_subframe(ws, ws.subframe, time, antialias, n, filter);
        if (s < first_shared) {
            const KeptSubframe* found = nullptr;
            for (int i = 0; i < kept.count && !found; ++i)
                if (same_subframe(kept.records[i], ws.subframe)) found = &kept.records[i];
            if (found) {
                add_kept_subframe(ws, kept, *found);
                continue;
            }
        } else if (!keeping) {
            keeping = true;
            kept.count = kept.entries = 0;
        }
        g.keeping = s >= first_shared;
        if (g.keeping) start_keeping(ws);
        for (int u = grid.lo; u <= grid.hi; ++u) {
            g.dy = static_cast<double>(u) * step;
            for (int k = 0; k < MAX_LANES; ++k) {
                const int v = grid.lo + (k < g.lanes ? k : g.lanes - 1);
                g.dx[k] = static_cast<double>(v) * step;
                g.weight[k] = antialias ? ws.filter_weights[v + h][u + h] : 1;
            }
            render_grid_row(ws, g);
        }
        if (g.keeping) finish_keeping(ws);
    }
    if (counted == 0) return false;
    resolve(ws, image, static_cast<uint64_t>(counted) * static_cast<uint64_t>(total_weight));
    return true;
}

// The plain path: one pass at the frame's own time, any frame number; each pixel
// takes the colour of the highest object covering it.
void render_plain(RenderWorkspace& ws, FrameImage& image, int frame) {
    interpolate_all(ws, static_cast<float>(frame));
    for (int i = 0; i < the_scene.object_count; ++i) {  // in drawing order: later ones cover
        const SceneObject& record = *the_scene.objects[i];
        const uint32_t pixel = pack_pixel(static_cast<uint32_t>(channel(record.red)),
                                          static_cast<uint32_t>(channel(record.green)),
                                          static_cast<uint32_t>(channel(record.blue)));
        scan_polygon_spans(ws, ws.positions[i], record.vertex_count, [&](int row, int first, int last) {
            uint32_t* out = image.pixels + row * IMAGE_WIDTH;
            std::fill(out + first, out + last + 1, pixel);
        });
    }
}

}  // namespace

void render_frame(RenderWorkspace& workspace, FrameImage& image, int frame, bool antialias,
                  int aa_samples, bool motion_blur, int mb_samples, int filter) {
    if (!antialias && !motion_blur) {
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);
        render_plain(workspace, image, frame);
    } else if (!render_sampled(workspace, image, frame, antialias, aa_samples, motion_blur, mb_samples,
                               filter)) {
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);  // nothing counted: black
    }
}

void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples, bool motion_blur,
                  int mb_samples) {
    render_frame(default_workspace(), image, frame, antialias, aa_samples, motion_blur, mb_samples,
                 render_settings.filter);
}
