// SPDX-License-Identifier: GPL-3.0-or-later
// One antialiasing row: the grid positions that share a sub-frame and a y offset.
// Every object is painted, in drawing order, for all of the row's x offsets at once:
// the lane scanner (scan_lanes.h) walks the edges once with a lane of x per position,
// and each sample of the row ends up naming the highest object covering it. A column
// holds one word, a nibble per lane: where every lane is covered the object's number
// fills the whole word, and at a span's ends, where lanes differ column by column,
// only the covered lanes' nibbles take it. Then the row is added up (packed_sums.cpp).
// A wide group (up to twelve lanes) paints lanes 8..11 into a second plane of words
// beside the first, column for column.
//
// A grid row exactly one image row above another (Bartlett grids) is rendered with it
// (render_grid_rows): the upper one stores its spans, is added into its own rows and,
// with the lower one's weights, into the rows below wherever the lower one's rows are
// its own one row down (rows_not_one_down tells where they may not be); the lower one
// then paints and adds only those other rows, from the stored spans and from scans of
// the rows that differ.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "render/render_workspace.h"
#include "render/simd.h"

namespace {

// The nibble masks of a set of 8 lanes: lane k set gives 0xF in bits 4k..4k+3.
struct NibbleMasks {
    uint32_t of[256];
};
constexpr NibbleMasks make_nibble_masks() {
    NibbleMasks masks{};
    for (int lanes = 0; lanes < 256; ++lanes)
        for (int k = 0; k < 8; ++k)
            if (lanes >> k & 1) masks.of[lanes] |= 0xFu << (LANE_BITS * k);
    return masks;
}
constexpr NibbleMasks NIBBLES = make_nibble_masks();

// Lanes a word of type Word holds.
template <typename Word>
constexpr int WORD_LANES = static_cast<int>(sizeof(Word)) * 8 / LANE_BITS;

// A word with `id` in every lane.
template <typename Word>
constexpr Word every_lane(uint8_t id) {
    return static_cast<Word>(id * (static_cast<Word>(~Word{0}) / 0xF));  // 0x1111...
}
template <>
constexpr WideWord every_lane<WideWord>(uint8_t id) {
    return {every_lane<uint32_t>(id), every_lane<uint16_t>(id)};
}

// Long runs go to memset, which uses the widest stores the processor has.
constexpr int LONG_FILL_BYTES = 256;

// Sets `count` words from `to` to `pattern`, a word whose bytes are all alike (an
// object number in every lane), in 16-byte stores where it can.
template <typename Word>
inline void fill_words(Word* to, int count, Word pattern) {
    if (count * static_cast<int>(sizeof(Word)) >= LONG_FILL_BYTES) {
        std::memset(to, static_cast<uint8_t>(pattern), sizeof(Word) * static_cast<size_t>(count));
        return;
    }
#if TWEENLY_SSE2
    constexpr int PER_STORE = 16 / sizeof(Word);
    if (count >= PER_STORE) {
        const __m128i v = sizeof(Word) == 2   ? _mm_set1_epi16(static_cast<int16_t>(pattern))
                          : sizeof(Word) == 4 ? _mm_set1_epi32(static_cast<int32_t>(pattern))
                                              : _mm_set1_epi64x(static_cast<long long>(pattern));
        Word* const last_block = to + count - PER_STORE;
        for (; to < last_block; to += PER_STORE) _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last_block), v);
        return;
    }
    if (sizeof(Word) == 2) {
        // Fewer than eight narrow words: one block, the pattern where the count
        // reaches (the row has room for a block past its last column).
        const __m128i within = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        __m128i* at = reinterpret_cast<__m128i*>(to);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(within, _mm_loadu_si128(at)),
                                          _mm_and_si128(within, _mm_set1_epi16(static_cast<int16_t>(pattern)))));
        return;
    }
#endif
    std::fill(to, to + count, pattern);
}

// The lanes of one pair's spans, ready to ask which of them cover a column: lanes
// 0..7, or from `from` on (8: the high words of a wide group).
struct SpanLanes {
#if TWEENLY_SSE2
    __m128i first_low, last_low;  // eight lanes
    explicit SpanLanes(const LaneSpans& spans, int from = 0)
        : first_low(_mm_load_si128(reinterpret_cast<const __m128i*>(spans.first + from))),
          last_low(_mm_load_si128(reinterpret_cast<const __m128i*>(spans.last + from))) {}
#else
    const int16_t* first;
    const int16_t* last;
    explicit SpanLanes(const LaneSpans& spans, int from = 0) : first(spans.first + from), last(spans.last + from) {}
#endif
};

// The nibbles of the lanes whose spans cover column c.
template <typename Word>
inline Word covering(const SpanLanes& lanes, int c) {
#if TWEENLY_SSE2
    const __m128i column = _mm_set1_epi16(static_cast<int16_t>(c));
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi16(lanes.first_low, column), _mm_cmpgt_epi16(column, lanes.last_low));
    const unsigned inside = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(outside, outside)));
    return static_cast<Word>(NIBBLES.of[inside & 0xFF]);
#else
    Word mask = 0;
    for (int k = 0; k < WORD_LANES<Word>; ++k)
        if (lanes.first[k] <= c && c <= lanes.last[k]) mask |= static_cast<Word>(Word{0xF} << (LANE_BITS * k));
    return mask;
#endif
}

// Columns from..to of a row take `pattern` in the lanes that cover them.
template <typename Word>
inline void paint_ends(Word* words, int from, int to, const SpanLanes& lanes, Word pattern) {
    for (int c = from; c <= to; ++c) {
        const Word mask = covering<Word>(lanes, c);
        words[c] = static_cast<Word>((words[c] & ~mask) | (pattern & mask));
    }
}

#if TWEENLY_SSE2
// The ends of a span in narrow words (grids up to 4 x 4), eight columns at a time: a
// block of columns takes `pattern` in the lanes that cover each of them. A block may
// reach past the end it paints, into the span (which takes the pattern there anyway)
// or past the span (which no lane covers; the row has room for it), so each end is
// one block, whatever its width up to eight columns.
class NarrowEnds {
public:
    NarrowEnds(const SpanLanes& lanes, uint16_t pattern) : pattern_(_mm_set1_epi16(static_cast<int16_t>(pattern))) {
        first_[0] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.first_low, 0x00), 0);
        first_[1] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.first_low, 0x55), 0);
        first_[2] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.first_low, 0xAA), 0);
        first_[3] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.first_low, 0xFF), 0);
        last_[0] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.last_low, 0x00), 0);
        last_[1] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.last_low, 0x55), 0);
        last_[2] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.last_low, 0xAA), 0);
        last_[3] = _mm_shuffle_epi32(_mm_shufflelo_epi16(lanes.last_low, 0xFF), 0);
    }
    // Columns c0..c0 + 7.
    void block(uint16_t* words, int c0) const {
        const __m128i columns = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(c0)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        __m128i mask = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(first_[k], columns), _mm_cmpgt_epi16(columns, last_[k]));
            mask = _mm_or_si128(mask, _mm_andnot_si128(outside, _mm_set1_epi16(static_cast<int16_t>(0xF << (LANE_BITS * k)))));
        }
        __m128i* at = reinterpret_cast<__m128i*>(words + c0);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(mask, _mm_loadu_si128(at)), _mm_and_si128(mask, pattern_)));
    }
    // Columns from..to: a block from `from` on, and more while the columns go on.
    void columns(uint16_t* words, int from, int to) const {
        block(words, from);
        for (int c = from + 8; c <= to; c += 8) block(words, c);
    }

private:
    __m128i first_[4], last_[4], pattern_;
};
#endif

// Paints one pair's spans in every lane: the columns every lane covers at once, the
// few at the ends where lanes differ column by column.
template <typename Word>
__attribute__((always_inline)) inline void paint(RenderWorkspace& ws, int row, const LaneSpans& spans, Word pattern) {
#if TWEENLY_SSE41
    // Columns and NO_SPAN are all below 2^15: unsigned minima and maxima of 16 bits.
    const SpanLanes lanes(spans);
    const __m128i ones = _mm_set1_epi16(-1);
    auto minimum = [](__m128i v) { return _mm_extract_epi16(_mm_minpos_epu16(v), 0); };
    auto maximum = [&](__m128i v) { return 0xFFFF ^ _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(v, ones)), 0); };
    // A group's spans repeat its last lane (or are empty) from its last lane on: the
    // first eight lanes say it all.
    const int min_first = minimum(lanes.first_low);
    const int max_first = maximum(lanes.first_low);
    const int min_last = minimum(lanes.last_low);
    const int max_last = maximum(lanes.last_low);
#else
    const SpanLanes lanes(spans);
    int min_first = NO_SPAN, max_first = 0, min_last = IMAGE_WIDTH, max_last = 0;
    for (int k = 0; k < MAX_GROUP_LANES; ++k) {
        min_first = std::min<int>(min_first, spans.first[k]);
        max_first = std::max<int>(max_first, spans.first[k]);
        min_last = std::min<int>(min_last, spans.last[k]);
        max_last = std::max<int>(max_last, spans.last[k]);
    }
#endif
    if (min_first == NO_SPAN) return;  // no lane fills anything
    if (min_first < ws.painted_first[row]) ws.painted_first[row] = static_cast<int16_t>(min_first);
    if (max_last > ws.painted_last[row]) ws.painted_last[row] = static_cast<int16_t>(max_last);
    Word* words = lane_row<Word>(ws, row);
#if TWEENLY_SSE2
    if constexpr (sizeof(Word) == 2) {
        const NarrowEnds ends(lanes, pattern);
        if (max_first <= min_last) {
            fill_words(words + max_first, min_last - max_first + 1, pattern);
            ends.columns(words, min_first, max_first - 1);
            ends.columns(words, min_last + 1, max_last);
        } else {
            ends.columns(words, min_first, max_last);
        }
        return;
    }
#endif
    if (max_first <= min_last) {  // every lane covers max_first..min_last (an empty lane has NO_SPAN)
        fill_words(words + max_first, min_last - max_first + 1, pattern);
        if (min_first < max_first) paint_ends(words, min_first, max_first - 1, lanes, pattern);
        if (min_last < max_last) paint_ends(words, min_last + 1, max_last, lanes, pattern);
    } else {
        paint_ends(words, min_first, max_last, lanes, pattern);
    }
}

// Columns from..to of a wide group's row take `pattern` in the lanes that cover them.
inline void paint_wide_ends(uint32_t* low, uint16_t* high, int from, int to, const SpanLanes& low_lanes,
                            const SpanLanes& high_lanes, WideWord pattern) {
    for (int c = from; c <= to; ++c) {
        const uint32_t low_mask = covering<uint32_t>(low_lanes, c);
        const uint16_t high_mask = covering<uint16_t>(high_lanes, c);
        low[c] = (low[c] & ~low_mask) | (pattern.low & low_mask);
        high[c] = static_cast<uint16_t>((high[c] & ~high_mask) | (pattern.high & high_mask));
    }
}

// paint for a wide group: the same, with lanes 8..11 in the high words.
inline void paint(RenderWorkspace& ws, int row, const LaneSpans& spans, WideWord pattern) {
    int min_first = NO_SPAN, max_first = 0, min_last = IMAGE_WIDTH, max_last = 0;
    for (int k = 0; k < MAX_WIDE_LANES; ++k) {  // the lanes past the group repeat its last
        min_first = std::min<int>(min_first, spans.first[k]);
        max_first = std::max<int>(max_first, spans.first[k]);
        min_last = std::min<int>(min_last, spans.last[k]);
        max_last = std::max<int>(max_last, spans.last[k]);
    }
    if (min_first == NO_SPAN) return;  // no lane fills anything
    if (min_first < ws.painted_first[row]) ws.painted_first[row] = static_cast<int16_t>(min_first);
    if (max_last > ws.painted_last[row]) ws.painted_last[row] = static_cast<int16_t>(max_last);
    uint32_t* low = lane_row<uint32_t>(ws, row);
    uint16_t* high = high_lane_row(ws, row);
    const SpanLanes low_lanes(spans), high_lanes(spans, MAX_GROUP_LANES);
    if (max_first <= min_last) {  // every lane covers max_first..min_last
        fill_words(low + max_first, min_last - max_first + 1, pattern.low);
        fill_words(high + max_first, min_last - max_first + 1, pattern.high);
        if (min_first < max_first) paint_wide_ends(low, high, min_first, max_first - 1, low_lanes, high_lanes, pattern);
        if (min_last < max_last) paint_wide_ends(low, high, min_last + 1, max_last, low_lanes, high_lanes, pattern);
    } else {
        paint_wide_ends(low, high, min_first, max_last, low_lanes, high_lanes, pattern);
    }
}

// One lane's span alone.
template <typename Word>
inline void paint_lane(RenderWorkspace& ws, int row, int lane, int first, int last, Word pattern) {
    LaneSpans spans;
    for (int k = 0; k < LANE_SPAN_COUNT; ++k) {
        spans.first[k] = k == lane ? static_cast<int16_t>(first) : NO_SPAN;
        spans.last[k] = k == lane ? static_cast<int16_t>(last) : 0;
    }
    paint(ws, row, spans, pattern);
}

// The weighted colours of a row's lanes, a pair of lanes at a time, for its words.
template <typename Weight>
void fill_pair_colours(RenderWorkspace& ws, const Scene& scene, const Weight weight[], int lanes, int pairs) {
    uint64_t colour[MAX_LANES][MAX_OBJECTS + 1];  // lane k showing object number id
    for (int k = 0; k < 2 * pairs; ++k) {
        const int64_t w = k < lanes ? weight[k] : 0;  // lanes past the grid weigh nothing
        colour[k][0] = 0;
        for (int i = 0; i < scene.object_count; ++i) {
            const SceneObject& record = *scene.objects[i];
            colour[k][i + 1] = packed(w * channel(record.red), w * channel(record.green), w * channel(record.blue));
        }
    }
    for (int j = 0; j < pairs; ++j)
        for (int high = 0; high <= scene.object_count; ++high)
            for (int low = 0; low <= scene.object_count; ++low)
                ws.pair_colour[j][high << LANE_BITS | low] = colour[2 * j][low] + colour[2 * j + 1][high];
}

// The spans of a stored span's lanes (firsts, then lasts), lanes past them repeating
// the last one.
LaneSpans stored_spans(const int16_t* columns, int lanes) {
    LaneSpans spans;
#if TWEENLY_SSE2
    if (lanes == 4) {  // grids of 4 x 4: four firsts and four lasts, one vector
        const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns));
        set_four_lanes(spans, _mm_unpacklo_epi64(both, both), _mm_unpackhi_epi64(both, both));
        return spans;
    }
#endif
    for (int k = 0; k < LANE_SPAN_COUNT; ++k) {
        const int lane = k < lanes ? k : lanes - 1;
        spans.first[k] = columns[lane];
        spans.last[k] = columns[lanes + lane];
    }
    return spans;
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

// The rows of lane words of type Word, written once before their first use (zeros over
// zeros: a fresh page read before it is first written costs a second fault, see
// prepare_sums).
template <typename Word>
void prepare_lane_rows(RenderWorkspace& ws) {
    if constexpr (std::is_same_v<Word, WideWord>) {
        prepare_lane_rows<uint32_t>(ws);
        if (ws.lane_rows_ready[2]) return;
        std::memset(ws.lane_ids_high, 0, sizeof ws.lane_ids_high);
        ws.lane_rows_ready[2] = true;
    } else {
        constexpr int VARIANT = sizeof(Word) == 2 ? 0 : 1;
        if (ws.lane_rows_ready[VARIANT]) return;
        std::memset(lane_row<Word>(ws, 0) - LANE_WORD_OFFSET, 0, sizeof(Word) * IMAGE_HEIGHT * LANE_ROW_WORDS);
        ws.lane_rows_ready[VARIANT] = true;
    }
}

// Which rows paint_objects paints and which spans it stores, when a grid row is
// rendered with the one one image row below it (null: every row).
struct PaintedRows {
    const uint8_t* paints = nullptr;      // the rows painted
    const uint8_t* read_below = nullptr;  // the rows below whose spans are stored: a span in row r if read_below[r + 1]
    const RowRange* rescans = nullptr;    // each object's rows_not_one_down, when known,
    const uint8_t (*rescan_marks)[IMAGE_HEIGHT] = nullptr;  // with its marks
};

// Paints every object of the grid row, in drawing order, into the rows of lane words
// that `rows.paints` names; the spans the grid row one image row below reads go into
// a store for it (whether painted here or not). An object whose spans the grid row
// one image row above stored whole takes them one row down, but in the rows where its
// edges do not all move down exactly (rows_not_one_down), which it scans.
template <typename Word>
GridRowSpans* paint_objects(RenderWorkspace& ws, const Scene& scene, const GridRow& g, PaintedRows rows) {
    const uint8_t* paints = rows.paints;
    // The spans of the grid row one image row above, when a store holds them, and the
    // store this grid row fills for the one below (none when every store is wanted).
    GridRowSpans* above = nullptr;
    GridRowSpans* store = nullptr;
    auto wanted = [&](const GridRowSpans& spans) { return spans.wanted && spans.positions == ws.positions_made; };
    for (GridRowSpans& spans : ws.row_spans)
        if (wanted(spans) && spans.dy + 1.0 == g.dy && spans.first_lane == g.first_lane) above = &spans;
    if (g.keep_spans)
        for (GridRowSpans& spans : ws.row_spans)
            if (&spans != above && !wanted(spans)) {
                store = &spans;
                store->positions = ws.positions_made;
                store->dy = g.dy;
                store->first_lane = g.first_lane;
                store->wanted = true;
                store->used = 0;
                break;
            }
    const int span_size = stored_span_size(g.lanes);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        const int n = record.vertex_count < MAX_VERTICES ? record.vertex_count : MAX_VERTICES;
        const Point2f* points = ws.positions[i];
        const Word pattern = every_lane<Word>(static_cast<uint8_t>(i + 1));
        bool whole = store != nullptr;  // every span stored so far
        auto keep_span = [&](int row, const LaneSpans& spans) {
            if (!whole || (rows.read_below && !(row + 1 < IMAGE_HEIGHT && rows.read_below[row + 1]))) return;
            if (store->used + span_size > STORED_SPAN_CAPACITY * stored_span_size(MAX_GROUP_LANES)) {
                whole = false;
                return;
            }
            int16_t* kept = store->spans + store->used;
            kept[0] = static_cast<int16_t>(row);
            if (g.lanes == 4) {  // grids of 4 x 4: two moves of 8 bytes
                std::memcpy(kept + 1, spans.first, 4 * sizeof(int16_t));
                std::memcpy(kept + 5, spans.last, 4 * sizeof(int16_t));
            } else {
                for (int k = 0; k < g.lanes; ++k) {
                    kept[1 + k] = spans.first[k];
                    kept[1 + g.lanes + k] = spans.last[k];
                }
            }
            store->used += span_size;
        };
        auto take_span = [&](int row, const LaneSpans& spans) {
            if (!paints || paints[row]) paint(ws, row, spans, pattern);
            keep_span(row, spans);
        };
        if (store) store->first[i] = store->used;
        RowRange scan{0, IMAGE_HEIGHT - 1};  // the rows to scan: all, or the marked ones in this range
        const uint8_t* marks = nullptr;
        if (above && above->whole[i]) {
            if (rows.rescans) {
                scan = rows.rescans[i];
                marks = rows.rescan_marks[i];
            } else {
                std::memset(ws.rescan_marks, 0, sizeof ws.rescan_marks);
                scan = rows_not_one_down(points, n, above->dy, g.dy, ws.rescan_marks);
                marks = ws.rescan_marks;
            }
            for (int e = above->first[i]; e < above->end[i]; e += span_size) {
                const int16_t* kept = above->spans + e;
                const int row = kept[0] + 1;
                if (row >= IMAGE_HEIGHT || marks[row]) continue;
                take_span(row, stored_spans(kept + 1, g.lanes));
            }
        }
        if (scan.first <= scan.last &&
            !scan_polygon_lanes(ws.lanes, points, n, g.dy, g.dx, g.lanes, scan.first, scan.last,
                                [&](int row, const LaneSpans& spans) {
                                    if (!marks || marks[row]) take_span(row, spans);
                                })) {
            whole = false;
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
                scan_polygon_spans(ws.edges, lane_points, n, [&](int row, int first, int last) {
                    if (!paints || paints[row]) paint_lane(ws, row, k, first, last, pattern);
                });
            }
        }
        if (store) {
            store->end[i] = store->used;
            store->whole[i] = whole;
        }
    }
    if (above) above->wanted = false;
    return store;
}

// The weights of a grid row and of the grid row one image row below it, as one weight
// per lane times a factor for each: false when they are not.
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

template <typename Word>
void render_grid_rows_as(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow* below) {
    prepare_lane_rows<Word>(ws);
    auto alone = [&](const GridRow& row) {
        paint_objects<Word>(ws, scene, row, {});
        fill_pair_colours(ws, scene, row.weight, row.lanes, WORD_PAIRS<Word>);
        add_grid_row<Word>(ws, row.keeping);
    };
    int64_t lane_weight[MAX_LANES], factor = 1, below_factor = 1;
    if (!below || !g.keep_spans || !shared_lane_weights(g, *below, lane_weight, factor, below_factor)) {
        alone(g);
        if (below) alone(*below);
        return;
    }
    // The rows of the grid row below that are not this one's one row down: those it
    // paints and adds itself, from the spans this one stores for them and its own scans;
    // every other row of it is this one's row above, added with its own weights as this
    // one is added.
    uint8_t* paints = ws.rows_below_painted;
    std::memset(paints, 0, IMAGE_HEIGHT);
    RowRange rescans[MAX_OBJECTS];
    std::memset(ws.object_rescan_marks, 0, sizeof ws.object_rescan_marks);
    for (int i = 0; i < scene.object_count; ++i) {
        const int n = std::min(scene.objects[i]->vertex_count, MAX_VERTICES);
        uint8_t* marks = ws.object_rescan_marks[i];
        rescans[i] = rows_not_one_down(ws.positions[i], n, g.dy, below->dy, marks);
        for (int row = rescans[i].first; row <= rescans[i].last; ++row) paints[row] |= marks[row];
    }
    // This grid row stores only the spans of the rows the one below paints, but all of
    // them when the one below keeps its own spans for a third (which reads every row).
    PaintedRows upper;
    upper.read_below = below->keep_spans ? nullptr : paints;
    GridRowSpans* stored = paint_objects<Word>(ws, scene, g, upper);
    bool every_object = stored != nullptr;
    for (int i = 0; i < scene.object_count && every_object; ++i) every_object = stored->whole[i];
    if (!every_object) {
        // An object's lanes did not go together (or no store was free): the grid row
        // below renders every row of every object itself.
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
    paint_objects<Word>(ws, scene, *below, lower);
    fill_pair_colours(ws, scene, below->weight, below->lanes, WORD_PAIRS<Word>);
    add_grid_row<Word>(ws, below->keeping);
}

}  // namespace

// Every object at its cached positions, for every grid position of the row: painted
// in drawing order, so that a later object covers an earlier one; then added up.
void render_grid_rows(RenderWorkspace& ws, const Scene& scene, const GridRow& g, const GridRow* below) {
    static_assert(WORD_LANES<uint32_t> == MAX_GROUP_LANES, "the widest word holds a group");
    if (g.lanes <= WORD_LANES<uint16_t>)
        render_grid_rows_as<uint16_t>(ws, scene, g, below);
    else if (g.lanes <= MAX_GROUP_LANES)
        render_grid_rows_as<uint32_t>(ws, scene, g, below);
    else
        render_grid_rows_as<WideWord>(ws, scene, g, below);
}
