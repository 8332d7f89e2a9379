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
//   [adding a row]   add_grid_row: the changes along each painted row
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

// Adds the painted row into the sums and clears it: wherever a column's word differs
// from the last column's, the row's weighted colour changes by the difference. The row
// goes in blocks of columns at one vector's width: a block without a change is passed
// over, one with changes is added column by column, changed or not (a column that did
// not change adds 0), so that how many changes a block holds decides no branch. For a
// sub-frame that is to be kept (Keeping), each block's sums before its first change
// are noted too (kept_subframes.cpp keeps what the sub-frame added to them).
//
// Twice: the changes are times `factor`, and go times `below_factor` into the row
// below as well, where `painted_below` does not name it (the grid row one image row
// below, whose rows there are these one row down).
//
// A wide group (Word WideWord) has its lanes 0..7 in the 32-bit words and 8..11 in the
// high words beside them: a column changes where either does.
template <typename Word, bool Keeping, bool Twice>
static void add_grid_row_as(RenderWorkspace& ws, uint64_t factor, uint64_t below_factor,
                            const uint8_t* painted_below) {
    constexpr bool WIDE = std::is_same_v<Word, WideWord>;
    using LowWord = std::conditional_t<WIDE, uint32_t, Word>;  // the words of lanes 0..7
    constexpr int PER_BLOCK = 16 / sizeof(LowWord);  // columns compared at once
    static_assert(PER_BLOCK <= SUM_ROW_PADDING, "a block past the last column stays in the row");
    KeptSubframes& kept = ws.kept;
    // The block's first change in the sub-frame: note what its sums held before, to
    // take off again when the sub-frame is done. Columns are noted in runs of
    // KEPT_RUN, whatever the block's width: the groups of lanes of one grid row have
    // words of different widths.
    static_assert(PER_BLOCK % KEPT_RUN == 0, "a block is whole runs");
    auto note_block = [&](int row, int c0, const uint64_t* differences) {
        uint64_t* touched = ws.subframe_touched[row];
        for (int c = c0; c < c0 + PER_BLOCK; c += KEPT_RUN) {
            const uint64_t bit = uint64_t{1} << (c & 63);
            if (touched[c >> 6] & bit) continue;
            touched[c >> 6] |= bit;
            if (kept.entries + KEPT_RUN > KEPT_ENTRY_CAPACITY) {
                ws.keeping_failed = true;
            } else if (!ws.keeping_failed) {
                for (int t = 0; t < KEPT_RUN; ++t) {
                    kept.keys[kept.entries + t] = static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(c + t);
                    kept.values[kept.entries + t] = differences[c + t];
                }
                kept.entries += KEPT_RUN;
            }
        }
    };
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        const int lo = ws.painted_first[row], hi = ws.painted_last[row];
        if (hi < lo) continue;
        uint64_t* differences = ws.packed_sums[ws.packed_level][row];
        uint64_t* below = Twice && row + 1 < IMAGE_HEIGHT && !painted_below[row + 1]
                              ? ws.packed_sums[ws.packed_level][row + 1]
                              : nullptr;
        LowWord* words = lane_row<LowWord>(ws, row);
        uint16_t* high = WIDE ? high_lane_row(ws, row) : nullptr;
        uint64_t before = 0;  // left of lo nothing is painted
        // The blocks with a change, listed first: each block is written into the list
        // and the list grows by one where it has a change, so that which blocks have
        // one decides no branch. Blocks start on multiples of PER_BLOCK, the same for
        // every grid row.
        int16_t changed[IMAGE_WIDTH / PER_BLOCK + 2];
        int count = 0;
        for (int c0 = lo - lo % PER_BLOCK; c0 <= hi + 1; c0 += PER_BLOCK) {
#if TWEENLY_SSE41
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + c0));
            const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + c0 - 1));
            const __m128i same = sizeof(LowWord) == 2 ? _mm_cmpeq_epi16(here, left) : _mm_cmpeq_epi32(here, left);
            bool changes = _mm_movemask_epi8(same) != 0xFFFF;
            if constexpr (WIDE) {
                const __m128i high_same = _mm_cmpeq_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + c0)),
                                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + c0 - 1)));
                changes = changes || (_mm_movemask_epi8(high_same) & 0xFF) != 0xFF;
            }
#else
            bool changes = false;
            for (int t = 0; t < PER_BLOCK; ++t)
                changes = changes || words[c0 + t] != words[c0 + t - 1] || (WIDE && high[c0 + t] != high[c0 + t - 1]);
#endif
            changed[count] = static_cast<int16_t>(c0);
            count += changes;
        }
        auto colour = [&](int c) {
            const uint64_t word = words[c];
            uint64_t value = 0;
            for (int j = 0; j < WORD_PAIRS<LowWord>; ++j) value += ws.pair_colour[j][word >> (8 * j) & 0xFF];
            if constexpr (WIDE) {
                constexpr int J = WORD_PAIRS<LowWord>;
                value += ws.pair_colour[J][high[c] & 0xFF] + ws.pair_colour[J + 1][high[c] >> 8];
            }
            return value;
        };
        for (int b = 0; b < count; ++b) {
            const int c0 = changed[b];
            if (Keeping) note_block(row, c0, differences);
            if (!Twice) {
                for (int t = 0; t < PER_BLOCK; ++t) {
                    const uint64_t value = colour(c0 + t);
                    differences[c0 + t] += value - before;
                    before = value;
                }
            } else if (!below) {
                for (int t = 0; t < PER_BLOCK; ++t) {
                    const uint64_t value = colour(c0 + t);
                    differences[c0 + t] += (value - before) * factor;
                    before = value;
                }
            } else {
                if (Keeping) note_block(row + 1, c0, below);
                for (int t = 0; t < PER_BLOCK; ++t) {
                    const uint64_t value = colour(c0 + t);
                    differences[c0 + t] += (value - before) * factor;
                    below[c0 + t] += (value - before) * below_factor;
                    before = value;
                }
            }
        }
        std::fill(words + lo, words + hi + 1, LowWord{0});
        if constexpr (WIDE) std::fill(high + lo, high + hi + 1, uint16_t{0});
        ws.painted_first[row] = IMAGE_WIDTH;
        ws.painted_last[row] = -1;
        ws.packed_used[ws.packed_level][row] = true;
        if (Keeping) ws.subframe_row_touched[row] = true;
        if (below) {
            ws.packed_used[ws.packed_level][row + 1] = true;
            if (Keeping) ws.subframe_row_touched[row + 1] = true;
        }
    }
}

template <typename Word>
void add_grid_row(RenderWorkspace& ws, bool keeping) {
    if (keeping)
        add_grid_row_as<Word, true, false>(ws, 1, 0, nullptr);
    else
        add_grid_row_as<Word, false, false>(ws, 1, 0, nullptr);
}
template <typename Word>
void add_grid_row_twice(RenderWorkspace& ws, bool keeping, uint64_t factor, uint64_t below_factor,
                        const uint8_t* painted_below) {
    if (keeping)
        add_grid_row_as<Word, true, true>(ws, factor, below_factor, painted_below);
    else
        add_grid_row_as<Word, false, true>(ws, factor, below_factor, painted_below);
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
#endif

// One row of first-level sums (plus a second workspace's, `more`, when not null):
// the running sums divided, column by column; the sums are cleared on the way.
static void resolve_row(uint64_t* differences, uint64_t* more, uint32_t* out, const PackedSumDivider& divide) {
    uint64_t running = 0;
    uint32_t pixel = pack_pixel(0, 0, 0);
    static_assert(IMAGE_WIDTH % 4 == 0, "columns go in fours");
    for (int c0 = 0; c0 < IMAGE_WIDTH; c0 += 4) {
#if TWEENLY_SSE41
        // Most runs of four columns hold no change: the pixel goes on.
        __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(differences + c0 + 2)));
        if (more)
            any = _mm_or_si128(any, _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(more + c0 + 2))));
        if (_mm_testz_si128(any, any)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c0), _mm_set1_epi32(static_cast<int>(pixel)));
            continue;
        }
#endif
#if TWEENLY_SSE41
        // A run with a change: its four running sums at once, each channel divided
        // by a multiply and a shift, two columns a vector.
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
#else
        // A run with a change: each of its columns divided, changed or not, so that
        // where the changes fall decides no branch.
        for (int c = c0; c < c0 + 4; ++c) {
            running += differences[c] + (more ? more[c] : 0);
            differences[c] = 0;
            if (more) more[c] = 0;
            pixel = pack_pixel(divide(running & FIELD_MASK), divide(running >> FIELD_BITS & FIELD_MASK),
                               divide(running >> (2 * FIELD_BITS)));
            out[c] = pixel;
        }
#endif
    }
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
