// SPDX-License-Identifier: GPL-3.0-or-later
// The kept sub-frame store (render/kept_subframes.cpp) against the plain form: what it
// keeps of a sub-frame, added again to any sums, adds exactly what the sub-frame added
// (the sums after it less the sums before it), whatever the sums held before, however
// many grid rows it had, and with rows added twice into the rows below; a store out of
// room keeps nothing; and only a description equal bit for bit finds a kept sub-frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "tests/lane_words.h"
#include "tests/test_scenes.h"

namespace {

using namespace lane_words;

class KeptSubframes : public SceneTest {
protected:
    void SetUp() override {
        const int colours[][3] = {{200, 100, 50}, {255, 0, 128}, {7, 255, 31}, {90, 91, 255}};
        for (int i = 0; i < 4; ++i)
            add_object(scene, make_object({{1, rectangle(0.0f, 10.0f * i, 30.5f, 10.0f * i + 7.25f)}}, colours[i][0],
                                          colours[i][1], colours[i][2]));
        ws = fresh_workspace();
        for (int i = 0; i < scene.object_count; ++i) interpolate_object(*scene.objects[i], 1.0f, ws->positions[i]);
        prepare_lane_rows<uint16_t>(*ws);
        prepare_lane_rows<uint32_t>(*ws);
    }

    // One grid row of random words of `lanes` lanes (4: narrow words, 8: 32-bit ones)
    // added up, keeping or not; twice: times 2 into the row, times 1 into the row below
    // where every third row is not painted by a twin. Answers what it added.
    Totals add_grid_row_at_random(std::mt19937& rng, int lanes, bool keeping, bool twice) {
        int64_t weight[MAX_LANES];
        for (int k = 0; k < MAX_LANES; ++k) weight[k] = 1 + static_cast<int64_t>(rng() % 3);
        const Totals painted = lanes == 4 ? paint_random_rows<uint16_t>(*ws, scene, rng, weight, lanes)
                                          : paint_random_rows<uint32_t>(*ws, scene, rng, weight, lanes);
        uint8_t painted_below[IMAGE_HEIGHT];
        for (int row = 0; row < IMAGE_HEIGHT; ++row) painted_below[row] = row % 3 != 0;
        if (lanes == 4) {
            fill_pair_colours(*ws, scene, weight, lanes, WORD_PAIRS<uint16_t>);
            if (twice)
                add_grid_row_twice<uint16_t>(*ws, keeping, 2, 1, painted_below);
            else
                add_grid_row<uint16_t>(*ws, keeping);
        } else {
            fill_pair_colours(*ws, scene, weight, lanes, WORD_PAIRS<uint32_t>);
            if (twice)
                add_grid_row_twice<uint32_t>(*ws, keeping, 2, 1, painted_below);
            else
                add_grid_row<uint32_t>(*ws, keeping);
        }
        if (!twice) return painted;
        Totals added(IMAGE_PIXELS, {0, 0, 0});
        add_totals(added, painted, 2);
        for (int row = 0; row + 1 < IMAGE_HEIGHT; ++row)
            if (!painted_below[row + 1])
                for (int c = 0; c < IMAGE_WIDTH; ++c)
                    for (int channel = 0; channel < 3; ++channel)
                        added[(row + 1) * IMAGE_WIDTH + c][channel] += painted[row * IMAGE_WIDTH + c][channel];
        return added;
    }

    // A sub-frame of four grid rows (narrow and 32-bit words, one added twice), kept.
    Totals keep_a_subframe(std::mt19937& rng, float time) {
        make_room(*ws, 200);  // a kept sub-frame stays in one level of sums
        describe_subframe(*ws, scene, ws->subframe, time, true, 9, BARTLETT_FILTER, 0x1FF);
        start_keeping(*ws);
        Totals added(IMAGE_PIXELS, {0, 0, 0});
        add_totals(added, add_grid_row_at_random(rng, 8, true, false));
        add_totals(added, add_grid_row_at_random(rng, 4, true, true));
        add_totals(added, add_grid_row_at_random(rng, 8, true, true));
        add_totals(added, add_grid_row_at_random(rng, 4, true, false));
        finish_keeping(*ws);
        return added;
    }

    RenderWorkspacePtr ws;
};

TEST_F(KeptSubframes, AddedAgainTheyAddWhatTheSubFrameAdded) {
    std::mt19937 rng(3);
    forget_kept_subframes(ws->kept);
    make_room(*ws, 50);
    add_grid_row_at_random(rng, 8, false, false);  // the sums hold something before
    const Totals before = totals_of(*ws);
    const Totals added = keep_a_subframe(rng, 2.5f);
    ASSERT_EQ(1, ws->kept.count);
    Totals after = before;
    add_totals(after, added);
    expect_same_totals(after, totals_of(*ws), "the sub-frame itself");

    // Into other sums: what the sub-frame added, no more.
    empty_sums(*ws);
    make_room(*ws, 250);
    Totals expected = add_grid_row_at_random(rng, 4, false, true);
    add_kept_subframe(*ws, ws->kept, ws->kept.records[0]);
    add_totals(expected, added);
    expect_same_totals(expected, totals_of(*ws), "the kept sub-frame added to other sums");
    EXPECT_EQ(1, render_counters(*ws).subframes_reused);
}

TEST_F(KeptSubframes, AStoreOutOfRoomKeepsNothingAndTheSumsStayRight) {
    std::mt19937 rng(5);
    forget_kept_subframes(ws->kept);
    ws->kept.entries = KEPT_ENTRY_CAPACITY - KEPT_RUN;  // room for one run of columns
    const Totals added = keep_a_subframe(rng, 2.5f);
    EXPECT_EQ(0, ws->kept.count);
    EXPECT_TRUE(ws->kept.full);
    EXPECT_EQ(KEPT_ENTRY_CAPACITY - KEPT_RUN, ws->kept.entries);
    expect_same_totals(added, totals_of(*ws), "the sub-frame not kept");
    keep_a_subframe(rng, 3.0f);  // the store is full for the rest of the frame
    EXPECT_EQ(0, ws->kept.count);
}

// A kept sub-frame is found only by a description equal in every field, positions and
// time bit for bit.
TEST_F(KeptSubframes, OnlyAnEqualDescriptionFindsAKeptSubFrame) {
    ws->positions[1][0].x = 0.0f;
    std::mt19937 rng(9);
    forget_kept_subframes(ws->kept);
    keep_a_subframe(rng, 2.5f);
    ASSERT_EQ(1, ws->kept.count);
    const struct {
        const char* change;
        std::function<void(KeptSubframe&)> edit;
        bool found;
    } cases[] = {
        {"none", [](KeptSubframe&) {}, true},
        {"the time one float step later", [](KeptSubframe& d) { d.time = std::nextafter(d.time, 3.0f); }, false},
        {"a vertex at -0 instead of 0", [](KeptSubframe& d) { d.positions[1][0].x = -0.0f; }, false},
        {"other grid rows", [](KeptSubframe& d) { d.grid_rows = 0x0FF; }, false},
        {"the Box filter", [](KeptSubframe& d) { d.filter = 1; }, false},
        {"another grid side", [](KeptSubframe& d) { d.grid_size = 8; }, false},
        {"a colour", [](KeptSubframe& d) { d.colour[2][1] = 254; }, false},
        {"one object fewer", [](KeptSubframe& d) { --d.object_count; }, false},
    };
    for (const auto& c : cases) {
        KeptSubframe now;
        describe_subframe(*ws, scene, now, 2.5f, true, 9, BARTLETT_FILTER, 0x1FF);
        c.edit(now);
        EXPECT_EQ(c.found, find_kept_subframe(ws->kept, now) != nullptr) << c.change;
    }
}

}  // namespace
