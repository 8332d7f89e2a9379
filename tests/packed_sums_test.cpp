// SPDX-License-Identifier: GPL-3.0-or-later
// Adding painted grid rows up (render/packed_sums.cpp) against the plain form: every
// column's total, per channel, is the sum over lanes of the lane's weight times the
// colour of the object its nibble names, whatever the order of the rows, the level
// the sums are in, or their spill into wide totals; resolving divides each total by
// the divisor, whole part, held to 255.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <type_traits>
#include <vector>

#include "tests/lane_words.h"
#include "tests/test_scenes.h"

namespace {

using namespace lane_words;


// Distinct colours in each channel, one of them at the top of the range.
class PackedSums : public SceneTest {
protected:
    void SetUp() override {
        const int colours[][3] = {{200, 100, 50}, {255, 0, 128}, {7, 255, 31}, {90, 91, 255}, {1, 2, 3}};
        for (const auto& c : colours) add_object(scene, make_object({{1, rectangle(0, 0, 1, 1)}}, c[0], c[1], c[2]));
        ws = fresh_workspace();
    }

    // One grid row of random words added up; answers what the plain form adds.
    template <typename Word>
    Totals add_random_grid_row(std::mt19937& rng, int lanes, int64_t max_weight) {
        prepare_lane_rows<Word>(*ws);
        int64_t weight[MAX_LANES];
        int64_t total = 0;
        for (int k = 0; k < MAX_LANES; ++k) total += k < lanes ? (weight[k] = 1 + static_cast<int64_t>(rng() % max_weight)) : 0;
        make_room(*ws, total);
        const Totals added = paint_random_rows<Word>(*ws, scene, rng, weight, lanes);
        fill_pair_colours(*ws, scene, weight, lanes, WORD_PAIRS<Word>);
        add_grid_row<Word>(*ws, false);
        return added;
    }

    template <typename Word>
    void check_adding(int lanes) {
        SCOPED_TRACE(lanes);
        empty_sums(*ws);
        std::mt19937 rng(lanes);
        Totals expected(IMAGE_PIXELS, {0, 0, 0});
        for (int pass = 0; pass < 3; ++pass) add_totals(expected, add_random_grid_row<Word>(rng, lanes, 9));
        expect_same_totals(expected, totals_of(*ws), "three grid rows added");
        for (int row = 0; row < IMAGE_HEIGHT; ++row) ASSERT_TRUE(row_cleared(*ws, row)) << "row " << row;
    }

    RenderWorkspacePtr ws;
};

TEST_F(PackedSums, EveryColumnTotalsTheWeightedColoursOfItsLanes) {
    check_adding<uint16_t>(3);
    check_adding<uint16_t>(4);
    check_adding<uint32_t>(5);
    check_adding<uint32_t>(8);
    check_adding<WideWord>(9);
    check_adding<WideWord>(11);
}

// Added twice: times `factor` into the row, and times `below_factor` into the row below
// wherever the row below is not one the twin paints itself.
TEST_F(PackedSums, AddedTwiceTheRowBelowTakesTheChangesWhereTheTwinDoesNotPaint) {
    for (int lanes : {4, 8}) {
        SCOPED_TRACE(lanes);
        std::mt19937 rng(100 + lanes);
        int64_t weight[MAX_LANES];
        for (int k = 0; k < MAX_LANES; ++k) weight[k] = 1 + k % 3;
        uint8_t painted_below[IMAGE_HEIGHT];
        for (uint8_t& b : painted_below) b = rng() % 4 == 0;
        const uint64_t factor = 3, below_factor = 2;
        make_room(*ws, 5 * 3 * lanes);
        Totals added;
        if (lanes == 4) {
            prepare_lane_rows<uint16_t>(*ws);
            added = paint_random_rows<uint16_t>(*ws, scene, rng, weight, lanes);
            fill_pair_colours(*ws, scene, weight, lanes, WORD_PAIRS<uint16_t>);
            add_grid_row_twice<uint16_t>(*ws, false, factor, below_factor, painted_below);
        } else {
            prepare_lane_rows<uint32_t>(*ws);
            added = paint_random_rows<uint32_t>(*ws, scene, rng, weight, lanes);
            fill_pair_colours(*ws, scene, weight, lanes, WORD_PAIRS<uint32_t>);
            add_grid_row_twice<uint32_t>(*ws, false, factor, below_factor, painted_below);
        }
        Totals expected(IMAGE_PIXELS, {0, 0, 0});
        for (int row = 0; row < IMAGE_HEIGHT; ++row)
            for (int c = 0; c < IMAGE_WIDTH; ++c)
                for (int channel = 0; channel < 3; ++channel) {
                    const int64_t here = added[row * IMAGE_WIDTH + c][channel];
                    expected[row * IMAGE_WIDTH + c][channel] += static_cast<int64_t>(factor) * here;
                    if (row + 1 < IMAGE_HEIGHT && !painted_below[row + 1])
                        expected[(row + 1) * IMAGE_WIDTH + c][channel] += static_cast<int64_t>(below_factor) * here;
                }
        expect_same_totals(expected, totals_of(*ws), "added twice");
        empty_sums(*ws);
    }
}

// Grid rows heavy enough to fill both levels of packed sums and spill them into the
// wide totals, then resolved: every pixel the whole quotient of its totals.
TEST_F(PackedSums, SumsPastBothLevelsSpillAndResolveToTheWholeQuotient) {
    std::mt19937 rng(7);
    Totals expected(IMAGE_PIXELS, {0, 0, 0});
    int64_t weight_sum = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const int64_t before = weight_sum;
        int64_t weight[MAX_LANES];
        for (int k = 0; k < MAX_LANES; ++k) weight[k] = 100 + static_cast<int64_t>(rng() % 400);
        for (int k = 0; k < 8; ++k) weight_sum += weight[k];
        make_room(*ws, weight_sum - before);
        prepare_lane_rows<uint32_t>(*ws);
        add_totals(expected, paint_random_rows<uint32_t>(*ws, scene, rng, weight, 8));
        fill_pair_colours(*ws, scene, weight, 8, WORD_PAIRS<uint32_t>);
        add_grid_row<uint32_t>(*ws, false);
    }
    bool spilled = false;
    for (int row = 0; row < IMAGE_HEIGHT; ++row) spilled = spilled || ws->totals_used[row];
    ASSERT_TRUE(spilled) << "the fixture no longer fills both levels";
    expect_same_totals(expected, totals_of(*ws), "spilled");

    FrameImage* image = create_frame_image();
    resolve(*ws, *image, static_cast<uint64_t>(weight_sum));
    int wrong = 0;
    for (int p = 0; p < IMAGE_PIXELS && wrong < 5; ++p) {
        uint32_t channel[3];
        for (int k = 0; k < 3; ++k) channel[k] = static_cast<uint32_t>(expected[p][k] / weight_sum);
        const uint32_t want = pack_pixel(channel[0], channel[1], channel[2]);
        if (image->pixels[p] == want) continue;
        ADD_FAILURE() << "pixel " << p << ": " << std::hex << image->pixels[p] << ", the whole quotient " << want;
        ++wrong;
    }
    expect_same_totals(Totals(IMAGE_PIXELS, {0, 0, 0}), totals_of(*ws), "after resolve");
    delete[] image->pixels;
    delete image;
}

}  // namespace
