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
    add_object(record);

    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    for (int filter : {0, 1}) {
        render_frame(*test_workspace(), *fast, the_scene, 1, RenderOptions{true, 121, false, 0, filter});
        reference::render_frame(*simple, the_scene, 1, true, 121, false, 0, filter);
        EXPECT_EQ(0, std::memcmp(fast->pixels, simple->pixels, sizeof(uint32_t) * IMAGE_PIXELS)) << "filter " << filter;
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

}  // namespace
