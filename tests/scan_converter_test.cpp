// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/scan_converter.h"
#include "render/scan_spans.h"
#include "tests/test_scenes.h"

namespace {

// Three 600 x 400 planes of colour channels on the 0..255 scale, row-major.
struct ColorPlanes {
    float red[IMAGE_PIXELS];
    float green[IMAGE_PIXELS];
    float blue[IMAGE_PIXELS];
};

// Fills one polygon into freshly cleared sample planes; answers which pixels it covered.
class ScanConvert : public ::testing::Test {
protected:
    static ColorPlanes& planes() {
        static ColorPlanes* shared = new ColorPlanes;
        return *shared;
    }

    static ScanEdges& edges() {
        static ScanEdges* shared = new ScanEdges;
        return *shared;
    }

    // The polygon of the first record.vertex_count `points`, filled with the record's
    // colour into the planes as the scan converter hands on its spans; values are
    // overwritten, so a later object covers an earlier one.
    static void scan_convert_polygon(const SceneObject& record, const Point2f points[]) {
        const float red = static_cast<float>(record.red);
        const float green = static_cast<float>(record.green);
        const float blue = static_cast<float>(record.blue);
        scan_polygon_spans(edges(), points, record.vertex_count, [&](int row, int first, int last) {
            const int base = row * IMAGE_WIDTH;
            for (int c = first; c <= last; ++c) {
                planes().red[base + c] = red;
                planes().green[base + c] = green;
                planes().blue[base + c] = blue;
            }
        });
    }

    // Every span the converter hands on must lie in the image: the plane writer
    // indexes row * 600 + column unchecked, and a row of 400 lands in the next plane
    // (no sanitizer notices), so the planes alone cannot show it.
    void expect_spans_in_image(const std::vector<Point2f>& points) {
        scan_polygon_spans(edges(), points.data(), static_cast<int>(points.size()), [&](int row, int first, int last) {
            EXPECT_TRUE(row >= 0 && row < IMAGE_HEIGHT && first >= 0 && first <= last && last < IMAGE_WIDTH)
                << "span row " << row << ", columns " << first << ".." << last << " of the polygon from ("
                << points[0].x << ", " << points[0].y << ")";
        });
    }

    void fill(std::vector<Point2f> points, int red = 200, int green = 100, int blue = 50) {
        expect_spans_in_image(points);
        std::memset(&planes(), 0, sizeof planes());
        SceneObject* record = make_object({{1, points}}, red, green, blue);
        scan_convert_polygon(*record, record->keyframes[0].points);
        free_scene_object(record);
    }
    bool covered(int row, int column) {
        return planes().red[row * IMAGE_WIDTH + column] != 0.0f;
    }
    // The covered columns of a row as [first, last] runs.
    std::vector<std::pair<int, int>> runs(int row) {
        std::vector<std::pair<int, int>> out;
        for (int c = 0; c < IMAGE_WIDTH; ++c) {
            if (!covered(row, c)) continue;
            if (!out.empty() && out.back().second == c - 1)
                out.back().second = c;
            else
                out.push_back({c, c});
        }
        return out;
    }
    int covered_count() {
        int n = 0;
        for (int p = 0; p < IMAGE_PIXELS; ++p) n += planes().red[p] != 0.0f;
        return n;
    }
    // Every row from first to last holds exactly the run [from, to]; no other pixel is set.
    void expect_block(int first_row, int last_row, int from, int to) {
        for (int r = 0; r < IMAGE_HEIGHT; ++r) {
            if (r >= first_row && r <= last_row)
                EXPECT_EQ(runs(r), (std::vector<std::pair<int, int>>{{from, to}})) << "row " << r;
            else
                EXPECT_TRUE(runs(r).empty()) << "row " << r;
        }
    }
};

using Runs = std::vector<std::pair<int, int>>;

TEST_F(ScanConvert, RectangleCoversHalfOpenColumnsAndBothHorizontalEdgeRows) {
    fill(rectangle(10, 20, 30, 40), 200, 100, 50);
    expect_block(20, 40, 10, 29);
    const int p = 30 * IMAGE_WIDTH + 15;
    EXPECT_EQ(planes().red[p], 200.0f);
    EXPECT_EQ(planes().green[p], 100.0f);
    EXPECT_EQ(planes().blue[p], 50.0f);
}

TEST_F(ScanConvert, FullWindowRectangleFillsEveryRowIncludingTheLast) {
    fill(rectangle(0, 0, 600, 400));
    EXPECT_EQ(covered_count(), IMAGE_PIXELS);
    fill(rectangle(-100, -100, 700, 500));
    EXPECT_EQ(covered_count(), IMAGE_PIXELS);
}

TEST_F(ScanConvert, SpansOutsideTheImagePaintNothing) {
    const std::vector<Point2f> off_image[] = {
        rectangle(650, 100, 700, 200),
        rectangle(-50, 100, -10, 200),
        rectangle(100, -50, 200, -10),
        rectangle(100, 420, 200, 480),
        rectangle(599.5f, 100, 599.7f, 200),
        rectangle(100, 399.6f, 200, 399.9f),   // rows past the last one
        {{10, 399.7f}, {300, 399.7f}, {150, 399.7f}},
    };
    for (const auto& points : off_image) {
        fill(points);
        EXPECT_EQ(covered_count(), 0) << points[0].x << "," << points[0].y;
    }
}

// A bottom edge on the last row, y = 399, in the grid rows of an antialiased frame:
// 4 samples shift copies down by 0.5 (box) or 1 (Bartlett), 9 samples by -0.5..0.5 or
// -1..1. At 399.5 the edge rounds to row 400, past the image; the rows above it are
// still filled down to row 399.
TEST_F(ScanConvert, BottomEdgeOnTheLastRowStaysInTheImageInEveryGridRow) {
    struct Grid {
        const char* name;
        std::vector<float> y_offsets;
    };
    const Grid grids[] = {
        {"4 samples, box", {0.0f, 0.5f}},
        {"4 samples, Bartlett", {0.0f, 1.0f}},
        {"9 samples, box", {-0.5f, 0.0f, 0.5f}},
        {"9 samples, Bartlett", {-1.0f, 0.0f, 1.0f}},
    };
    const std::vector<Point2f> shapes[] = {
        rectangle(10, 300, 200, 399),
        rectangle(0, 0, 600, 399),
        {{50, 250}, {400, 399}, {20, 399}},
    };
    for (const Grid& grid : grids) {
        for (float dy : grid.y_offsets) {
            for (size_t s = 0; s < std::size(shapes); ++s) {
                SCOPED_TRACE(std::string(grid.name) + ", y offset " + std::to_string(dy) + ", shape " +
                             std::to_string(s));
                std::vector<Point2f> shifted = shapes[s];
                for (Point2f& p : shifted) p.y += dy;
                fill(shifted);  // checks every span's row
                // The bottom edge's row (halves going down), or the last row when that is past the image.
                const int bottom = std::min(IMAGE_HEIGHT - 1, static_cast<int>(std::floor(399 + dy + 0.5f)));
                EXPECT_TRUE(covered(bottom, 60)) << "row " << bottom;
                if (bottom + 1 < IMAGE_HEIGHT) {
                    EXPECT_FALSE(covered(bottom + 1, 60)) << "row " << bottom + 1;
                }
            }
        }
    }
}

TEST_F(ScanConvert, TriangleSpansStopBeforeTheSlantedEdges) {
    fill({{0, 0}, {100, 50}, {0, 100}});
    EXPECT_EQ(runs(0), Runs{});  // an empty span at column 0 paints nothing
    EXPECT_EQ(runs(50), (Runs{{0, 99}}));
    EXPECT_EQ(runs(99), (Runs{{0, 1}}));
    EXPECT_EQ(runs(100), Runs{});
    EXPECT_EQ(runs(25), (Runs{{0, 49}}));
}

TEST_F(ScanConvert, RowsRoundToTheNearestWithHalvesGoingDown) {
    fill(rectangle(10, 10.5f, 20, 30.49f));
    expect_block(11, 30, 10, 19);
    fill(rectangle(10, 10.499f, 20, 30.5f));
    expect_block(10, 31, 10, 19);
}

TEST_F(ScanConvert, FlatEdgeStartsItsFirstRowAtItsEndPoint) {
    // Slope 16 at a quarter row: the extrapolated x is exactly 4 left of the end point,
    // which does not count, so row 10 starts at 96.
    fill({{100, 10.25f}, {260, 20.25f}, {100, 40}});
    EXPECT_EQ(runs(10), (Runs{{96, 99}}));
    EXPECT_EQ(runs(11), (Runs{{100, 111}}));
    // A little flatter and the shift exceeds 4: row 10 starts at the end point itself.
    fill({{100, 10.25f}, {260.5f, 20.25f}, {100, 40}});
    EXPECT_EQ(runs(10), Runs{});
    EXPECT_EQ(runs(11), (Runs{{100, 112}}));
    // The edge (100, 10.4)-(300, 20.4) reaches row 10 at about 92, more than 4 away
    // from its end point: row 10 uses x = 100 for it, row 11 about 112.
    fill({{100, 10.4f}, {300, 20.4f}, {0, 40}});
    EXPECT_EQ(runs(10), (Runs{{100, 101}}));
    EXPECT_EQ(runs(11), (Runs{{98, 112}}));
}

TEST_F(ScanConvert, NearlyParallelEdgesOnAWholeColumnFillThatColumn) {
    fill({{50, 10}, {50, 60}, {50.025f, 60}});
    expect_block(10, 60, 50, 50);
    fill({{50, 10}, {50, 60}, {49.975f, 60}});  // slopes on opposite sides of zero
    EXPECT_EQ(covered_count(), 0);
    fill({{50, 10}, {50, 60}});  // two vertices: both edges coincide
    expect_block(10, 59, 50, 50);
    fill({{50.5f, 10}, {50.5f, 60}});
    EXPECT_EQ(covered_count(), 0);
    fill({{50, 10}});
    EXPECT_EQ(covered_count(), 0);
    fill({});
    EXPECT_EQ(covered_count(), 0);
}

TEST_F(ScanConvert, SelfIntersectingStarLeavesItsCentreEmpty) {
    std::vector<Point2f> star;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 5; ++i) {
        const double a = -pi / 2 + i * 4 * pi / 5;  // every second point of a pentagon
        star.push_back({static_cast<float>(300 + 150 * std::cos(a)), static_cast<float>(200 + 150 * std::sin(a))});
    }
    fill(star);
    EXPECT_FALSE(covered(200, 300));  // the central pentagon
    EXPECT_FALSE(covered(210, 290));
    EXPECT_TRUE(covered(100, 300));   // the upper point
    EXPECT_TRUE(covered(160, 180));   // the left point
    // Every covered row is an even-odd pattern: at most two runs across the middle.
    EXPECT_EQ(runs(200).size(), 2u);
}

TEST_F(ScanConvert, LaterObjectsOverwriteEarlierOnes) {
    std::memset(&planes(), 0, sizeof planes());
    SceneObject* a = make_object({{1, rectangle(10, 10, 30, 30)}}, 10, 20, 30);
    SceneObject* b = make_object({{1, rectangle(20, 20, 40, 40)}}, 40, 50, 60);
    scan_convert_polygon(*a, a->keyframes[0].points);
    scan_convert_polygon(*b, b->keyframes[0].points);
    EXPECT_EQ(planes().blue[25 * IMAGE_WIDTH + 25], 60.0f);
    EXPECT_EQ(planes().blue[15 * IMAGE_WIDTH + 15], 30.0f);
    free_scene_object(a);
    free_scene_object(b);
}

TEST_F(ScanConvert, UnpairedEdgeRunsToTheRightEdge) {
    // The two edges through the NaN vertex are skipped, leaving one edge alone.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    fill({{10, 5}, {10, 200}, {nan, nan}});
    expect_block(5, 199, 10, 599);
}

TEST_F(ScanConvert, HugeAndNonFiniteCoordinatesStayInBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float big = 3.0e38f;
    const std::vector<Point2f> hostile[] = {
        {{-big, -big}, {big, 10}, {0, big}},
        {{-big, 200}, {big, 200.0001f}, {0, 300}},
        {{0, 100}, {big, 100.00001f}, {-big, 100.00002f}},
        {{inf, 0}, {0, inf}, {-inf, -inf}},
        {{1e-40f, 1e-40f}, {2e-45f, 399.9f}, {599.999f, 0}},
        {{300, -1e30f}, {300.5f, 1e30f}, {301, -1e30f}},
    };
    for (const auto& points : hostile) fill(points);  // must neither crash nor write out of bounds
    fill({{-big, -big}, {big, -big}, {big, big}, {-big, big}});
    EXPECT_EQ(covered_count(), IMAGE_PIXELS);
}

TEST(EdgeTable, EmptyFromChecksTheBucketsLeft) {
    EdgeTable table{};
    EdgeEntry entry{};
    EXPECT_TRUE(edge_table_empty_from(table, 0));
    table.buckets[200] = &entry;
    EXPECT_FALSE(edge_table_empty_from(table, 0));
    EXPECT_FALSE(edge_table_empty_from(table, 200));
    EXPECT_TRUE(edge_table_empty_from(table, 201));
    EXPECT_TRUE(edge_table_empty_from(table, 400));
    EXPECT_TRUE(edge_table_empty_from(table, 1000));
}

}  // namespace
