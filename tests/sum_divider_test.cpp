// SPDX-License-Identifier: GPL-3.0-or-later
// The final division of the frame renderer against integer division.
#include "render/sum_divider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "render/renderer.h"

namespace {

uint32_t exact(uint64_t sum, uint64_t divisor) {
    const uint64_t q = sum / divisor;
    return static_cast<uint32_t>(q > 255 ? 255 : q);
}

// Compares the divider with integer division at every multiple of the divisor up to
// 255 times it and at the sums one below and one above (the sums a
// frame can reach): where a quotient changes, and
// where a rounding error would show. Answers the number of sums that differ.
int check_multiples(uint64_t divisor) {
    const SumDivider divide(divisor);
    int wrong = 0;
    for (uint64_t q = 0; q <= 255; ++q) {
        for (uint64_t sum : {q * divisor - 1, q * divisor, q * divisor + 1}) {
            if (sum > 255 * divisor) continue;  // 0 - 1 wraps; no pass adds more than 255 per weight
            if (divide(sum) != exact(sum, divisor)) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "divisor " << divisor << ", sum " << sum << ": " << divide(sum) << " instead of "
                                  << exact(sum, divisor);
            }
        }
    }
    return wrong;
}

// Every total weight of a frame: a grid's weight (sides 1..11, both filters) times the
// sub-frames counted, up to the panel's 25; batch mode allows any count, so a spread of
// larger ones follows, across the divider's switch to exact checks at 2^30.
std::set<uint64_t> renderer_divisors() {
    std::set<uint64_t> divisors;
    FilterWeightTable weights;
    for (int n = 1; n <= MAX_GRID_SIZE; ++n)
        for (int filter : {BARTLETT_FILTER, 1}) {
            const uint64_t grid = static_cast<uint64_t>(build_filter_weights(weights, n, filter));
            for (uint64_t subframes = 1; subframes <= 25; ++subframes) divisors.insert(grid * subframes);
            for (uint64_t subframes = 26; subframes < (uint64_t{1} << 32); subframes = subframes * 3 + 1) {
                divisors.insert(grid * subframes);
                divisors.insert(grid * (subframes + 1));
            }
        }
    for (uint64_t near : {uint64_t{1} << 30, uint64_t{1} << 31})
        for (uint64_t d = near - 3; d <= near + 3; ++d) divisors.insert(d);
    return divisors;
}

TEST(SumDivider, EqualsIntegerDivisionAtEveryMultipleOfEveryTotalWeight) {
    const std::set<uint64_t> divisors = renderer_divisors();
    ASSERT_TRUE(divisors.count(49));  // Box 7 x 7, one sub-frame
    int wrong = 0;
    for (uint64_t divisor : divisors) wrong += check_multiples(divisor);
    EXPECT_EQ(wrong, 0);
}

TEST(SumDivider, EqualsIntegerDivisionAtEverySumForSmallTotalWeights) {
    int wrong = 0;
    for (uint64_t divisor : renderer_divisors()) {
        if (divisor > 2000) break;  // the set is in order
        const SumDivider divide(divisor);
        for (uint64_t sum = 0; sum <= 255 * divisor; ++sum)
            if (divide(sum) != exact(sum, divisor) && ++wrong <= 5)
                ADD_FAILURE() << "divisor " << divisor << ", sum " << sum;
    }
    EXPECT_EQ(wrong, 0);
}

// The packed words' divider, for every sum a channel of one packed word can hold
// (below 2^21) with the small total weights, and at and around every multiple with
// all of them.
TEST(PackedSumDivider, EqualsIntegerDivisionForEverySumOfAPackedChannel) {
    constexpr uint64_t LIMIT = uint64_t{1} << PackedSumDivider::SUM_BITS;
    int wrong = 0;
    for (uint64_t divisor : renderer_divisors()) {
        const PackedSumDivider divide(divisor);
        auto check = [&](uint64_t sum) {
            if (sum < LIMIT && divide(sum) != exact(sum, divisor) && ++wrong <= 5)
                ADD_FAILURE() << "divisor " << divisor << ", sum " << sum << ": " << divide(sum);
        };
        if (divisor <= 2000) {
            for (uint64_t sum = 0; sum < LIMIT; sum += (sum < 255 * divisor + 2 ? 1 : 4099)) check(sum);
        } else {
            for (uint64_t q = 1; q <= 256 && q * divisor < LIMIT + divisor; ++q)
                for (uint64_t sum : {q * divisor - 1, q * divisor, q * divisor + 1}) check(sum);
            check(LIMIT - 1);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
