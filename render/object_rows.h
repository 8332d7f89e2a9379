// SPDX-License-Identifier: GPL-3.0-or-later
// Painting one grid row (the grid positions that share a sub-frame and a y offset):
// every object, in drawing order, for all of the row's x offsets at once. The lane
// scanner (scan_lanes.h) walks an object's edges once with a lane of x per position,
// and each sample of the row ends up naming the highest object covering it. A column
// holds one word, a nibble per lane: where every lane is covered the object's number
// fills the whole word, and at a span's ends, where lanes differ column by column,
// only the covered lanes' nibbles take it. A wide group (up to twelve lanes) paints
// lanes 8..11 into a second plane of words beside the first, column for column.
//
// Index
//   [filling words]     runs of whole words, then the lanes that cover a column
//   [painting spans]    one pair of edges' spans in every lane of a row
//   [painting objects]  paint_objects: the kernel, every object of a grid row, with
//                       the rows it paints and the spans it takes from a SpanSource
//
// Each rule is written plainly first; its vector form follows as a function of its
// own, and the name without a suffix picks the one this build uses.
#pragma once

#include <algorithm>
#include <cstring>

#include "render/render_workspace.h"
#include "render/simd.h"

namespace object_rows {

// ---- [filling words] ------------------------------------------------------------------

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

// The word object `index` paints (its number, 1 + index, in every lane).
template <typename Word>
constexpr Word object_pattern(int index) {
    return every_lane<Word>(static_cast<uint8_t>(index + 1));
}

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
inline constexpr NibbleMasks NIBBLES = make_nibble_masks();

// Long runs go to memset, which uses the widest stores the processor has.
constexpr int LONG_FILL_BYTES = 256;

// Sets `count` words from `to` to `pattern`, a word whose bytes are all alike (an
// object number in every lane).
template <typename Word>
TWEENLY_INLINE void fill_words_plain(Word* to, int count, Word pattern) {
    if (count * static_cast<int>(sizeof(Word)) >= LONG_FILL_BYTES) {
        std::memset(to, static_cast<uint8_t>(pattern), sizeof(Word) * static_cast<size_t>(count));
        return;
    }
    std::fill(to, to + count, pattern);
}

#if TWEENLY_SSE2
// fill_words in 16-byte stores: a last store that ends where the run ends (it may
// overlap the one before), and fewer than eight narrow words in one block that takes
// the pattern only where the count reaches (the row has room for a block past its
// last column).
template <typename Word>
TWEENLY_INLINE void fill_words_sse2(Word* to, int count, Word pattern) {
    if (count * static_cast<int>(sizeof(Word)) >= LONG_FILL_BYTES) {
        std::memset(to, static_cast<uint8_t>(pattern), sizeof(Word) * static_cast<size_t>(count));
        return;
    }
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
        const __m128i within =
            _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        __m128i* at = reinterpret_cast<__m128i*>(to);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(within, _mm_loadu_si128(at)),
                                          _mm_and_si128(within, _mm_set1_epi16(static_cast<int16_t>(pattern)))));
        return;
    }
    std::fill(to, to + count, pattern);
}
#endif

template <typename Word>
TWEENLY_INLINE void fill_words(Word* to, int count, Word pattern) {
#if TWEENLY_SSE2
    fill_words_sse2(to, count, pattern);
#else
    fill_words_plain(to, count, pattern);
#endif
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

// The nibbles of the lanes whose spans cover column c: first[k] <= c <= last[k].
template <typename Word>
TWEENLY_INLINE Word covering_plain(const int16_t* first, const int16_t* last, int c) {
    Word mask = 0;
    for (int k = 0; k < WORD_LANES<Word>; ++k)
        if (first[k] <= c && c <= last[k]) mask |= static_cast<Word>(Word{0xF} << (LANE_BITS * k));
    return mask;
}

#if TWEENLY_SSE2
// covering for eight lanes at once (a narrow word keeps the low four).
template <typename Word>
TWEENLY_INLINE Word covering_sse2(__m128i first, __m128i last, int c) {
    const __m128i column = _mm_set1_epi16(static_cast<int16_t>(c));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(first, column), _mm_cmpgt_epi16(column, last));
    const unsigned inside = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(outside, outside)));
    return static_cast<Word>(NIBBLES.of[inside & 0xFF]);
}
#endif

template <typename Word>
TWEENLY_INLINE Word covering(const SpanLanes& lanes, int c) {
#if TWEENLY_SSE2
    return covering_sse2<Word>(lanes.first_low, lanes.last_low, c);
#else
    return covering_plain<Word>(lanes.first, lanes.last, c);
#endif
}

// Columns from..to of a row take `pattern` in the lanes that cover them.
template <typename Word>
TWEENLY_INLINE void paint_ends(Word* words, int from, int to, const SpanLanes& lanes, Word pattern) {
    for (int c = from; c <= to; ++c) {
        const Word mask = covering<Word>(lanes, c);
        words[c] = static_cast<Word>((words[c] & ~mask) | (pattern & mask));
    }
}

#if TWEENLY_SSE2
// paint_ends for narrow words (grids up to 4 x 4), eight columns at a time: a block of
// columns takes `pattern` in the lanes that cover each of them. A block may reach past
// the end it paints, into the span (which takes the pattern there anyway) or past the
// span (which no lane covers; the row has room for it), so each end is one block,
// whatever its width up to eight columns.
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
        const __m128i columns =
            _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(c0)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        __m128i mask = _mm_setzero_si128();
        for (int k = 0; k < 4; ++k) {
            const __m128i outside =
                _mm_or_si128(_mm_cmpgt_epi16(first_[k], columns), _mm_cmpgt_epi16(columns, last_[k]));
            mask = _mm_or_si128(mask,
                                _mm_andnot_si128(outside, _mm_set1_epi16(static_cast<int16_t>(0xF << (LANE_BITS * k)))));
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

// ---- [painting spans] -----------------------------------------------------------------

// Where a pair's lanes begin and end: every lane covers max_first..min_last when
// max_first <= min_last (an empty lane has first NO_SPAN); min_first..max_last holds
// all they cover. min_first is NO_SPAN when no lane covers anything.
struct SpanBounds {
    int min_first, max_first, min_last, max_last;
};

TWEENLY_INLINE SpanBounds span_bounds_plain(const LaneSpans& spans, int lanes) {
    SpanBounds b{NO_SPAN, 0, IMAGE_WIDTH, 0};
    for (int k = 0; k < lanes; ++k) {
        b.min_first = std::min<int>(b.min_first, spans.first[k]);
        b.max_first = std::max<int>(b.max_first, spans.first[k]);
        b.min_last = std::min<int>(b.min_last, spans.last[k]);
        b.max_last = std::max<int>(b.max_last, spans.last[k]);
    }
    return b;
}

#if TWEENLY_SSE41
// span_bounds of eight lanes. Columns and NO_SPAN are all below 2^15: unsigned minima
// and maxima of 16 bits.
TWEENLY_INLINE SpanBounds span_bounds_sse41(const SpanLanes& lanes) {
    const __m128i ones = _mm_set1_epi16(-1);
    auto minimum = [](__m128i v) { return _mm_extract_epi16(_mm_minpos_epu16(v), 0); };
    auto maximum = [&](__m128i v) { return 0xFFFF ^ _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(v, ones)), 0); };
    return {minimum(lanes.first_low), maximum(lanes.first_low), minimum(lanes.last_low), maximum(lanes.last_low)};
}
#endif

// Row `row` holds paint from `b`'s columns on: what add_grid_row adds up.
TWEENLY_INLINE void widen_painted(RenderWorkspace& ws, int row, const SpanBounds& b) {
    if (b.min_first < ws.painted_first[row]) ws.painted_first[row] = static_cast<int16_t>(b.min_first);
    if (b.max_last > ws.painted_last[row]) ws.painted_last[row] = static_cast<int16_t>(b.max_last);
}

// The columns of a pair's spans take `pattern`: the ones every lane covers at once,
// the few at the ends where lanes differ column by column.
template <typename Word>
TWEENLY_INLINE void paint_columns_plain(Word* words, const SpanBounds& b, const SpanLanes& lanes, Word pattern) {
    if (b.max_first <= b.min_last) {
        fill_words(words + b.max_first, b.min_last - b.max_first + 1, pattern);
        if (b.min_first < b.max_first) paint_ends(words, b.min_first, b.max_first - 1, lanes, pattern);
        if (b.min_last < b.max_last) paint_ends(words, b.min_last + 1, b.max_last, lanes, pattern);
    } else {
        paint_ends(words, b.min_first, b.max_last, lanes, pattern);
    }
}

#if TWEENLY_SSE2
// paint_columns for narrow words, the ends eight columns a block.
TWEENLY_INLINE void paint_columns_narrow_sse2(uint16_t* words, const SpanBounds& b, const SpanLanes& lanes,
                                      uint16_t pattern) {
    const NarrowEnds ends(lanes, pattern);
    if (b.max_first <= b.min_last) {
        fill_words(words + b.max_first, b.min_last - b.max_first + 1, pattern);
        ends.columns(words, b.min_first, b.max_first - 1);
        ends.columns(words, b.min_last + 1, b.max_last);
    } else {
        ends.columns(words, b.min_first, b.max_last);
    }
}
#endif

// Paints one pair's spans in every lane of row `row` (words of 16 or 32 bits). A
// group's spans repeat its last lane (or are empty) from its last lane on: the first
// eight lanes say it all.
template <typename Word>
TWEENLY_INLINE void paint_spans(RenderWorkspace& ws, int row, const LaneSpans& spans,
                                                       Word pattern) {
    const SpanLanes lanes(spans);
#if TWEENLY_SSE41
    const SpanBounds b = span_bounds_sse41(lanes);
#else
    const SpanBounds b = span_bounds_plain(spans, MAX_GROUP_LANES);
#endif
    if (b.min_first == NO_SPAN) return;  // no lane fills anything
    widen_painted(ws, row, b);
    Word* words = lane_row<Word>(ws, row);
#if TWEENLY_SSE2
    if constexpr (sizeof(Word) == 2) {
        paint_columns_narrow_sse2(words, b, lanes, pattern);
        return;
    }
#endif
    paint_columns_plain(words, b, lanes, pattern);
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

// paint_spans for a wide group: the same, with lanes 8..11 in the high words.
template <>
inline void paint_spans<WideWord>(RenderWorkspace& ws, int row, const LaneSpans& spans, WideWord pattern) {
    const SpanBounds b = span_bounds_plain(spans, MAX_WIDE_LANES);  // the lanes past the group repeat its last
    if (b.min_first == NO_SPAN) return;  // no lane fills anything
    widen_painted(ws, row, b);
    uint32_t* low = lane_row<uint32_t>(ws, row);
    uint16_t* high = high_lane_row(ws, row);
    const SpanLanes low_lanes(spans), high_lanes(spans, MAX_GROUP_LANES);
    if (b.max_first <= b.min_last) {  // every lane covers max_first..min_last
        fill_words(low + b.max_first, b.min_last - b.max_first + 1, pattern.low);
        fill_words(high + b.max_first, b.min_last - b.max_first + 1, pattern.high);
        if (b.min_first < b.max_first)
            paint_wide_ends(low, high, b.min_first, b.max_first - 1, low_lanes, high_lanes, pattern);
        if (b.min_last < b.max_last) paint_wide_ends(low, high, b.min_last + 1, b.max_last, low_lanes, high_lanes, pattern);
    } else {
        paint_wide_ends(low, high, b.min_first, b.max_last, low_lanes, high_lanes, pattern);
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
    paint_spans(ws, row, spans, pattern);
}

// ---- [painting objects] ---------------------------------------------------------------

// The rows of an object that paint_objects scans: first..last, and of those only the
// marked ones when `marks` is not null.
struct RowsToScan {
    RowRange rows;
    const uint8_t* marks;
};

// Where a grid row's spans come from, object by object, and which rows it paints: a
// SpanSource has
//   bool paints(int row)                       the row is painted (every span is still seen)
//   RowsToScan begin_object(int i, points, n, take_span)
//                                              spans of object i it has already, through
//                                              take_span(row, spans); the rows left to scan
//   void seen(int row, const LaneSpans&)       each span of the object, painted or not
//   void lanes_apart()                         the object's lanes did not go together: it
//                                              is painted lane by lane, seen() no more
//   void end_object(int i)
// EveryRow paints every row from scans alone.
struct EveryRow {
    static bool paints(int) { return true; }
    template <typename TakeSpan>
    static RowsToScan begin_object(int, const Point2f*, int, TakeSpan&&) {
        return {{0, IMAGE_HEIGHT - 1}, nullptr};
    }
    static void seen(int, const LaneSpans&) {}
    static void lanes_apart() {}
    static void end_object(int) {}
};

// An object whose lanes cannot go together, each lane on its own: its copy shifted
// and scanned alone, painted in the rows that `source` paints (painting again what the
// lanes filled changes nothing).
template <typename Word, typename Source>
void paint_lanes_apart(RenderWorkspace& ws, const Point2f* points, int n, const GridRow& g, Word pattern,
                       const Source& source) {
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
            if (source.paints(row)) paint_lane(ws, row, k, first, last, pattern);
        });
    }
}

// The kernel: every object of the grid row, at ws.positions, painted in drawing order
// (a later object covers an earlier one) into the rows of lane words that `source`
// paints, from the spans the source has and scans of the rest.
template <typename Word, typename Source>
void paint_objects(RenderWorkspace& ws, const Scene& scene, const GridRow& g, Source& source) {
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        const int n = record.vertex_count < MAX_VERTICES ? record.vertex_count : MAX_VERTICES;
        const Point2f* points = ws.positions[i];
        const Word pattern = object_pattern<Word>(i);
        auto take_span = [&](int row, const LaneSpans& spans) {
            if (source.paints(row)) paint_spans(ws, row, spans, pattern);
            source.seen(row, spans);
        };
        const RowsToScan scan = source.begin_object(i, points, n, take_span);
        if (scan.rows.first <= scan.rows.last &&
            !scan_polygon_lanes(ws.lanes, points, n, g.dy, g.dx, g.lanes, scan.rows.first, scan.rows.last,
                                [&](int row, const LaneSpans& spans) {
                                    if (!scan.marks || scan.marks[row]) take_span(row, spans);
                                })) {
            source.lanes_apart();
            paint_lanes_apart(ws, points, n, g, pattern, source);
        }
        source.end_object(i);
    }
}

}  // namespace object_rows

// ---- object_rows.cpp ------------------------------------------------------------------

// Painting one grid row alone: paint_objects from scans of every row.
template <typename Word>
void paint_grid_row(RenderWorkspace& ws, const Scene& scene, const GridRow& g);  // for uint16_t, uint32_t, WideWord
// The rows of lane words of type Word, written once before their first use.
template <typename Word>
void prepare_lane_rows(RenderWorkspace& ws);
// The weighted colours of a row's lanes (weight[k] for lane k < lanes), a pair of
// lanes at a time, for `pairs` pairs of its words: what add_grid_row adds.
template <typename Weight>
void fill_pair_colours(RenderWorkspace& ws, const Scene& scene, const Weight weight[], int lanes, int pairs);  // int, int64_t
