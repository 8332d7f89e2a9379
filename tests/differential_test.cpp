// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped renderer against the simple reference renderer on random scenes:
// every image must be identical, pixel for pixel.
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "batch/render_job.h"
#include "render/renderer.h"
#include "tests/reference/reference_renderer.h"
#include "tests/test_scenes.h"

namespace {

// Coordinates of every kind that has broken scan converters: ordinary ones, whole
// and half pixels, far off the image, huge, slivers and nearly horizontal edges.
float random_coordinate(std::mt19937& rng, float extent, float previous) {
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (kind(rng)) {
        case 0: return std::floor(unit(rng) * extent);                       // whole pixel
        case 1: return std::floor(unit(rng) * extent) + 0.5f;                // half pixel
        case 2: return unit(rng) * extent * 3 - extent;                      // off the image
        case 3: return (unit(rng) - 0.5f) * 2.0e6f;                          // huge
        case 4: return previous + (unit(rng) - 0.5f) * 0.01f;                // sliver / nearly flat
        case 5: return previous;                                             // horizontal / vertical
        case 6: return previous + (unit(rng) < 0.5f ? 0.5f : -0.5f);
        default: return unit(rng) * (extent + 40) - 20;
    }
}

SceneObject* random_object(std::mt19937& rng) {
    std::uniform_int_distribution<int> small(0, 9);
    const int pick = small(rng);
    const int vertices = pick < 2 ? 1 + pick : (pick < 8 ? 3 + small(rng) : 3 + (int)(rng() % 98));
    const int keys = 1 + small(rng) % 4;
    SceneObject* record = new_scene_object();
    record->vertex_count = vertices;
    record->red = rng() % 256;
    record->green = rng() % 256;
    record->blue = rng() % 256;
    int frame = rng() % 4 == 0 ? 1 + (int)(rng() % 5) : 1;  // sometimes no key at frame 1
    for (int k = 0; k < keys; ++k) {
        Keyframe& key = record->keyframes[record->keyframe_count++];
        key.frame = frame;
        frame += 1 + (int)(rng() % 12);
        float x = 300, y = 200;
        for (int j = 0; j < vertices; ++j) {
            x = random_coordinate(rng, IMAGE_WIDTH, x);
            y = random_coordinate(rng, IMAGE_HEIGHT, y);
            key.points[j] = {x, y};
        }
    }
    return record;
}

struct Settings {
    int frame;
    bool antialias;
    int aa_samples;
    bool motion_blur;
    int mb_samples;
    int filter;
};

// Renders the scene with tweenly's renderer and with the reference; answers "" when
// every pixel agrees, else where they first differ and with which settings.
std::string differs_from_reference(const Scene& scene, FrameImage& fast, FrameImage& simple, int seed,
                                   const Settings& s) {
    render_frame(*test_workspace(), fast, scene, s.frame,
                 RenderOptions{s.antialias, s.aa_samples, s.motion_blur, s.mb_samples, s.filter});
    reference::render_frame(simple, scene, s.frame, s.antialias, s.aa_samples, s.motion_blur, s.mb_samples,
                            s.filter);
    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        if (fast.pixels[p] == simple.pixels[p]) continue;
        return "seed " + std::to_string(seed) + ": row " + std::to_string(p / IMAGE_WIDTH) + " column " +
               std::to_string(p % IMAGE_WIDTH) + " frame " + std::to_string(s.frame) + " aa " +
               std::to_string(s.antialias) + "/" + std::to_string(s.aa_samples) + " mb " +
               std::to_string(s.motion_blur) + "/" + std::to_string(s.mb_samples) + " filter " +
               std::to_string(s.filter);
    }
    return "";
}

Settings random_settings(std::mt19937& rng) {
    const int aa_choices[] = {1, 2, 3, 4, 5, 9, 16};
    const int mb_choices[] = {0, 1, 2, 3, 4, 5};
    Settings s;
    s.frame = rng() % 10 == 0 ? -(int)(rng() % 3) : 1 + (int)(rng() % 40);
    s.antialias = rng() % 2;
    s.aa_samples = aa_choices[rng() % 7];
    s.motion_blur = rng() % 2;
    s.mb_samples = mb_choices[rng() % 6];
    s.filter = rng() % 2;
    return s;
}

class Differential : public SceneTest {};

TEST_F(Differential, RandomScenesRenderIdenticallyToTheReference) {
    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    for (unsigned seed = 1; seed <= 220; ++seed) {
        std::mt19937 rng(seed);
        clear_scene(scene);
        const int objects = 1 + rng() % MAX_OBJECTS;
        for (int i = 0; i < objects; ++i) add_object(scene, random_object(rng));
        Settings s = random_settings(rng);
        if (seed % 110 == 0) {
            // Hundreds of passes, Box and Bartlett.
            s = {s.frame < 1 ? 7 : s.frame, true, 16, true, 25, static_cast<int>(seed / 110 % 2)};
        } else if (seed % 55 == 0) {
            // The largest grid, Bartlett, over 7 and 13 sub-frames: more weight than one
            // level of packed sums holds, and then more than two, so that they are
            // spilled into the wide totals on the way.
            s = {s.frame < 1 ? 7 : s.frame, true, 121, true, seed == 55 ? 7 : 13, 0};
        }

        ASSERT_EQ(differs_from_reference(scene, *fast, *simple, static_cast<int>(seed), s), "");
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

// A sliver: a triangle whose two edges from its apex, on whole coordinates, have
// slopes dx/dy of one sign less than 0.001 apart (sometimes equal, sometimes just
// over the limit or of opposite signs), so that in the apex row they meet on a whole
// column. Keys move it by whole pixels, so key frames keep the apex whole.
SceneObject* sliver_object(std::mt19937& rng) {
    const float deltas[] = {0.0f, 1.0e-5f, 2.0e-4f, 5.0e-4f, 9.0e-4f, 1.2e-3f, 3.0e-3f};
    const float slope = rng() % 4 == 0 ? 0.0f : static_cast<float>(static_cast<int>(rng() % 401) - 200) / 100.0f;
    const float delta = deltas[rng() % 7] * (rng() % 2 == 0 ? 1.0f : -1.0f);
    const float length = static_cast<float>(20 + rng() % 200) * (rng() % 4 == 0 ? -1.0f : 1.0f);  // apex on top or below
    SceneObject* record = new_scene_object();
    record->vertex_count = 3;
    record->red = 128 + rng() % 128;
    record->green = rng() % 256;
    record->blue = 128 + rng() % 128;
    const int keys = 1 + rng() % 2;
    float x = static_cast<float>(20 + rng() % 560), y = static_cast<float>(20 + rng() % 360);
    for (int k = 0; k < keys; ++k) {
        Keyframe& key = record->keyframes[record->keyframe_count++];
        key.frame = 1 + 6 * k;
        key.points[0] = {x, y};
        key.points[1] = {x + slope * length, y + length};
        key.points[2] = {x + (slope + delta) * length, y + length};
        x += static_cast<float>(static_cast<int>(rng() % 21) - 10);
        y += static_cast<float>(static_cast<int>(rng() % 21) - 10);
    }
    return record;
}

// A random polygon with some vertices not finite or near the float limit, in some or
// all keys: the edges through a non-finite vertex are left out, so rows have an odd
// number of edges and the last one runs to the right edge of the image; slopes between
// vertices near the limit overflow.
SceneObject* broken_object(std::mt19937& rng) {
    SceneObject* record = random_object(rng);
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f};
    const int broken = 1 + rng() % 2;
    for (int b = 0; b < broken; ++b) {
        const int vertex = static_cast<int>(rng() % static_cast<unsigned>(record->vertex_count));
        const float value = values[rng() % 5];
        const bool every_key = rng() % 2 == 0;
        const int first_key = every_key ? 0 : static_cast<int>(rng() % static_cast<unsigned>(record->keyframe_count));
        const int last_key = every_key ? record->keyframe_count - 1 : first_key;
        for (int k = first_key; k <= last_key; ++k) {
            Point2f& point = record->keyframes[k].points[vertex];
            switch (rng() % 3) {
                case 0: point.x = value; break;
                case 1: point.y = value; break;
                default: point = {value, value}; break;
            }
        }
    }
    return record;
}

// Scenes of slivers and broken polygons among ordinary ones, each rendered plain (one
// copy of each polygon) and antialiased (the copies of a grid row scanned together),
// sometimes with motion blur, at a key frame and between keys.
TEST_F(Differential, SliversAndUnpairedEdgesRenderIdenticallyToTheReference) {
    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    const int aa_choices[] = {1, 2, 3, 4, 9, 25};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed + 5000);
        clear_scene(scene);
        const int objects = 2 + rng() % (MAX_OBJECTS - 1);
        for (int i = 0; i < objects; ++i) {
            const unsigned kind = rng() % 5;
            add_object(scene, kind < 2 ? sliver_object(rng) : (kind < 4 ? broken_object(rng) : random_object(rng)));
        }
        Settings sampled{rng() % 3 == 0 ? 4 : 1, true, aa_choices[rng() % 6], rng() % 4 == 0, 3, static_cast<int>(rng() % 2)};
        for (const Settings& s : {Settings{sampled.frame, false, 0, false, 0, 0}, sampled}) {
            EXPECT_EQ(differs_from_reference(scene, *fast, *simple, static_cast<int>(seed), s), "");
        }
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

// Bartlett grids whose rows lie whole image rows apart (sides 2 to 5, 8, 9) paint the
// lower row's spans from the upper one's, and add the upper one's rows again for it,
// in the rows where every edge of a polygon moves down exactly. End points around the
// powers of two, where y and y + 1 are rounded to different steps, and around the top
// and bottom rows, where one copy is cut and the other is not, and polygons reaching
// past the top and the bottom of the image, must still render as the reference.
TEST_F(Differential, GridRowsAWholeRowApartRenderAsTheReference) {
    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    const int aa_choices[] = {4, 9, 16, 25, 64, 81};
    const float near[] = {16.0f, 32.0f, 64.0f, 128.0f, 256.0f, 0.0f, 399.0f, 200.0f, -2.0f, 401.0f};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed + 9000);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        clear_scene(scene);
        const int objects = 1 + rng() % MAX_OBJECTS;
        for (int i = 0; i < objects; ++i) {
            SceneObject* record = new_scene_object();
            record->vertex_count = 3 + rng() % (MAX_VERTICES - 2);
            record->red = rng() % 256, record->green = rng() % 256, record->blue = rng() % 256;
            record->keyframe_count = 1;
            record->keyframes[0].frame = 1;
            const float x = 20.0f + unit(rng) * 560.0f;
            // Most polygons gather around one height; some reach from above the image
            // to below it, with a few end points near a power of two.
            const bool tall = rng() % 4 == 0;
            const float centre = near[rng() % 10];
            const float spread = rng() % 4 == 0 ? 40.0f : 2.0f;
            for (int j = 0; j < record->vertex_count; ++j) {
                float y = centre + (unit(rng) - 0.5f) * spread;
                if (tall) y = rng() % 8 == 0 ? near[rng() % 5] + (unit(rng) - 0.5f) * 2.0f : -30.0f + unit(rng) * 460.0f;
                record->keyframes[0].points[j] = {x + (unit(rng) - 0.5f) * 80.0f, y};
            }
            add_object(scene, record);
        }
        const Settings s{1, true, aa_choices[rng() % 6], rng() % 3 == 0, 3, BARTLETT_FILTER};
        EXPECT_EQ(differs_from_reference(scene, *fast, *simple, static_cast<int>(seed), s), "");
    }
    // Zigzags of a hundred points across the whole image, ten of them: the first one's
    // lower points just below 256, so that the grid row below paints the rows above
    // 256 itself, with the others' spans from the store, which cannot hold them all
    // (the objects it could not keep are scanned).
    {
        clear_scene(scene);
        for (int i = 0; i < MAX_OBJECTS; ++i) {
            const float low = i == 0 ? 256.0f - 0x1p-16f : 395.75f - i;
            std::vector<Point2f> zigzag;
            for (int j = 0; j < MAX_VERTICES; ++j) zigzag.push_back({3.0f + 5.9f * j + 0.37f * i, j % 2 == 0 ? 4.25f + i : low});
            add_object(scene, make_object({{1, zigzag}}, 25 * i, 255 - 20 * i, 90));
        }
        const Settings s{1, true, 16, false, 3, BARTLETT_FILTER};
        EXPECT_EQ(differs_from_reference(scene, *fast, *simple, 1, s), "") << "zigzags";
    }
    // A y so small that y + 1 rounds to 1 (in float and in double): the upper copy's
    // edge from it is not flat, the lower copy's is, and fills a column.
    {
        clear_scene(scene);
        add_object(scene, make_object({{1, {{1.9e-38f, 6.25e-39f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}}}));
        for (const int aa : {4, 16}) {
            const Settings s{1, true, aa, false, 3, BARTLETT_FILTER};
            EXPECT_EQ(differs_from_reference(scene, *fast, *simple, 1, s), "") << "a y of 6.25e-39, aa " << aa;
        }
    }
    // A rectangle whose top lies just below a power of two: y - 1/2 stays in its row,
    // y + 1/2 is rounded up to the next one, so the lower copy starts two rows below
    // the upper one's first row.
    for (const float top : {256.0f - 0x1p-16f, 128.0f - 0x1p-17f, 64.0f - 0x1p-18f}) {
        clear_scene(scene);
        add_object(scene, make_object({{1, rectangle(100.0f, top, 500.0f, 300.0f)}}));
        for (const int aa : {4, 16, 64}) {
            const Settings s{1, true, aa, false, 3, BARTLETT_FILTER};
            EXPECT_EQ(differs_from_reference(scene, *fast, *simple, 1, s), "") << "top " << top << " aa " << aa;
        }
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

bool same_pixels(const FrameImage& a, const FrameImage& b) {
    return std::memcmp(a.pixels, b.pixels, sizeof(uint32_t) * IMAGE_PIXELS) == 0;
}

// Frames rendered one after another by one renderer reuse the sub-frames they share
// with the frame before (with motion blur); every frame must still be the reference's.
// Halfway, an object changes colour: nothing rendered before may be reused for it.
// The last seeds take grids wider than eight lanes: Bartlett 9 x 9, with grid rows one
// image row apart, in two groups of lanes whose words differ in width; Bartlett 11 x 11,
// Box 9 x 9 and Box 10 x 10 in one wide group (the last with two lanes to spare).
TEST_F(Differential, ConsecutiveFramesWithMotionBlurRenderAsTheReference) {
    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    long long reused = 0;
    struct WideGrid {
        int samples, filter;
    };
    const WideGrid wide_grids[] = {{81, BARTLETT_FILTER}, {121, BARTLETT_FILTER}, {81, 1}, {100, 1}};
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 rng(seed + 1000);
        clear_scene(scene);
        const int objects = 1 + rng() % MAX_OBJECTS;
        for (int i = 0; i < objects; ++i) add_object(scene, random_object(rng));
        const int aa_choices[] = {1, 4, 9};
        const int mb_choices[] = {3, 5, 8, 13};
        const bool wide = seed > 12;
        const bool antialias = wide || seed % 3 != 0;
        const int aa = wide ? wide_grids[seed - 13].samples : aa_choices[rng() % 3];
        const int mb = wide ? 3 : mb_choices[rng() % 4];
        const int filter = wide ? wide_grids[seed - 13].filter : static_cast<int>(rng() % 2);
        auto workspace = create_render_workspace();
        for (int frame = 3; frame <= 8; ++frame) {
            if (frame == 6) scene.objects[0]->red = (scene.objects[0]->red + 101) % 256;
            render_frame(*workspace, *fast, scene, frame, RenderOptions{antialias, aa, true, mb, filter});
            reference::render_frame(*simple, scene, frame, antialias, aa, true, mb, filter);
            ASSERT_TRUE(same_pixels(*fast, *simple)) << "seed " << seed << " frame " << frame << " aa " << antialias
                                                     << "/" << aa << " mb " << mb << " filter " << filter;
        }
        reused += render_counters(*workspace).subframes_reused;
    }
    EXPECT_GT(reused, 50) << "shared sub-frames are rendered once";
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

// A range job on several workers hands on, in order, the frames one renderer gives
// rendering them one by one.
TEST_F(Differential, RangeOnSeveralWorkersMatchesOneByOne) {
    std::mt19937 rng(77);
    for (int i = 0; i < 6; ++i) add_object(scene, random_object(rng));
    RenderOptions options;
    options.antialias = true;
    options.aa_samples = 4;
    options.motion_blur = true;
    options.mb_samples = 5;
    FrameImage* image = create_frame_image();
    for (int threads : {1, 2, 3}) {
        std::vector<std::vector<uint32_t>> frames;
        std::vector<long> order;
        render_frame_range(scene, *image, 2, 12, options, nullptr,
                           [&](const RenderedFrame& rendered) {
                               order.push_back(rendered.frame);
                               frames.emplace_back(rendered.image.pixels, rendered.image.pixels + IMAGE_PIXELS);
                               return true;
                           },
                           threads);
        ASSERT_EQ(order.size(), 11u) << threads << " threads";
        auto alone = create_render_workspace();
        FrameImage* expected = create_frame_image();
        for (size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(order[k], static_cast<long>(2 + k)) << threads << " threads";
            render_frame(*alone, *expected, scene, static_cast<int>(order[k]), RenderOptions{true, 4, true, 5, 0});
            EXPECT_TRUE(std::memcmp(frames[k].data(), expected->pixels, sizeof(uint32_t) * IMAGE_PIXELS) == 0)
                << threads << " threads, frame " << order[k];
        }
        EXPECT_TRUE(std::memcmp(image->pixels, frames.back().data(), sizeof(uint32_t) * IMAGE_PIXELS) == 0)
            << "the image holds the last frame";
        delete[] expected->pixels;
        delete expected;
    }
    delete[] image->pixels;
    delete image;
}

// Ranges too short to go round the workers share each frame among them (the workers
// take grid rows as they go, and carry kept rows from frame to frame): on random
// scenes and settings every frame must be the one-by-one render's. The last seeds
// take grids of a wide group and of chains of grid rows one image row apart.
TEST_F(Differential, ShortRangesSharedAmongWorkersMatchOneByOne) {
    FrameImage* shared = create_frame_image();
    FrameImage* expected = create_frame_image();
    for (unsigned seed = 1; seed <= 63; ++seed) {
        std::mt19937 rng(seed + 1000);
        clear_scene(scene);
        const int objects = 1 + rng() % MAX_OBJECTS;
        for (int i = 0; i < objects; ++i) add_object(scene, random_object(rng));
        Settings s = random_settings(rng);
        if (seed == 61) s = {s.frame < 1 ? 5 : s.frame, true, 121, true, 3, BARTLETT_FILTER};
        if (seed == 62) s = {s.frame < 1 ? 5 : s.frame, true, 100, true, 4, 1};
        if (seed == 63) s = {s.frame < 1 ? 5 : s.frame, true, 81, true, 5, BARTLETT_FILTER};
        const RenderOptions options{s.antialias, s.aa_samples, s.motion_blur, s.mb_samples, s.filter};
        const long first = s.frame, last = s.frame + static_cast<long>(seed % 3);
        const int threads = 2 + static_cast<int>(seed % 2);
        std::vector<std::vector<uint32_t>> frames;
        render_frame_range(scene, *shared, first, last, options, nullptr,
                           [&](const RenderedFrame& rendered) {
                               frames.emplace_back(rendered.image.pixels, rendered.image.pixels + IMAGE_PIXELS);
                               return true;
                           },
                           threads);
        ASSERT_EQ(frames.size(), static_cast<size_t>(last - first + 1)) << "seed " << seed;
        auto alone = create_render_workspace();
        for (long frame = first; frame <= last; ++frame) {
            render_frame(*alone, *expected, scene, static_cast<int>(frame), options);
            EXPECT_TRUE(std::memcmp(frames[frame - first].data(), expected->pixels,
                                    sizeof(uint32_t) * IMAGE_PIXELS) == 0)
                << "seed " << seed << ", frame " << frame << " of " << first << ".." << last << ", " << threads
                << " workers, aa " << s.antialias << "/" << s.aa_samples << " mb " << s.motion_blur << "/"
                << s.mb_samples << " filter " << s.filter;
        }
    }
    for (FrameImage* image : {shared, expected}) {
        delete[] image->pixels;
        delete image;
    }
}

// Combs of slanted teeth reaching through every row: in every row each tooth edge
// leaves columns where the grid positions differ, tens of thousands of them in one
// antialiasing row, and teeth of three objects cross each other's ends.
TEST_F(Differential, CombsOfSlantedTeethRenderAsTheReference) {
    for (int comb = 0; comb < 3; ++comb) {
        SceneObject* record = new_scene_object();
        record->vertex_count = MAX_VERTICES;
        record->red = 60 + 70 * comb, record->green = 200 - 50 * comb, record->blue = 90;
        record->keyframe_count = 1;
        record->keyframes[0].frame = 1;
        for (int j = 0; j < MAX_VERTICES; ++j)
            record->keyframes[0].points[j] = {6.0f * j + 2.37f * comb + 0.13f, j % 2 == 0 ? -10.0f : 410.0f};
        add_object(scene, record);
    }
    auto workspace = create_render_workspace();
    FrameImage* fast = create_frame_image();
    FrameImage* simple = create_frame_image();
    for (int filter : {0, 1}) {
        render_frame(*workspace, *fast, scene, 1, RenderOptions{true, 4, false, 0, filter});
        reference::render_frame(*simple, scene, 1, true, 4, false, 0, filter);
        EXPECT_TRUE(same_pixels(*fast, *simple)) << "filter " << filter;
    }
    for (FrameImage* image : {fast, simple}) {
        delete[] image->pixels;
        delete image;
    }
}

}  // namespace
