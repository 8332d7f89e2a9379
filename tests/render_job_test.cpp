// SPDX-License-Identifier: GPL-3.0-or-later
// The range job: its ring of frame images on long plain ranges, a job stopped by its
// caller, and a render that keeps its snapshot while the editor replaces the live scene.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/render_job.h"
#include "files/scene_file.h"
#include "file_test_support.h"
#include "render/renderer.h"
#include "tests/test_scenes.h"

namespace {

using Pixels = std::vector<uint32_t>;

struct OwnedImage {
    Pixels pixels = Pixels(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
};

// FNV-1a over the pixels: enough to tell two frames apart without keeping a hundred.
uint64_t fingerprint(const FrameImage& image) {
    uint64_t hash = 1469598103934665603ull;
    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        hash = (hash ^ image.pixels[p]) * 1099511628211ull;
    }
    return hash;
}

// Frames first..last of `scene`, one by one on one workspace.
std::vector<uint64_t> one_by_one(const Scene& scene, long first, long last, const RenderOptions& options) {
    auto workspace = create_render_workspace();
    OwnedImage out;
    std::vector<uint64_t> prints;
    for (long frame = first; frame <= last; ++frame) {
        render_frame(*workspace, out.image, scene, static_cast<int>(frame), options);
        prints.push_back(fingerprint(out.image));
    }
    return prints;
}

// Runs `body` in a child process and answers its exit status, or -1 when it has not
// finished within `limit` (the child is then killed). A job that hangs fails the
// test instead of stopping the test binary; the bound is far beyond a normal run.
int exit_status_within(std::chrono::seconds limit, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    if (child < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class RenderJob : public SceneTest {};

// Plain frames render faster than this thread hands them on, so the workers wait for
// images of the ring (3 frames per worker, plus one) all the time: a worker that
// reuses an image one frame too early overwrites a frame not yet handed on, and the
// job hangs or hands on a torn frame. A hundred frames go round the ring many times.
TEST_F(RenderJob, LongPlainRangeOnFewWorkersFinishesWithEveryFrameAsOneByOne) {
    Scene walk{};
    const std::string path = std::string(TWEENLY_SOURCE_DIR) + "/examples/walk.obs";
    ASSERT_TRUE(load_scene(walk, path.c_str()).ok) << path;
    const RenderOptions plain{};
    constexpr long FIRST = 1, LAST = 100;
    const std::vector<uint64_t> expected = one_by_one(walk, FIRST, LAST, plain);

    for (int threads : {2, 3, 4}) {
        ASSERT_GT(LAST - FIRST + 1, 2 * (threads * 3 + 1)) << "the range goes round the ring";
        const int status = exit_status_within(std::chrono::seconds(60), [&] {
            OwnedImage out;
            long next = FIRST;
            int wrong = 0;
            render_frame_range(
                walk, out.image, FIRST, LAST, plain, nullptr,
                [&](const RenderedFrame& rendered) {
                    const bool in_order = rendered.frame == next++;
                    const bool same = in_order && fingerprint(rendered.image) == expected[rendered.frame - FIRST];
                    if (!same) {
                        std::fprintf(stderr, "%d workers: frame %ld %s\n", threads, rendered.frame,
                                     in_order ? "differs from a one-by-one render" : "out of order");
                        ++wrong;
                    }
                    return true;
                },
                threads, true);
            if (next != LAST + 1) ++wrong;
            return wrong > 100 ? 100 : wrong;
        });
        if (status == -1) {
            ADD_FAILURE() << threads << " workers: the job had not finished after 60 s";
            break;
        }
        EXPECT_EQ(status, 0) << threads << " workers: frames wrong, missing or out of order";
    }
    clear_scene(walk);
}

// Ranges too short to go round the workers share each frame among them: the workers
// take grid rows of the sub-frames as they go. Every frame must be the one-by-one
// render's, whatever the split, and the rows of a sub-frame the next frame shares
// must be rendered or found kept by the worker that took them, exactly once.
TEST_F(RenderJob, ShortRangesSharedAmongWorkersAreFrameForFrameTheOneByOneRenders) {
    Scene heavy{};
    const std::string path = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
    ASSERT_TRUE(load_scene(heavy, path.c_str()).ok) << path;
    struct Case {
        long first, last;
        RenderOptions options;
    };
    const Case cases[] = {
        {40, 40, {true, 81, true, 3, BARTLETT_FILTER}},  // few sub-frames: grid rows go round
        {1, 3, {true, 16, true, 8, BARTLETT_FILTER}},    // frame 1 skips its early sub-frames
        {17, 21, {true, 9, true, 5, 1}},
        {60, 62, {false, 0, true, 13, BARTLETT_FILTER}},
        {99, 100, {true, 4, false, 0, 1}},
        {30, 32, {true, 4, true, 40, 1}},             // more shared sub-frames than a workspace keeps
        {5, 6, {true, 4, true, 70, BARTLETT_FILTER}},  // too many shared to note which rows went where
        {-1, 1, {true, 9, true, 6, BARTLETT_FILTER}},  // before frame 1 nothing counts
        {50, 50, {true, 81, true, 20, BARTLETT_FILTER}},  // each part's sums fit a level, the two do not
        {50, 50, {true, 81, true, 25, BARTLETT_FILTER}},  // the parts' sums take both levels
    };
    for (const Case& c : cases) {
        const std::vector<uint64_t> expected = one_by_one(heavy, c.first, c.last, c.options);
        for (int threads : {2, 3}) {
            SCOPED_TRACE("frames " + std::to_string(c.first) + ".." + std::to_string(c.last) + ", " +
                         std::to_string(threads) + " workers");
            OwnedImage out;
            std::vector<uint64_t> got;
            render_frame_range(heavy, out.image, c.first, c.last, c.options, nullptr,
                               [&](const RenderedFrame& rendered) {
                                   got.push_back(fingerprint(rendered.image));
                                   return true;
                               },
                               threads);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(fingerprint(out.image), expected.back()) << "the image holds the last frame";
        }
    }
    clear_scene(heavy);
}

// A shared range stopped after its first frame: meanwhile the workers have rendered
// (and added up) their parts of the next one. Those sums must go with the stopped job:
// the next jobs, which take workspaces the stopped one leaves behind, give exactly
// the one-by-one frames.
TEST_F(RenderJob, ShortRangeStoppedAfterAFrameLeavesNothingToTheNextJobs) {
    Scene heavy{};
    const std::string path = std::string(TWEENLY_SOURCE_DIR) + "/examples/heavy.obs";
    ASSERT_TRUE(load_scene(heavy, path.c_str()).ok) << path;
    const RenderOptions options{true, 16, true, 8, BARTLETT_FILTER};
    const std::vector<uint64_t> expected = one_by_one(heavy, 10, 12, options);
    for (int threads : {2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " workers");
        OwnedImage out;
        int handed_on = 0;
        render_frame_range(heavy, out.image, 10, 12, options, nullptr,
                           [&](const RenderedFrame& rendered) {
                               ++handed_on;
                               // Long enough for every worker to finish its part of frame 11
                               // (and for frame 12's, were it not to wait for this one).
                               std::this_thread::sleep_for(std::chrono::milliseconds(200));
                               EXPECT_EQ(fingerprint(rendered.image), expected[0]) << "frame 10 as handed on";
                               return false;
                           },
                           threads);
        EXPECT_EQ(handed_on, 1);
        for (long frame : {11L, 10L}) {
            std::vector<uint64_t> got;
            render_frame_range(heavy, out.image, frame, 12, options, nullptr,
                               [&](const RenderedFrame& rendered) {
                                   got.push_back(fingerprint(rendered.image));
                                   return true;
                               },
                               threads);
            EXPECT_EQ(got, std::vector<uint64_t>(expected.begin() + (frame - 10), expected.end())) << "from " << frame;
        }
    }
    clear_scene(heavy);
}

// A job stopped by its caller: `image` holds the last frame handed on, whichever way
// the job went (one worker rendering into `image` itself; workers filling a ring of
// images, on plain frames or on ranges long enough to go round them; workers sharing
// each frame, divided into one of two images by turns), so the editor shows the frame
// the job stopped at. A file job stopped by before_frame is not ok and names no error:
// the editor would otherwise take the stop for a finished render.
TEST_F(RenderJob, AStoppedJobLeavesTheLastFrameHandedOnInItsImageAndIsNotOk) {
    add_object(scene,
               make_object({{1, rectangle(20, 30, 220, 200)}, {10, rectangle(360, 180, 590, 390)}}, 220, 30, 90));
    add_object(scene, make_object({{1, {{100, 300}, {180, 60}, {330, 280}}}, {10, {{400, 20}, {520, 200}, {260, 120}}}},
                                  10, 200, 140));
    struct Way {
        const char* name;
        RenderOptions options;
        long last;  // frames 1..last
        int threads;
    };
    const RenderOptions sampled{true, 4, true, 3, BARTLETT_FILTER};
    const Way ways[] = {
        {"one worker", sampled, 6, 1},
        {"a ring of plain frames", RenderOptions{}, 6, 2},
        {"a ring of sampled frames", sampled, 8, 2},
        {"shared frames", sampled, 4, 2},
        {"shared frames among three", sampled, 4, 3},
    };
    for (const Way& way : ways) {
        const std::vector<uint64_t> expected = one_by_one(scene, 1, way.last, way.options);
        for (long stop_at = 1; stop_at <= 3; ++stop_at) {
            SCOPED_TRACE(std::string(way.name) + ", stopped at frame " + std::to_string(stop_at));
            ASSERT_NE(expected[stop_at - 1], expected[stop_at]) << "the frames differ";
            OwnedImage out;
            long handed_on = 0;
            render_frame_range(scene, out.image, 1, way.last, way.options, nullptr,
                               [&](const RenderedFrame& rendered) {
                                   handed_on = rendered.frame;
                                   return rendered.frame < stop_at;
                               },
                               way.threads);
            EXPECT_EQ(handed_on, stop_at);
            EXPECT_EQ(fingerprint(out.image), expected[stop_at - 1]) << "the image holds the frame handed on last";
        }

        TempDirectory directory;
        OwnedImage out;
        const RangeResult result = render_frames_to_files(
            scene, out.image, 1, way.last, way.options, directory / "stop",
            [](long frame) { return frame < 3; }, way.threads);
        EXPECT_FALSE(result.ok) << way.name << ": a stopped job is not ok";
        EXPECT_TRUE(result.stopped) << way.name << ": a stopped job says so";
        EXPECT_EQ(result.reason, "") << way.name << ": a stop is no error";
        EXPECT_EQ(read_file(directory / "stop.list"), "stop.1.ppm\nstop.2.ppm\n") << way.name;
    }
}

// A file job that cannot write a file fails with a reason naming it, and is not taken
// for a stop: the list that cannot be made, or a frame whose name a folder holds.
TEST_F(RenderJob, AFileThatCannotBeWrittenFailsTheJobWithItsNameAndIsNoStop) {
    add_object(scene, make_object({{1, rectangle(20, 30, 220, 200)}}, 220, 30, 90));
    struct Case {
        const char* name;
        const char* label;
        const char* blocked;  // a folder made in the place of this file, or null
        const char* failing_file;
        const char* listed;  // what the list names afterwards
    };
    const Case cases[] = {
        {"no folder for the list", "missing/job", nullptr, "missing/job.list", ""},
        {"frame 2's name taken by a folder", "job", "job.2.ppm", "job.2.ppm", "job.1.ppm\n"},
    };
    for (const Case& row : cases) {
        TempDirectory directory;
        if (row.blocked) {
            ASSERT_TRUE(std::filesystem::create_directory(directory / row.blocked)) << row.name;
        }
        OwnedImage out;
        const RangeResult result = render_frames_to_files(scene, out.image, 1, 3, RenderOptions{},
                                                          directory / row.label, nullptr, 1);
        EXPECT_FALSE(result.ok) << row.name;
        EXPECT_FALSE(result.stopped) << row.name << ": a failure is no stop";
        EXPECT_EQ(result.reason.rfind("cannot write " + (directory / row.failing_file) + ": ", 0), 0u)
            << row.name << ": " << result.reason;
        EXPECT_EQ(read_file(directory / (std::string(row.label) + ".list")), row.listed) << row.name;
    }
}

// A render keeps a snapshot of the editor's scene; the editor may meanwhile clear the
// live scene, load or draw other objects and recolour them. The frames handed on are
// those of the scene as it was when the snapshot was taken.
TEST_F(RenderJob, RangeFromASnapshotIgnoresTheLiveSceneBeingReplaced) {
    add_object(scene,
               make_object({{1, rectangle(40, 30, 260, 220)}, {12, rectangle(300, 150, 560, 390)}}, 220, 30, 90));
    add_object(scene, make_object({{1, {{100, 300}, {180, 60}, {330, 280}}}, {8, {{400, 20}, {520, 200}, {260, 120}}}},
                                  10, 200, 140));
    add_object(scene, make_object({{3, rectangle(250.5f, 100.25f, 420, 180)}}, 90, 90, 250));
    const RenderOptions options{true, 4, true, 3, BARTLETT_FILTER};
    constexpr long FIRST = 1, LAST = 14;
    const std::vector<uint64_t> expected = one_by_one(scene, FIRST, LAST, options);

    const SceneSnapshot snapshot(scene);
    std::atomic<bool> stop{false};
    std::atomic<int> replacements{0};
    const std::string bounce = std::string(TWEENLY_SOURCE_DIR) + "/examples/bounce.obs";
    std::thread editor([&] {
        for (int round = 0; !stop.load() || round < 3; ++round) {
            clear_scene(scene);
            if (round % 2 == 0) {
                load_scene(scene, bounce.c_str());
            } else {
                add_object(scene, make_object({{1, rectangle(0, 0, 600, 400)}}, 255, 255, 255));
                add_object(scene, make_object({{1, {{10, 10}, {590, 20}, {300, 390}}}}, 1, 2, 3));
            }
            for (int i = 0; i < scene.object_count; ++i) {
                scene.objects[i]->red = (round * 37 + i) % 256;
                scene.objects[i]->blue = (round * 11) % 256;
            }
            replacements.fetch_add(1);
        }
    });

    OwnedImage out;
    std::vector<uint64_t> handed_on;
    render_frame_range(snapshot.scene(), out.image, FIRST, LAST, options, nullptr,
                       [&](const RenderedFrame& rendered) {
                           handed_on.push_back(fingerprint(rendered.image));
                           return true;
                       },
                       3);
    stop = true;
    editor.join();

    EXPECT_GT(replacements.load(), 2);
    ASSERT_EQ(handed_on.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(handed_on[k], expected[k]) << "frame " << FIRST + static_cast<long>(k);
}

}  // namespace
