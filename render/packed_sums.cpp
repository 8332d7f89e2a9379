// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's sums. Each antialiasing row, once painted, is added up here: wherever
// a column's samples differ from the last column's, the row's weighted colour
// changes, and the difference goes into the row's packed sums at that column. A
// running sum along a row then gives every pixel's total of weight x colour, which
// resolve divides by the total weight.
//
// Index
//   [packed words]   three channels in 21-bit fields of one 64-bit word; two levels
//                    take the panel's largest settings, then a spill into 64-bit totals
//   [adding a row]   add_grid_row: the changes along each painted row, once or twice
//   [resolve]        running sums / total weight, the sums cleared for the next frame
//
// All sums are whole numbers, so passes may be added in any order.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "render/render_workspace.h"
#include "render/simd.h"
#include "render/sum_divider.h"

// ---- [packed words] -----------------------------------------------------------------

// Three colour channels in one word, 21 bits each. Packed words add up field by
// field as long as no field passes 2^21 - 1: differences may wrap around below zero,
// but every running sum along a row is a true packed total again.
constexpr int FIELD_BITS = 21;
constexpr uint64_t FIELD_MASK = (uint64_t{1} << FIELD_BITS) - 1;
constexpr int64_t PACKED_WEIGHT_LIMIT = static_cast<int64_t>(FIELD_MASK) / 255;
static_assert(FIELD_BITS == PackedSumDivider::SUM_BITS, "the divider takes one field");

uint64_t packed(int64_t red, int64_t green, int64_t blue) {
    return static_cast<uint64_t>(red) | static_cast<uint64_t>(green) << FIELD_BITS |
           static_cast<uint64_t>(blue) << (2 * FIELD_BITS);
}

static int64_t field(uint64_t word, int channel) {
    return static_cast<int64_t>((word >> (channel * FIELD_BITS)) & FIELD_MASK);
}

// Moves both levels of packed sums into the wide totals.
static void spill_packed_sums(RenderWorkspace& ws) {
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
    if (ws.level_weight[ws.packed_level] + weight <= PACKED_WEIGHT_LIMIT) {
        ws.level_weight[ws.packed_level] += weight;
        return;
    }
    if (ws.packed_level == 0) {
        ws.packed_level = 1;  // empty: it starts zero-filled and is emptied as it is resolved
    } else {
        spill_packed_sums(ws);
        ws.level_weight[0] = 0;
        ws.packed_level = 0;
    }
    ws.level_weight[ws.packed_level] = weight;
}

// Adding a painted row: wherever a column's word differs from the last column's, the
// row's weighted colour changes by the difference. In three steps, row by row:
//
//   find_changed_blocks  the blocks of columns (a vector's width) with a change
//   (keeping)            kept_subframes.cpp notes the sums of those blocks before the
//                        change, when the sub-frame is to be kept
//   add_changed_blocks   each listed block added column by column, changed or not (a
//                        column that did not change adds 0), once, or twice: into the
//                        row below as well (the grid row's twin, grid_row_twins.cpp)
//
// A wide group (Word WideWord) has its lanes 0..7 in the 32-bit words and 8..11 in the
// high words beside them: a column changes where either does.
namespace {

template <typename Word>
constexpr bool IS_WIDE = std::is_same_v<Word, WideWord>;
// The words of lanes 0..7.
template <typename Word>
using LowWord = std::conditional_t<IS_WIDE<Word>, uint32_t, Word>;
// Columns compared at once. Blocks start on multiples of it, the same for every grid
// row.
template <typename Word>
constexpr int BLOCK_COLUMNS = 16 / sizeof(LowWord<Word>);
static_assert(BLOCK_COLUMNS<uint16_t> <= SUM_ROW_PADDING, "a block past the last column stays in the row");
static_assert(BLOCK_COLUMNS<uint32_t> % KEPT_RUN == 0, "a block is whole runs of kept columns");

// The blocks holding columns lo..hi + 1 (the column after the last painted one goes
// back to nothing) that have a change, listed by first column in `changed`; answers
// how many. Each block is written into the list and the list grows by one where it has
// a change, so that which blocks have one decides no branch.
template <typename Word>
int find_changed_blocks_plain(RenderWorkspace& ws, int row, int lo, int hi, int16_t changed[]) {
    constexpr int PER_BLOCK = BLOCK_COLUMNS<Word>;
    const LowWord<Word>* words = lane_row<LowWord<Word>>(ws, row);
    const uint16_t* high = IS_WIDE<Word> ? high_lane_row(ws, row) : nullptr;
    int count = 0;
    for (int c0 = lo - lo % PER_BLOCK; c0 <= hi + 1; c0 += PER_BLOCK) {
        bool changes = false;
        for (int t = 0; t < PER_BLOCK; ++t)
            changes = changes || words[c0 + t] != words[c0 + t - 1] ||
                      (IS_WIDE<Word> && high[c0 + t] != high[c0 + t - 1]);
        changed[count] = static_cast<int16_t>(c0);
        count += changes;
    }
    return count;
}

#if TWEENLY_SSE41
// find_changed_blocks a vector of words against the same shifted by one column.
template <typename Word>
int find_changed_blocks_sse41(RenderWorkspace& ws, int row, int lo, int hi, int16_t changed[]) {
    constexpr int PER_BLOCK = BLOCK_COLUMNS<Word>;
    const LowWord<Word>* words = lane_row<LowWord<Word>>(ws, row);
    const uint16_t* high = IS_WIDE<Word> ? high_lane_row(ws, row) : nullptr;
    int count = 0;
    for (int c0 = lo - lo % PER_BLOCK; c0 <= hi + 1; c0 += PER_BLOCK) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + c0));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + c0 - 1));
        const __m128i same = sizeof(LowWord<Word>) == 2 ? _mm_cmpeq_epi16(here, left) : _mm_cmpeq_epi32(here, left);
        bool changes = _mm_movemask_epi8(same) != 0xFFFF;
        if constexpr (IS_WIDE<Word>) {
            const __m128i high_same = _mm_cmpeq_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + c0)),
                                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + c0 - 1)));
            changes = changes || (_mm_movemask_epi8(high_same) & 0xFF) != 0xFF;
        }
        changed[count] = static_cast<int16_t>(c0);
        count += changes;
    }
    return count;
}
#endif

template <typename Word>
TWEENLY_INLINE int find_changed_blocks(RenderWorkspace& ws, int row, int lo, int hi, int16_t changed[]) {
#if TWEENLY_SSE41
    return find_changed_blocks_sse41<Word>(ws, row, lo, hi, changed);
#else
    return find_changed_blocks_plain<Word>(ws, row, lo, hi, changed);
#endif
}

// The weighted colour of column c's word: the pair_colour of each byte (two lanes).
template <typename Word>
TWEENLY_INLINE uint64_t column_colour(const RenderWorkspace& ws, const LowWord<Word>* words, const uint16_t* high,
                                      int c) {
    const uint64_t word = words[c];
    uint64_t value = 0;
    for (int j = 0; j < WORD_PAIRS<LowWord<Word>>; ++j) value += ws.pair_colour[j][word >> (8 * j) & 0xFF];
    if constexpr (IS_WIDE<Word>) {
        constexpr int J = WORD_PAIRS<LowWord<Word>>;
        value += ws.pair_colour[J][high[c] & 0xFF] + ws.pair_colour[J + 1][high[c] >> 8];
    }
    return value;
}

// The listed blocks of the row, column by column: add(column, change of the weighted
// colour from the column before).
template <typename Word, typename Add>
TWEENLY_INLINE void add_changed_blocks(RenderWorkspace& ws, int row, const int16_t changed[], int count, Add&& add) {
    const LowWord<Word>* words = lane_row<LowWord<Word>>(ws, row);
    const uint16_t* high = IS_WIDE<Word> ? high_lane_row(ws, row) : nullptr;
    uint64_t before = 0;  // left of the painted columns nothing is painted
    for (int b = 0; b < count; ++b) {
        const int c0 = changed[b];
        for (int t = 0; t < BLOCK_COLUMNS<Word>; ++t) {
            const uint64_t value = column_colour<Word>(ws, words, high, c0 + t);
            add(c0 + t, value - before);
            before = value;
        }
    }
}

// The painted row emptied for the next grid row: its words back to nothing.
template <typename Word>
void clear_painted_row(RenderWorkspace& ws, int row, int lo, int hi) {
    LowWord<Word>* words = lane_row<LowWord<Word>>(ws, row);
    std::fill(words + lo, words + hi + 1, LowWord<Word>{0});
    if constexpr (IS_WIDE<Word>) {
        uint16_t* high = high_lane_row(ws, row);
        std::fill(high + lo, high + hi + 1, uint16_t{0});
    }
    ws.painted_first[row] = IMAGE_WIDTH;
    ws.painted_last[row] = -1;
}

// Every painted row of the grid row into the sums, and cleared. Twice: the changes
// are times `factor`, and go times `below_factor` into the row below as well, where
// `painted_below` does not name it.
template <typename Word, bool Twice>
void add_painted_rows(RenderWorkspace& ws, bool keeping, uint64_t factor, uint64_t below_factor,
                      const uint8_t* painted_below) {
    auto& level = ws.packed_sums[ws.packed_level];
    bool* used = ws.packed_used[ws.packed_level];
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        const int lo = ws.painted_first[row], hi = ws.painted_last[row];
        if (hi < lo) continue;
        int16_t changed[IMAGE_WIDTH / BLOCK_COLUMNS<Word> + 2];
        const int count = find_changed_blocks<Word>(ws, row, lo, hi, changed);
        uint64_t* sums = level[row];
        uint64_t* below = Twice && row + 1 < IMAGE_HEIGHT && !painted_below[row + 1] ? level[row + 1] : nullptr;
        if (keeping) {
            note_sums_before_change(ws, row, changed, count, BLOCK_COLUMNS<Word>);
            if (below) note_sums_before_change(ws, row + 1, changed, count, BLOCK_COLUMNS<Word>);
        }
        if (!Twice)
            add_changed_blocks<Word>(ws, row, changed, count, [&](int c, uint64_t change) { sums[c] += change; });
        else if (!below)
            add_changed_blocks<Word>(ws, row, changed, count, [&](int c, uint64_t change) { sums[c] += change * factor; });
        else
            add_changed_blocks<Word>(ws, row, changed, count, [&](int c, uint64_t change) {
                sums[c] += change * factor;
                below[c] += change * below_factor;
            });
        clear_painted_row<Word>(ws, row, lo, hi);
        used[row] = true;
        if (below) used[row + 1] = true;
    }
}

}  // namespace

template <typename Word>
void add_grid_row(RenderWorkspace& ws, bool keeping) {
    add_painted_rows<Word, false>(ws, keeping, 1, 0, nullptr);
}
template <typename Word>
void add_grid_row_twice(RenderWorkspace& ws, bool keeping, uint64_t factor, uint64_t below_factor,
                        const uint8_t* painted_below) {
    add_painted_rows<Word, true>(ws, keeping, factor, below_factor, painted_below);
}
template void add_grid_row<uint16_t>(RenderWorkspace& ws, bool keeping);
template void add_grid_row<uint32_t>(RenderWorkspace& ws, bool keeping);
template void add_grid_row<WideWord>(RenderWorkspace& ws, bool keeping);
template void add_grid_row_twice<uint16_t>(RenderWorkspace&, bool, uint64_t, uint64_t, const uint8_t*);
template void add_grid_row_twice<uint32_t>(RenderWorkspace&, bool, uint64_t, uint64_t, const uint8_t*);
template void add_grid_row_twice<WideWord>(RenderWorkspace&, bool, uint64_t, uint64_t, const uint8_t*);

// ---- [parts of a frame] -------------------------------------------------------------

// The sums of two workspaces that rendered different passes of one frame add up word
// by word: each running sum is a true packed total, and so is their sum as long as
// the two weights together fit a level. A level of `part` goes into the first level
// of `into` with room for it, or into the wide totals once neither has room.
void add_part_sums(RenderWorkspace& into, RenderWorkspace& part) {
    for (int level = 0; level < 2; ++level) {
        const int64_t weight = part.level_weight[level];
        if (weight == 0) continue;
        int target = into.level_weight[0] + weight <= PACKED_WEIGHT_LIMIT ? 0
                     : into.level_weight[1] + weight <= PACKED_WEIGHT_LIMIT ? 1 : -1;
        if (target == -1) {
            spill_packed_sums(into);
            into.level_weight[0] = into.level_weight[1] = 0;
            target = 0;
        }
        into.level_weight[target] += weight;
        for (int row = 0; row < IMAGE_HEIGHT; ++row) {
            if (!part.packed_used[level][row]) continue;
            uint64_t* to = into.packed_sums[target][row];
            uint64_t* from = part.packed_sums[level][row];
            // Changes are few along a row (span ends): runs of four columns without
            // one are passed over, and stay zero in both.
            static_assert(IMAGE_WIDTH % 4 == 0, "columns go in fours");
            for (int c0 = 0; c0 < IMAGE_WIDTH; c0 += 4) {
                if ((from[c0] | from[c0 + 1] | from[c0 + 2] | from[c0 + 3]) == 0) continue;
                for (int c = c0; c < c0 + 4; ++c) {
                    to[c] += from[c];
                    from[c] = 0;
                }
            }
            to[IMAGE_WIDTH] += from[IMAGE_WIDTH];
            from[IMAGE_WIDTH] = 0;
            into.packed_used[target][row] = true;
            part.packed_used[level][row] = false;
        }
    }
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (!part.totals_used[row]) continue;
        for (int c = 0; c < IMAGE_WIDTH; ++c)
            for (int channel = 0; channel < 3; ++channel)
                into.totals[row][c][channel] =
                    (into.totals_used[row] ? into.totals[row][c][channel] : 0) + part.totals[row][c][channel];
        into.totals_used[row] = true;
        part.totals_used[row] = false;
    }
    part.packed_level = 0;
    part.level_weight[0] = part.level_weight[1] = 0;
}

// ---- [resolve] ----------------------------------------------------------------------

// One row of first-level sums (plus a second workspace's, `more`, when not null):
// the running sums divided, column by column; the sums are cleared on the way. Every
// column is divided, changed or not, so that where the changes fall decides no branch.
[[maybe_unused]] static void resolve_row_plain(uint64_t* differences, uint64_t* more, uint32_t* out, const PackedSumDivider& divide) {
    uint64_t running = 0;
    for (int c = 0; c < IMAGE_WIDTH; ++c) {
        running += differences[c] + (more ? more[c] : 0);
        differences[c] = 0;
        if (more) more[c] = 0;
        out[c] = pack_pixel(divide(running & FIELD_MASK), divide(running >> FIELD_BITS & FIELD_MASK),
                            divide(running >> (2 * FIELD_BITS)));
    }
}

#if TWEENLY_SSE41
// The pixels of two running sums (in the low half of each 64-bit lane): each channel
// times the divider's multiplier, shifted, held to 255, as PackedSumDivider does.
static __m128i divide_pair(__m128i sums, const PackedSumDivider& divide) {
    const __m128i mask = _mm_set1_epi64x(static_cast<long long>(FIELD_MASK));
    const __m128i multiplier = _mm_set1_epi64x(static_cast<long long>(divide.multiplier()));
    const __m128i shift = _mm_cvtsi32_si128(divide.shift());
    const __m128i most = _mm_set1_epi64x(255);
    auto channel = [&](__m128i field) {
        const __m128i q = _mm_srl_epi64(_mm_mul_epu32(field, multiplier), shift);  // below 2^23
        return _mm_min_epi32(q, most);  // the high halves are 0
    };
    const __m128i red = channel(_mm_and_si128(sums, mask));
    const __m128i green = channel(_mm_and_si128(_mm_srli_epi64(sums, FIELD_BITS), mask));
    const __m128i blue = channel(_mm_srli_epi64(sums, 2 * FIELD_BITS));
    return _mm_or_si128(red, _mm_or_si128(_mm_slli_epi64(green, 8), _mm_slli_epi64(blue, 16)));
}

// resolve_row four columns at a time: a run of four without a change (most of them)
// repeats the last pixel; one with a change has its four running sums made at once,
// each channel divided by a multiply and a shift, two columns a vector.
static void resolve_row_sse41(uint64_t* differences, uint64_t* more, uint32_t* out, const PackedSumDivider& divide) {
    uint64_t running = 0;
    uint32_t pixel = pack_pixel(0, 0, 0);
    static_assert(IMAGE_WIDTH % 4 == 0, "columns go in fours");
    for (int c0 = 0; c0 < IMAGE_WIDTH; c0 += 4) {
        __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0 + 2)));
        if (more)
            any = _mm_or_si128(any, _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0 + 2))));
        if (_mm_testz_si128(any, any)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c0), _mm_set1_epi32(static_cast<int>(pixel)));
            continue;
        }
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0 + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(differences + c0), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(differences + c0 + 2), _mm_setzero_si128());
        if (more) {
            low = _mm_add_epi64(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0)));
            high = _mm_add_epi64(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0 + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(more + c0), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(more + c0 + 2), _mm_setzero_si128());
        }
        low = _mm_add_epi64(low, _mm_slli_si128(low, 8));  // d0, d0 + d1
        high = _mm_add_epi64(high, _mm_slli_si128(high, 8));
        const __m128i before = _mm_set1_epi64x(static_cast<long long>(running));
        low = _mm_add_epi64(low, before);
        high = _mm_add_epi64(high, _mm_unpackhi_epi64(low, low));
        running = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
        const __m128i pixels = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(divide_pair(low, divide)),
                                                               _mm_castsi128_ps(divide_pair(high, divide)),
                                                               _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c0), pixels);
        pixel = static_cast<uint32_t>(_mm_extract_epi32(pixels, 3));
    }
}
#endif

static void resolve_row(uint64_t* differences, uint64_t* more, uint32_t* out, const PackedSumDivider& divide) {
#if TWEENLY_SSE41
    resolve_row_sse41(differences, more, out, divide);
#else
    resolve_row_plain(differences, more, out, divide);
#endif
}

// pixel = (sum / divisor) per channel, row by row along the running sums; the sums
// are cleared on the way for the next frame.
void resolve(RenderWorkspace& ws, FrameImage& image, uint64_t divisor) {
    const SumDivider divider(divisor);
    const PackedSumDivider packed_divider(divisor);
    auto divide = [&](int64_t sum) { return divider(static_cast<uint64_t>(sum)); };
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
            resolve_row(differences, nullptr, out, packed_divider);
        } else {
            std::fill(out, out + IMAGE_WIDTH, pack_pixel(0, 0, 0));
        }
        differences[IMAGE_WIDTH] = 0;
        ws.packed_used[0][row] = false;
        ws.packed_used[1][row] = false;
        ws.totals_used[row] = false;
    }
    ws.packed_level = 0;
    ws.level_weight[0] = ws.level_weight[1] = 0;
}

// The sums of `ws` and `part` together, divided: as add_part_sums and then resolve,
// but where both hold only first-level sums that fit one level together (the panel's
// usual settings), the two rows are run along at once and nothing is added first.
void resolve_parts(RenderWorkspace& ws, RenderWorkspace& part, FrameImage& image, uint64_t divisor) {
    bool together = ws.level_weight[1] == 0 && part.level_weight[1] == 0 &&
                    ws.level_weight[0] + part.level_weight[0] <= PACKED_WEIGHT_LIMIT;
    for (int row = 0; together && row < IMAGE_HEIGHT; ++row)
        together = !ws.totals_used[row] && !part.totals_used[row] && !ws.packed_used[1][row] && !part.packed_used[1][row];
    if (!together) {
        add_part_sums(ws, part);
        resolve(ws, image, divisor);
        return;
    }
    const PackedSumDivider divider(divisor);
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        uint32_t* out = image.pixels + row * IMAGE_WIDTH;
        uint64_t* mine = ws.packed_sums[0][row];
        uint64_t* theirs = part.packed_sums[0][row];
        const bool mine_used = ws.packed_used[0][row], theirs_used = part.packed_used[0][row];
        if (mine_used && theirs_used)
            resolve_row(mine, theirs, out, divider);
        else if (mine_used || theirs_used)
            resolve_row(mine_used ? mine : theirs, nullptr, out, divider);
        else
            std::fill(out, out + IMAGE_WIDTH, pack_pixel(0, 0, 0));
        for (RenderWorkspace* w : {&ws, &part}) {
            w->packed_sums[0][row][IMAGE_WIDTH] = 0;
            w->packed_used[0][row] = false;
        }
    }
    for (RenderWorkspace* w : {&ws, &part}) {
        w->packed_level = 0;
        w->level_weight[0] = w->level_weight[1] = 0;
    }
}
