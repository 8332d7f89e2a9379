// SPDX-License-Identifier: GPL-3.0-or-later
// The scan converter run for all grid positions of an antialiasing row at once must
// give every lane exactly the spans the single-copy scan converter gives that copy,
// or give up (and then the renderer fills the copies one by one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "render/renderer.h"
#include "render/scan_lanes.h"
#include "tests/reference/reference_renderer.h"
#include "tests/test_scenes.h"

namespace {

using Span = std::tuple<int, int, int>;  // row, first, last

struct LaneCase {
    std::vector<Point2f> points;
    double dy;
    int lanes;
    double step;  // lane k is shifted by (k - lanes / 2) * step
};

// The scanners' working memory: edges for single copies, lanes for copies together.
struct LaneScratch {
    ScanEdges edges;
    LaneScan lanes;
};

// Each lane's spans from the single-copy scan converter, the copy shifted as the
// renderer shifts it.
std::vector<std::vector<Span>> one_by_one(LaneScratch& ws, const LaneCase& c, const double dx[]) {
    std::vector<std::vector<Span>> spans(c.lanes);
    const int n = static_cast<int>(c.points.size());
    std::vector<Point2f> shifted(n);
    for (int k = 0; k < c.lanes; ++k) {
        for (int j = 0; j < n; ++j)
            shifted[j] = {static_cast<float>(c.points[j].x + dx[k]), static_cast<float>(c.points[j].y + c.dy)};
        scan_polygon_spans(ws.edges, shifted.data(), n, [&](int row, int first, int last) {
            EXPECT_TRUE(row >= 0 && row < IMAGE_HEIGHT && first >= 0 && first <= last && last < IMAGE_WIDTH)
                << "copy " << k << ": span row " << row << ", columns " << first << ".." << last;
            spans[k].emplace_back(row, first, last);
        });
    }
    return spans;
}

// Runs the lanes; answers whether they went together, and checks their spans if so.
bool check_lanes(LaneScratch& ws, const LaneCase& c, const std::string& what) {
    double dx[MAX_LANES];
    for (int k = 0; k < MAX_LANES; ++k) dx[k] = ((k < c.lanes ? k : c.lanes - 1) - c.lanes / 2) * c.step;
    std::vector<std::vector<Span>> together(c.lanes);
    const bool went = scan_polygon_lanes(ws.lanes, c.points.data(), static_cast<int>(c.points.size()), c.dy, dx,
                                         c.lanes, [&](int row, const LaneSpans& spans) {
                                             // Rows past the image would be summed past the frame's planes.
                                             EXPECT_TRUE(row >= 0 && row < IMAGE_HEIGHT) << what << ": lanes' row " << row;
                                             for (int k = 0; k < c.lanes; ++k) {
                                                 if (spans.first[k] != NO_SPAN)
                                                     together[k].emplace_back(row, spans.first[k], spans.last[k]);
                                                 else
                                                     EXPECT_EQ(spans.last[k], 0);
                                             }
                                             for (int k = c.lanes; k < LANE_SPAN_COUNT; ++k) {
                                                 EXPECT_EQ(spans.first[k], spans.first[c.lanes - 1]);
                                                 EXPECT_EQ(spans.last[k], spans.last[c.lanes - 1]);
                                             }
                                         });
    const auto expected = one_by_one(ws, c, dx);
    if (went) {
        for (int k = 0; k < c.lanes; ++k) EXPECT_EQ(together[k], expected[k]) << what << ", lane " << k;
    }
    return went;
}

float coordinate(std::mt19937& rng, float extent) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 6) {
        case 0: return std::floor(unit(rng) * extent);           // whole pixel
        case 1: return std::floor(unit(rng) * extent) + 0.5f;    // half pixel
        case 2: return unit(rng) * extent * 3 - extent;          // off the image
        default: return unit(rng) * (extent + 40) - 20;
    }
}

TEST(ScanLanes, EveryLaneGetsTheSpansOfItsOwnCopy) {
    auto ws = std::make_unique<LaneScratch>();
    const int lane_counts[] = {1, 2, 3, 4, 5, 9, 11};
    const double steps[] = {0.5, 0.25, 1.0 / 3, 0.1, 0.125};
    int together = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        LaneCase c;
        const int n = seed % 5 == 0 ? 2 + rng() % 99 : 3 + rng() % 8;
        for (int j = 0; j < n; ++j) c.points.push_back({coordinate(rng, IMAGE_WIDTH), coordinate(rng, IMAGE_HEIGHT)});
        if (seed % 7 == 0) c.points[1].y = c.points[0].y;  // a horizontal edge
        c.lanes = lane_counts[rng() % 7];
        c.step = steps[rng() % 5];
        c.dy = (static_cast<int>(rng() % 5) - 2) * c.step;
        together += check_lanes(*ws, c, "seed " + std::to_string(seed));
    }
    // Random polygons cross themselves, yet nearly all go together.
    EXPECT_GT(together, 350);
}

// A bottom edge on the last row, y = 399, in the grid rows of an antialiased frame at
// 4 samples (a 2 x 2 grid, copies 0 and 0.5 down with the box filter, 0 and 1 with
// Bartlett) and 9 (3 x 3: -0.5..0.5 or -1..1): at 399.5 the edge rounds to row 400,
// past the image, in every lane at once.
TEST(ScanLanes, BottomEdgeOnTheLastRowStaysInTheImageInEveryGridRow) {
    auto ws = std::make_unique<LaneScratch>();
    struct Grid {
        int lanes;
        double step;
        std::vector<double> y_offsets;
    };
    const Grid grids[] = {{2, 0.5, {0.0, 0.5}}, {2, 1.0, {0.0, 1.0}}, {3, 0.5, {-0.5, 0.0, 0.5}}, {3, 1.0, {-1.0, 0.0, 1.0}}};
    const std::vector<Point2f> shapes[] = {
        rectangle(10, 300, 200, 399),
        rectangle(0, 0, 600, 399),
        {{50, 250}, {400, 399}, {20, 399}},
    };
    for (const Grid& grid : grids)
        for (double dy : grid.y_offsets)
            for (size_t s = 0; s < std::size(shapes); ++s)
                EXPECT_TRUE(check_lanes(*ws, LaneCase{shapes[s], dy, grid.lanes, grid.step},
                                        std::to_string(grid.lanes * grid.lanes) + " samples, step " +
                                            std::to_string(grid.step) + ", y offset " + std::to_string(dy) +
                                            ", shape " + std::to_string(s)));
}

// Ties that float rounding decides lane by lane. A copy whose x values lie past a
// power of two (64, 128, 256, 512) rounds them to half as fine a grid as a copy just
// left of it, so two edges that meet exactly can tie in one lane and not in another.
// Lanes that then order their edges differently from a copy's own fill (a newcomer
// placed before an edge it ties, or a re-sort that swaps a tied pair) pair the wrong
// edges: the newcomer's top end point (the first-row rule) or the column where nearly
// parallel edges meet lands in the wrong span.
const float POWERS_OF_TWO[] = {64, 128, 256, 512};

// Vertices on a grid of halves or quarters in a small box: edges start, end and cross
// on rows and share x there, flat and steep alike.
LaneCase coarse_grid_polygon(std::mt19937& rng) {
    const float grain = rng() % 2 ? 0.5f : 0.25f;
    const Point2f boxes[] = {{4, 4}, {16, 3}, {40, 2}, {6, 24}};  // flat boxes make flat edges
    const Point2f places[] = {{300, 200}, {-2, 100}, {596, 50}, {200, 396}};
    const Point2f box = boxes[rng() % 4], place = places[rng() % 4];
    LaneCase c;
    const int n = 3 + rng() % 8;
    const unsigned columns = static_cast<unsigned>(box.x / grain), rows = static_cast<unsigned>(box.y / grain);
    for (int j = 0; j < n; ++j)
        c.points.push_back({place.x + grain * static_cast<float>(rng() % (columns + 1)),
                            place.y + grain * static_cast<float>(rng() % (rows + 1))});
    c.dy = (static_cast<int>(rng() % 5) - 2) * 0.25;
    return c;
}

// A steep edge X of slope p/q (not a binary fraction) down to whole point (c, r) near
// a power of two, and a flat edge e (slope above 16) whose top end point lies a
// quarter row below r: e arrives in row r, and the first-row rule fills it from its
// end point, 4+ columns away from c, where X and e meet exactly.
LaneCase newcomer_meeting_an_edge(std::mt19937& rng) {
    const int qs[] = {3, 5, 7, 9};
    const int q = qs[rng() % 4];
    const int p = 1 + static_cast<int>(rng() % static_cast<unsigned>(q - 1));
    const float sx = rng() % 2 ? 1.0f : -1.0f;
    const int i = 1 + rng() % 6;        // r is i steps of (p, q) down X
    const int steps = i + 1 + rng() % 4;  // X's length
    const float c = POWERS_OF_TWO[rng() % 4] + static_cast<float>(static_cast<int>(rng() % 5) - 2);
    const float r = static_cast<float>(10 + q * i + rng() % 300);
    const Point2f top{c - sx * p * i, r - static_cast<float>(q * i)};
    const Point2f bottom{top.x + sx * p * steps, top.y + static_cast<float>(q * steps)};
    const float flat[] = {17, 18, 20, 24, 28, 32, 40};
    const float se = flat[rng() % 7] * (rng() % 2 ? 1.0f : -1.0f);
    const Point2f v{c + 0.25f * se, r + 0.25f};
    const float h = 0.5f * static_cast<float>(1 + rng() % 4);
    LaneCase lc;
    lc.points = {top, bottom, {v.x + se * h, v.y + h}, v};
    lc.dy = static_cast<int>(rng() % 3) - 1;  // whole rows keep v a quarter row below its top row
    return lc;
}

// X (slope p/q, not a binary fraction) and Y (slope a binary fraction: exact in every
// lane) cross exactly on whole column W near a power of two, in row r; A runs parallel
// to X a quarter or half pixel to its left, so the pair (A, X) fills column W there
// and (A, Y) does not.
LaneCase crossing_on_a_column(std::mt19937& rng) {
    const int qs[] = {3, 5, 7, 9}, exact[] = {2, 4, 8};
    const int q = qs[rng() % 4], q2 = exact[rng() % 3];
    const int p = 1 + static_cast<int>(rng() % static_cast<unsigned>(q - 1));
    const int p2 = 1 + static_cast<int>(rng() % static_cast<unsigned>(q2 - 1));
    const float w = POWERS_OF_TWO[rng() % 4] + static_cast<float>(static_cast<int>(rng() % 3) - 1);
    const float r = static_cast<float>(40 + rng() % 300);
    const int i = 1 + rng() % 5, j = 1 + rng() % 5, i2 = 1 + rng() % 5, j2 = 1 + rng() % 5;
    const Point2f x0{w - p * i, r - static_cast<float>(q * i)}, x1{w + p * j, r + static_cast<float>(q * j)};
    const Point2f y0{w + p2 * i2, r - static_cast<float>(q2 * i2)}, y1{w - p2 * j2, r + static_cast<float>(q2 * j2)};
    const float off = rng() % 2 ? 0.5f : 0.25f;
    const float right = w + static_cast<float>(20 + rng() % 40);
    LaneCase lc;
    lc.points = {{x0.x - off, x0.y}, {x1.x - off, x1.y}, x1, x0, y0, y1, {right, y1.y}, {right, y0.y}};
    lc.dy = static_cast<int>(rng() % 3) - 1;
    return lc;
}

TEST(ScanLanes, EdgesTiedByRoundingGiveEveryLaneTheSpansOfItsOwnCopyOrGiveUp) {
    auto ws = std::make_unique<LaneScratch>();
    const int lane_counts[] = {2, 3, 4, 5, 9, 11};
    const double any_steps[] = {0.5, 0.25, 1.0 / 3, 0.1, 0.125, 1.0 / 7};
    const double whole_steps[] = {0.5, 1.0};  // every lane, or every other, on a whole column
    struct Family {
        const char* name;
        LaneCase (*make)(std::mt19937&);
        bool whole_columns;
    };
    const Family families[] = {
        {"coarse grid", coarse_grid_polygon, false},
        {"newcomer meeting an edge", newcomer_meeting_an_edge, false},
        {"crossing on a column", crossing_on_a_column, true},
    };
    for (const Family& family : families) {
        int together = 0, gave_up = 0;
        for (unsigned seed = 1; seed <= 3000; ++seed) {
            std::mt19937 rng(seed);
            LaneCase c = family.make(rng);
            c.lanes = lane_counts[rng() % 6];
            c.step = family.whole_columns ? whole_steps[rng() % 2] : any_steps[rng() % 6];
            if (check_lanes(*ws, c, std::string(family.name) + ", seed " + std::to_string(seed)))
                ++together;
            else
                ++gave_up;
        }
        // Most go together, and some ties cannot be shared: both ways are tried.
        EXPECT_GT(together, 2000) << family.name;
        EXPECT_GT(gave_up, 0) << family.name;
    }
}

// Nearly parallel edges meeting on a whole column fill that column; copies shifted
// by quarter pixels meet on whole columns, or not, lane by lane.
TEST(ScanLanes, NearlyParallelEdgesFillTheColumnTheyMeetOnInEveryLane) {
    auto ws = std::make_unique<LaneScratch>();
    const std::vector<std::vector<Point2f>> shapes = {
        {{50, 10}, {50, 60}, {50.025f, 60}},
        {{50, 10}, {50, 60}, {49.975f, 60}},  // slopes on opposite sides of zero
        {{50, 10}, {50, 60}},                 // two vertices: both edges coincide
        {{-0.5f, 10}, {-0.5f, 60}, {-0.49f, 60}},
        {{599.75f, 10}, {599.75f, 60}, {599.76f, 60}},
    };
    for (size_t i = 0; i < shapes.size(); ++i)
        for (int lanes : {4, 5, 9})
            EXPECT_TRUE(check_lanes(*ws, LaneCase{shapes[i], 0.25, lanes, 0.25},
                                    "shape " + std::to_string(i) + ", " + std::to_string(lanes) + " lanes"));
}

// Two nearly parallel edges crossing just left of column 512, their x apart by a few
// float steps per row. Copies shifted past 512, where a float's steps are twice as
// coarse, round their end points and steps differently from the others, and the
// copies disagree on which edge is left of the other for dozens of rows.
std::vector<Point2f> crossing_edges(float offset) {
    const float x = 511.93f;
    return {{x, -10}, {x + 0.04f + offset, 410}, {x + 0.04f, -10}, {x - offset, 410}, {-5, 410}, {-5, -10}};
}

TEST(ScanLanes, CopiesThatOrderTheirEdgesDifferentlyGiveUp) {
    auto ws = std::make_unique<LaneScratch>();
    int gave_up = 0;
    for (int i = 0; i < 20; ++i) {
        LaneCase c{crossing_edges(0.001f * i), 0.3, 11, 0.1};
        gave_up += !check_lanes(*ws, c, "offset " + std::to_string(i));
    }
    EXPECT_GT(gave_up, 0);
}

TEST(ScanLanes, NonFiniteCoordinatesGiveUp) {
    auto ws = std::make_unique<LaneScratch>();
    const float nan = std::nanf("");
    LaneCase c{{{10, 10}, {nan, 50}, {20, 90}}, 0.0, 4, 0.25};
    EXPECT_FALSE(check_lanes(*ws, c, "NaN"));
    c.points[1] = {1.0e30f, 1.0e-30f};  // a slope beyond float range
    c.points[0] = {10, 0};
    EXPECT_FALSE(check_lanes(*ws, c, "overflowing slope"));
}

// A scene whose copies must be filled one by one renders as the reference does.
class LaneFallback : public SceneTest {};

TEST_F(LaneFallback, SceneWithDisagreeingCopiesRendersAsTheReference) {
    SceneObject* record = new_scene_object();
    const std::vector<Point2f> shape = crossing_edges(0.005f);
    {
        auto ws = std::make_unique<LaneScratch>();
        ASSERT_FALSE(check_lanes(*ws, LaneCase{shape, 0.0, 11, 0.1}, "the grid's middle row"));
    }
    record->vertex_count = static_cast<int>(shape.size());
    record->red = 200, record->green = 100, record->blue = 50;
    record->keyframe_count = 1;
    record->keyframes[0].frame = 1;
    for (size_t j = 0; j < shape.size(); ++j) record->keyframes[0].points[j] = shape[j];
    add_object(scene, record);

    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    for (int filter : {0, 1}) {
        render_frame(*test_workspace(), *fast, scene, 1, RenderOptions{true, 121, false, 0, filter});
        reference::render_frame(*simple, scene, 1, true, 121, false, 0, filter);
        EXPECT_EQ(0, std::memcmp(fast->pixels, simple->pixels, sizeof(uint32_t) * IMAGE_PIXELS)) << "filter " << filter;
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

}  // namespace
