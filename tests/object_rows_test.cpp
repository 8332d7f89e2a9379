// SPDX-License-Identifier: GPL-3.0-or-later
// Painting a grid row (render/object_rows.h) against its plain form: for each lane,
// the object's copy shifted as the lane is shifted, scanned alone with the scan
// converter, objects in drawing order; the lane's nibble of each column must name the
// highest object whose copy covers it, and nothing may be painted outside the row's
// painted bounds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "render/object_rows.h"
#include "tests/test_scenes.h"

namespace {

struct GridRowCase {
    const char* what;
    int lanes;
    double dy;
    double step;  // lane k is shifted by (k - lanes / 2) x step
};

const GridRowCase CASES[] = {
    {"3 lanes", 3, 0.5, 0.5},        {"4 lanes (narrow words)", 4, -0.5, 0.5}, {"5 lanes", 5, 1.0, 0.25},
    {"8 lanes", 8, 0.25, 0.125},    {"9 lanes (a wide group)", 9, -0.125, 0.125},
    {"11 lanes (a wide group)", 11, 0.3, 0.1},
};

GridRow grid_row(const GridRowCase& c) {
    GridRow g{};
    g.lanes = c.lanes;
    g.dy = c.dy;
    for (int k = 0; k < MAX_LANES; ++k) {
        g.dx[k] = ((k < c.lanes ? k : c.lanes - 1) - c.lanes / 2) * c.step;
        g.weight[k] = 1;
    }
    return g;
}

// The plain form: object numbers (1 + index, 0 for none) of lane k's copy of the
// scene, row by row.
std::vector<uint8_t> plain_lane(RenderWorkspace& ws, const Scene& scene, const GridRow& g, int k) {
    std::vector<uint8_t> ids(IMAGE_PIXELS, 0);
    for (int i = 0; i < scene.object_count; ++i) {
        const int n = scene.objects[i]->vertex_count;
        std::vector<Point2f> shifted(n);
        for (int j = 0; j < n; ++j)
            shifted[j] = {static_cast<float>(ws.positions[i][j].x + g.dx[k]),
                          static_cast<float>(ws.positions[i][j].y + g.dy)};
        scan_polygon_spans(ws.edges, shifted.data(), n, [&](int row, int first, int last) {
            for (int c = first; c <= last; ++c) ids[row * IMAGE_WIDTH + c] = static_cast<uint8_t>(i + 1);
        });
    }
    return ids;
}

template <typename Word>
int lane_id(RenderWorkspace& ws, int row, int c, int k) {
    if constexpr (std::is_same_v<Word, WideWord>) {
        if (k >= MAX_GROUP_LANES) return high_lane_row(ws, row)[c] >> (LANE_BITS * (k - MAX_GROUP_LANES)) & 0xF;
        return lane_row<uint32_t>(ws, row)[c] >> (LANE_BITS * k) & 0xF;
    } else {
        return lane_row<Word>(ws, row)[c] >> (LANE_BITS * k) & 0xF;
    }
}

// Paints the grid row of the scene at frame 1 with words of type Word and checks
// every lane of every column against the plain form.
template <typename Word>
void check_painting(const Scene& scene, const GridRowCase& c) {
    SCOPED_TRACE(c.what);
    RenderWorkspacePtr ws = create_render_workspace();
    std::fill(ws->painted_first, ws->painted_first + IMAGE_HEIGHT, static_cast<int16_t>(IMAGE_WIDTH));
    std::fill(ws->painted_last, ws->painted_last + IMAGE_HEIGHT, static_cast<int16_t>(-1));
    prepare_lane_rows<Word>(*ws);
    for (int i = 0; i < scene.object_count; ++i) interpolate_object(*scene.objects[i], 1.0f, ws->positions[i]);
    const GridRow g = grid_row(c);
    paint_grid_row<Word>(*ws, scene, g);

    int wrong = 0;
    for (int k = 0; k < c.lanes && wrong < 5; ++k) {
        const std::vector<uint8_t> ids = plain_lane(*ws, scene, g, k);
        for (int row = 0; row < IMAGE_HEIGHT; ++row) {
            for (int col = 0; col < IMAGE_WIDTH; ++col) {
                const int expected = ids[row * IMAGE_WIDTH + col];
                const int painted = lane_id<Word>(*ws, row, col, k);
                const bool inside = ws->painted_first[row] <= col && col <= ws->painted_last[row];
                if (painted == expected && (expected == 0 || inside)) continue;
                ADD_FAILURE() << "lane " << k << ", row " << row << ", column " << col << ": painted " << painted
                              << ", the lane's own copy shows " << expected << (inside ? "" : " (outside the bounds)");
                if (++wrong == 5) break;
            }
        }
    }
}

template <typename Word>
void check_painting_for(const Scene& scene, int lanes_from, int lanes_to) {
    for (const GridRowCase& c : CASES)
        if (c.lanes >= lanes_from && c.lanes <= lanes_to) check_painting<Word>(scene, c);
}

// Overlapping objects in drawing order with slanted, nearly horizontal and
// horizontal edges, one reaching past every side of the image, one a thin sliver.
class ObjectRows : public SceneTest {
protected:
    void SetUp() override {
        add_object(scene, make_object({{1, {{20.2f, 10.7f}, {300.6f, 40.1f}, {250.3f, 380.9f}, {5.5f, 300.25f}}}}, 200, 10, 10));
        add_object(scene, make_object({{1, rectangle(100.5f, 50.25f, 400.75f, 200.5f)}}, 10, 200, 10));
        add_object(scene, make_object({{1, {{-40, -30}, {650, 120.3f}, {610, 430}, {300.5f, 150.5f}, {-20, 420}}}}, 10, 10, 200));
        add_object(scene, make_object({{1, {{150, 0.4f}, {151.2f, 0.4f}, {480.9f, 399.6f}}}}, 90, 90, 90));
        add_object(scene, make_object({{1, {{590, 200}, {599.9f, 200.4f}, {599.5f, 399.9f}, {0.1f, 399.5f}}}}, 1, 2, 3));
    }
};

TEST_F(ObjectRows, EveryLaneShowsTheHighestObjectOfItsOwnCopy) {
    check_painting_for<uint16_t>(scene, 1, 4);
    check_painting_for<uint32_t>(scene, 5, 8);
    check_painting_for<WideWord>(scene, 9, 11);
}

// Copies that order their edges differently cannot go together (two nearly parallel
// edges crossing just left of column 512, where a float's steps grow coarser): the
// object is painted lane by lane, with the same result.
TEST_F(ObjectRows, CopiesPaintedOneByOneShowTheSameAsTogether) {
    clear_scene(scene);
    const float x = 511.93f, offset = 0.005f;
    const std::vector<Point2f> crossing = {{x, -10}, {x + 0.04f + offset, 410}, {x + 0.04f, -10},
                                           {x - offset, 410}, {-5, 410},           {-5, -10}};
    add_object(scene, make_object({{1, rectangle(480, 5, 560, 395)}}, 10, 200, 10));
    add_object(scene, make_object({{1, crossing}}));
    const GridRowCase c{"11 lanes, copies apart", 11, 0.0, 0.1};
    const GridRow g = grid_row(c);
    auto lanes = std::make_unique<LaneScan>();
    ASSERT_FALSE(scan_polygon_lanes(*lanes, crossing.data(), static_cast<int>(crossing.size()), g.dy, g.dx, g.lanes,
                                    [](int, const LaneSpans&) {}))
        << "the copies went together: the fixture no longer shows the fallback";
    check_painting<WideWord>(scene, c);
}

}  // namespace
