// SPDX-License-Identifier: GPL-3.0-or-later
// The final division of the frame renderer: a pixel's channel is the whole part of
// sum / divisor, held to 255, where the sum is weight x colour added over every
// pass and the divisor the total weight.
#pragma once

#include <cstdint>

class SumDivider {
public:
    explicit SumDivider(uint64_t divisor)
        : divisor_(divisor), reciprocal_(1.0 / static_cast<double>(divisor)), nudge_(divisor <= (uint64_t{1} << 30)) {}

    // A sum is at most 255 x divisor (colours are held to 0..255). For divisors up to
    // 2^30, sum x reciprocal is within 2^-44 of the true quotient, whose fraction is
    // 0 or at least 1 / divisor (> 2^-31) away from the next whole number: nudged up
    // by 2^-40, its whole part is the quotient. Larger divisors are checked exactly.
    uint32_t operator()(uint64_t sum) const {
        uint64_t q;
        if (nudge_) {
            q = static_cast<uint64_t>(static_cast<double>(sum) * reciprocal_ + 0x1p-40);
        } else {
            q = static_cast<uint64_t>(static_cast<double>(sum) * reciprocal_);
            while (q * divisor_ > sum) --q;
            while ((q + 1) * divisor_ <= sum) ++q;
        }
        return static_cast<uint32_t>(q > 255 ? 255 : q);
    }

private:
    uint64_t divisor_;
    double reciprocal_;
    bool nudge_;
};

// The same division for the sums of one packed word: each channel's sum is below
// 2^21 there. With l = ceil(log2 divisor) and s = 21 + l, multiplying by
// ceil(2^s / divisor) and dropping s bits gives the whole quotient of every such sum:
// the multiplier exceeds 2^s / divisor by less than 1, so a sum n is overstated by
// less than n / 2^s < 2^-l <= 1 / divisor, too little to reach the next whole number.
// The products stay below 2^44.
class PackedSumDivider {
public:
    static constexpr int SUM_BITS = 21;
    explicit PackedSumDivider(uint64_t divisor) {
        if (divisor >= (uint64_t{1} << SUM_BITS)) return;  // every quotient is 0
        int l = 0;
        while ((uint64_t{1} << l) < divisor) ++l;
        shift_ = SUM_BITS + l;
        multiplier_ = ((uint64_t{1} << shift_) + divisor - 1) / divisor;
    }
    uint32_t operator()(uint64_t sum) const {
        const uint64_t q = (sum * multiplier_) >> shift_;
        return static_cast<uint32_t>(q > 255 ? 255 : q);
    }
    uint64_t multiplier() const { return multiplier_; }  // below 2^23
    int shift() const { return shift_; }

private:
    uint64_t multiplier_ = 0;
    int shift_ = 0;
};
