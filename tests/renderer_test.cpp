// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "render/renderer.h"
#include "tests/test_scenes.h"

namespace {

struct Rgb {
    uint32_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class RenderFrame : public FrameImageTest {
protected:
    void render(int frame, bool aa, int aa_samples, bool mb, int mb_samples, int filter = 0) {
        render_frame(*test_workspace(), *image, scene, frame, RenderOptions{aa, aa_samples, mb, mb_samples, filter});
    }
    Rgb at(int row, int column) const {
        const uint32_t p = image->pixels[row * IMAGE_WIDTH + column];
        EXPECT_EQ(p >> 24, 0u);
        return {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
    }
    bool all_black() const {
        for (int p = 0; p < IMAGE_PIXELS; ++p)
            if (image->pixels[p]) return false;
        return true;
    }
};

TEST(FilterGrid, SideForSampleCount) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 2}, {9, 3}, {10, 4}, {16, 4},
                            {17, 5}, {81, 9}, {100, 10}, {121, 11}, {122, 11}, {1000, 11}};
    for (const auto& c : cases) EXPECT_EQ(filter_grid_size(c[0]), c[1]) << c[0];
}

TEST(FilterGrid, TotalWeightOfThePositionsUsed) {
    FilterWeightTable weights;
    const int cases[][3] = {{1, 1, 1},  {2, 4, 9},     {3, 9, 16},   {4, 16, 64},
                            {5, 25, 81}, {9, 81, 625}, {10, 100, 1225}, {11, 121, 1296}};
    for (const auto& c : cases) {
        EXPECT_EQ(build_filter_weights(weights, c[0], 1), c[1]) << "box " << c[0];
        EXPECT_EQ(build_filter_weights(weights, c[0], 0), c[2]) << "bartlett " << c[0];
    }
    build_filter_weights(weights, 4, 0);
    EXPECT_EQ(weights[2][2], 9);
    EXPECT_EQ(weights[0][0], 1);
    EXPECT_EQ(weights[1][2], 6);
}

TEST_F(RenderFrame, PlainPathShowsTheTopmostObject) {
    add_object(scene, make_object({{1, rectangle(10, 10, 50, 50)}}, 10, 20, 30));
    add_object(scene, make_object({{1, rectangle(30, 30, 70, 70)}}, 40, 50, 60));
    render(1, false, 16, false, 8);
    EXPECT_EQ(at(20, 20), (Rgb{10, 20, 30}));
    EXPECT_EQ(at(40, 40), (Rgb{40, 50, 60}));
    EXPECT_EQ(at(5, 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(80, 80), (Rgb{0, 0, 0}));
}

TEST_F(RenderFrame, OneAntialiasingSampleEqualsThePlainPath) {
    add_object(scene, make_object({{1, {{10.3f, 7.7f}, {90.2f, 33.1f}, {40.6f, 80.9f}}},
                                   {9, {{310.3f, 107.7f}, {590.2f, 133.1f}, {340.6f, 380.9f}}}}, 9, 8, 7));
    std::vector<uint32_t> plain(IMAGE_PIXELS);
    for (int frame : {1, 4, 12}) {
        render(frame, false, 0, false, 0);
        std::memcpy(plain.data(), image->pixels, sizeof(uint32_t) * IMAGE_PIXELS);
        render(frame, true, 1, false, 0);
        EXPECT_EQ(std::memcmp(plain.data(), image->pixels, sizeof(uint32_t) * IMAGE_PIXELS), 0) << frame;
    }
}

// The 10..20 square in (200, 100, 50) on black, frame 1.
struct PixelCase {
    int row, column;
    Rgb colour;
};
const PixelCase SQUARE_EDGES[] = {
    {10, 10, {88, 44, 22}},  {10, 11, {133, 66, 33}}, {10, 19, {133, 66, 33}},
    {10, 20, {44, 22, 11}},  {20, 20, {66, 33, 16}},  {15, 15, {200, 100, 50}},
    {9, 10, {0, 0, 0}},      {9, 15, {0, 0, 0}},
};

TEST_F(RenderFrame, BartlettFourSamplesWeighTheSquaresEdges) {
    add_object(scene, make_object({{1, rectangle(10, 10, 20, 20)}}, 200, 100, 50));
    render(1, true, 4, false, 0, 0);
    for (const PixelCase& c : SQUARE_EDGES) EXPECT_EQ(at(c.row, c.column), c.colour) << c.row << "," << c.column;
}

TEST_F(RenderFrame, BoxNineSamplesWithTwoSubFramesGiveTheSameSquare) {
    // Motion blur with 3 samples at frame 1: time 0.5 is skipped, 1.0 and 1.5 count.
    add_object(scene, make_object({{1, rectangle(10, 10, 20, 20)}}, 200, 100, 50));
    render(1, true, 9, true, 3, 1);
    for (const PixelCase& c : SQUARE_EDGES) EXPECT_EQ(at(c.row, c.column), c.colour) << c.row << "," << c.column;
}

TEST_F(RenderFrame, MotionBlurAveragesTheSubFrames) {
    // x from 10..20 at frame 1 to 15..25 at frame 2: 12.5..22.5 at time 1.5.
    add_object(scene, make_object({{1, rectangle(10, 10, 20, 20)}, {2, rectangle(15, 10, 25, 20)}}, 200, 100, 50));
    render(1, false, 0, true, 2);
    for (int c = 10; c <= 12; ++c) EXPECT_EQ(at(15, c), (Rgb{100, 50, 25})) << c;
    for (int c = 13; c <= 19; ++c) EXPECT_EQ(at(15, c), (Rgb{200, 100, 50})) << c;
    for (int c = 20; c <= 22; ++c) EXPECT_EQ(at(15, c), (Rgb{100, 50, 25})) << c;
    EXPECT_EQ(at(15, 23), (Rgb{0, 0, 0}));
}

TEST_F(RenderFrame, SubFramesBeforeTheFirstFrameAreNotCounted) {
    // Eight samples at frame 1: 0.4, 0.6 and 0.8 are skipped; 1.0 .. 1.8 give K = 5.
    // The pixel at column 45 is covered at 1.2 and 1.4 only.
    add_object(scene, make_object({{1, rectangle(0, 10, 30, 20)}, {2, rectangle(100, 10, 130, 20)}}, 200, 100, 0));
    render(1, false, 0, true, 8);
    EXPECT_EQ(at(15, 45), (Rgb{80, 40, 0}));
}

TEST_F(RenderFrame, NothingCountedMeansBlack) {
    add_object(scene, make_object({{1, rectangle(0, 0, 600, 400)}}));
    render(0, false, 0, true, 8);
    EXPECT_TRUE(all_black());
    render(-3, true, 16, false, 0);
    EXPECT_TRUE(all_black());
    render(5, false, 0, true, 0);
    EXPECT_TRUE(all_black());
    render(5, false, 0, true, -4);
    EXPECT_TRUE(all_black());
    render(0, false, 0, false, 0);  // the plain path draws any frame
    EXPECT_EQ(at(0, 0), (Rgb{200, 100, 50}));
}

TEST_F(RenderFrame, EmptySceneIsBlackAndEveryRenderStartsClean) {
    add_object(scene, make_object({{1, rectangle(0, 0, 600, 400)}}));
    render(1, false, 0, false, 0);
    clear_scene(scene);
    for (bool sampled : {false, true}) {
        render(1, sampled, 16, sampled, 8);
        EXPECT_TRUE(all_black());
    }
}

TEST_F(RenderFrame, InteriorPixelsAreExactAtExtremeSampleCounts) {
    // Integer accumulation: a fully covered pixel keeps its exact colour for any
    // grid and sub-frame count, far beyond the panel's limits.
    add_object(scene, make_object({{1, rectangle(100, 100, 200, 200)}}, 255, 1, 254));
    render(3, true, 1000, true, 40, 0);
    EXPECT_EQ(at(150, 150), (Rgb{255, 1, 254}));
    render(3, true, 121, true, 3, 1);
    EXPECT_EQ(at(150, 150), (Rgb{255, 1, 254}));
    EXPECT_EQ(at(50, 50), (Rgb{0, 0, 0}));
}

TEST_F(RenderFrame, DefaultGridSpansHalfAPixelBeforeToOneAfter) {
    // 16 Bartlett samples: offsets -0.5, 0, 0.5, 1 with weights 2, 3, 2, 1 (W = 64).
    // A left edge at x = 10.25 covers column 10 only at offset -0.5 (weight 2 of 8),
    // column 11 at -0.5, 0 and 0.5 (7 of 8), column 12 always.
    add_object(scene, make_object({{1, rectangle(10.25f, 0, 300, 400)}}, 200, 0, 0));
    render(1, true, 16, false, 0, 0);
    EXPECT_EQ(at(200, 10).r, 200u * 2 / 8);
    EXPECT_EQ(at(200, 11).r, 200u * 7 / 8);
    EXPECT_EQ(at(200, 12).r, 200u);
    EXPECT_EQ(at(200, 9).r, 0u);
}

// ---- the kept sub-frame store between two frames --------------------------------

// Frame 5 keeps its sub-frame at 5.5 (three sub-frames, half a frame apart), which
// frame 6 adds again only when nothing it was made from has changed since. Each case
// changes one thing the panel or the Edit Screen can change between two renders; frame
// 6 must then be what a workspace that never saw frame 5 renders.
struct BetweenFrames {
    const char* change;
    RenderOptions frame_5;
    RenderOptions frame_6;
    void (*edit)(Scene& scene);
    bool kept_sub_frame_used;
};

void leave_as_is(Scene&) {}
void recolour(Scene& scene) { scene.objects[1]->green = 250; }
void delete_last_object(Scene& scene) { free_scene_object(scene.objects[--scene.object_count]); }
void delete_last_vertex(Scene& scene) { --scene.objects[2]->vertex_count; }
void move_a_key(Scene& scene) { scene.objects[0]->keyframes[1].points[2].x += 7; }

// Three overlapping moving polygons; the last one drawn on top has five vertices.
void build_moving_scene(Scene& scene) {
    add_object(scene,
               make_object({{1, rectangle(40, 40, 200, 160)}, {10, rectangle(140, 90, 330, 260)}}, 200, 20, 20));
    add_object(scene,
               make_object({{1, {{300, 50}, {420, 120}, {330, 230}}}, {10, {{250, 150}, {380, 200}, {270, 340}}}},
                           20, 120, 220));
    add_object(scene, make_object({{1, {{100, 200}, {160, 180}, {220, 240}, {190, 330}, {120, 300}}},
                                   {10, {{180, 220}, {240, 200}, {300, 260}, {270, 350}, {200, 320}}}},
                                  240, 240, 40));
}

bool same_frames(const FrameImage& a, const FrameImage& b) {
    return std::memcmp(a.pixels, b.pixels, sizeof(uint32_t) * IMAGE_PIXELS) == 0;
}

TEST_F(RenderFrame, ASubFrameKeptByTheLastFrameIsUsedOnlyIfNothingItWasMadeFromChanged) {
    const RenderOptions bartlett_4{true, 4, true, 3, BARTLETT_FILTER};
    const RenderOptions box_4{true, 4, true, 3, 1};
    const RenderOptions bartlett_9{true, 9, true, 3, BARTLETT_FILTER};
    const RenderOptions five_subframes{true, 4, true, 5, BARTLETT_FILTER};
    const BetweenFrames cases[] = {
        {"nothing", bartlett_4, bartlett_4, leave_as_is, true},
        {"filter: Box, then Bartlett", box_4, bartlett_4, leave_as_is, false},
        {"filter: Bartlett, then Box", bartlett_4, box_4, leave_as_is, false},
        {"grid size: 2, then 3", bartlett_4, bartlett_9, leave_as_is, false},
        {"sub-frame times: 3, then 5 sub-frames", bartlett_4, five_subframes, leave_as_is, false},
        {"object count: the top object deleted", bartlett_4, bartlett_4, delete_last_object, false},
        {"vertex count: a vertex deleted", bartlett_4, bartlett_4, delete_last_vertex, false},
        {"colour", bartlett_4, bartlett_4, recolour, false},
        {"positions: a key's vertex moved", bartlett_4, bartlett_4, move_a_key, false},
    };
    FrameImage* fresh = create_frame_image();
    FrameImage* unchanged = create_frame_image();
    for (const BetweenFrames& c : cases) {
        clear_scene(scene);
        build_moving_scene(scene);
        auto workspace = create_render_workspace();
        render_frame(*workspace, *image, scene, 5, c.frame_5);
        render_frame(*create_render_workspace(), *unchanged, scene, 6, c.frame_5);
        const long long reused_before = render_counters(*workspace).subframes_reused;
        c.edit(scene);
        render_frame(*workspace, *image, scene, 6, c.frame_6);
        render_frame(*create_render_workspace(), *fresh, scene, 6, c.frame_6);

        EXPECT_TRUE(same_frames(*image, *fresh)) << c.change;
        EXPECT_EQ(render_counters(*workspace).subframes_reused, reused_before + (c.kept_sub_frame_used ? 1 : 0))
            << c.change;
        if (!c.kept_sub_frame_used) {
            EXPECT_FALSE(same_frames(*fresh, *unchanged)) << c.change << " shows in frame 6";
        }
    }
    for (FrameImage* other : {fresh, unchanged}) {
        delete[] other->pixels;
        delete other;
    }
}

// A frame shared between two workspaces: each renders and keeps some grid rows of
// frame 5's sub-frame at 5.5. Frame 6 of the same part adds its kept rows again; a
// whole frame 6 on one of those workspaces must not take a part's rows for the sub-frame.
TEST_F(RenderFrame, ASubFrameKeptByAPartOfAFrameIsUsedOnlyForTheSameRows) {
    build_moving_scene(scene);
    const RenderOptions options{true, 9, true, 3, BARTLETT_FILTER};  // rows of 3 go round 2 parts
    FrameImage* fresh = create_frame_image();
    render_frame(*create_render_workspace(), *fresh, scene, 6, options);

    RenderWorkspacePtr parts[] = {create_render_workspace(), create_render_workspace()};
    for (int k = 0; k < 2; ++k) render_frame_part(*parts[k], scene, 5, options, FramePart{k, 2});
    RenderWorkspace* both[] = {parts[0].get(), parts[1].get()};
    finish_frame(both, 2, *image, scene, 5, options);
    for (int k = 0; k < 2; ++k) render_frame_part(*parts[k], scene, 6, options, FramePart{k, 2});
    finish_frame(both, 2, *image, scene, 6, options);
    EXPECT_TRUE(same_frames(*image, *fresh)) << "frame 6 in two parts";
    for (int k = 0; k < 2; ++k) EXPECT_EQ(render_counters(*parts[k]).subframes_reused, 1) << "part " << k;

    // Each keeps its rows of 6.5 now; frame 7 whole, on either, renders all of 6.5.
    FrameImage* fresh_7 = create_frame_image();
    render_frame(*create_render_workspace(), *fresh_7, scene, 7, options);
    for (int k = 0; k < 2; ++k) {
        render_frame(*parts[k], *image, scene, 7, options);
        EXPECT_TRUE(same_frames(*image, *fresh_7)) << "frame 7 whole after part " << k;
        EXPECT_EQ(render_counters(*parts[k]).subframes_reused, 1) << "part " << k;
    }
    for (FrameImage* other : {fresh, fresh_7}) {
        delete[] other->pixels;
        delete other;
    }
}

// ---- the final division -----------------------------------------------------------

// Every total weight the renderer can divide by (grid sides 1..11, both filters, 1..25
// sub-frames counted): a fully covered pixel keeps exactly its object's colour. Ten
// small still squares carry thirty channel values.
TEST_F(RenderFrame, FullyCoveredPixelsKeepTheirColourForEveryTotalWeight) {
    const int values[30] = {255, 254, 253, 251, 250, 247, 241, 233, 200, 199, 171, 160, 128, 127, 113,
                            101, 99,  77,  64,  63,  51,  37,  33,  29,  17,  13,  7,   3,   2,   1};
    for (int i = 0; i < 10; ++i) {
        const float x = 20.0f + 40.0f * i;
        add_object(scene, make_object({{1, rectangle(x, 20, x + 8, 28)}}, values[3 * i], values[3 * i + 1],
                                      values[3 * i + 2]));
    }
    FilterWeightTable weights;
    int renders = 0, wrong = 0;
    for (int n = 1; n <= MAX_GRID_SIZE; ++n) {
        for (int filter : {BARTLETT_FILTER, 1}) {
            const int total = build_filter_weights(weights, n, filter);
            for (int subframes = 1; subframes <= 25; ++subframes) {
                // At frame 2 every sub-frame is at or after time 1, so all are counted.
                render(2, true, n * n, true, subframes, filter);
                ++renders;
                for (int i = 0; i < 10; ++i) {
                    const Rgb expected{static_cast<uint32_t>(values[3 * i]), static_cast<uint32_t>(values[3 * i + 1]),
                                       static_cast<uint32_t>(values[3 * i + 2])};
                    const Rgb got = at(24, 24 + 40 * i);
                    if (got == expected) continue;
                    if (++wrong <= 10)
                        ADD_FAILURE() << "total weight " << total << " x " << subframes << " (grid " << n << ", filter "
                                      << filter << "): " << got << " for " << expected;
                }
            }
        }
    }
    EXPECT_EQ(renders, 11 * 2 * 25);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
