// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering while the editor goes on: background ranges (snapshot, progress, the
// finished frames, cancel) and the live preview (newest request wins).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "file_test_support.h"
#include "files/image_output.h"
#include "files/scene_file.h"
#include "jobs/background_render.h"
#include "jobs/live_preview.h"
#include "tests/test_scenes.h"

namespace {

std::string example(const char* name) { return std::string(TWEENLY_SOURCE_DIR) + "/examples/" + name; }

// Frame `frame` of `scene`, rendered alone on this thread with a fresh workspace.
std::vector<uint32_t> render_alone(const Scene& scene, int frame, const RenderOptions& options) {
    std::vector<uint32_t> pixels(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
    RenderWorkspacePtr workspace = create_render_workspace();
    render_frame(*workspace, image, scene, frame, options);
    return pixels;
}

std::string ppm_of(std::vector<uint32_t> pixels) {
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
    return encode_ppm(image);
}

// While a job runs on its snapshot, this replaces the live scene again and again.
class SceneReplacer {
public:
    explicit SceneReplacer(Scene& live) : live_(live), thread_([this] { run(); }) {}
    ~SceneReplacer() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        int round = 0;
        while (!stop_) {
            clear_scene(live_);
            SceneObject* record = make_object({{1, rectangle(10.0f + round % 50, 10, 300, 200)}}, round % 256, 7, 9);
            live_.objects[0] = record;
            live_.object_count = 1;
            ++round;
        }
    }
    Scene& live_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Jobs : public SceneTest {};

TEST_F(Jobs, ABackgroundRenderWritesWhatBatchModeWritesFromItsSnapshotWhileTheSceneChanges) {
    ASSERT_TRUE(load_scene(scene, example("walk.obs").c_str()).ok);
    const RenderOptions options{true, 4, true, 3, BARTLETT_FILTER};
    std::vector<std::vector<uint32_t>> expected;
    for (int frame = 1; frame <= 12; ++frame) expected.push_back(render_alone(scene, frame, options));

    TempDirectory directory;
    BackgroundRender job;
    ASSERT_TRUE(job.start(std::make_shared<SceneSnapshot>(scene), 1, 12, options, directory / "walk"));
    EXPECT_FALSE(job.start(std::make_shared<SceneSnapshot>(scene), 1, 2, options, directory / "other"))
        << "a second render never queues behind the first";
    std::vector<std::shared_ptr<const FramePicture>> pictures;
    {
        SceneReplacer replacer(scene);
        while (job.status().running) {
            for (auto& picture : job.take_finished_frames()) pictures.push_back(picture);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    job.wait();
    for (auto& picture : job.take_finished_frames()) pictures.push_back(picture);
    EXPECT_TRUE(job.collect());

    const BackgroundRender::Status status = job.status();
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.cancelled);
    EXPECT_FALSE(status.failed) << status.error;
    EXPECT_EQ(status.frames_done, 12);
    ASSERT_EQ(pictures.size(), 12u);
    std::string list;
    for (int frame = 1; frame <= 12; ++frame) {
        const FramePicture& picture = *pictures[frame - 1];
        EXPECT_EQ(picture.frame, frame);
        EXPECT_TRUE(picture.pixels == expected[frame - 1]) << "frame " << frame << " shown";
        EXPECT_EQ(read_file(directory / ("walk." + std::to_string(frame) + ".ppm")), ppm_of(expected[frame - 1]))
            << "frame " << frame << " written";
        list += "walk." + std::to_string(frame) + ".ppm\n";
    }
    EXPECT_EQ(read_file(directory / "walk.list"), list);
}

TEST_F(Jobs, CancelStopsBeforeTheNextFrameAndTheListNamesExactlyTheFramesWritten) {
    ASSERT_TRUE(load_scene(scene, example("heavy.obs").c_str()).ok);
    const RenderOptions options{true, 16, true, 8, BARTLETT_FILTER};
    TempDirectory directory;
    BackgroundRender job;
    ASSERT_TRUE(job.start(std::make_shared<SceneSnapshot>(scene), 1, 100, options, directory / "heavy"));
    while (job.status().running && job.status().frames_done < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    job.cancel();
    job.wait();
    const BackgroundRender::Status status = job.status();
    EXPECT_TRUE(status.cancelled);
    EXPECT_FALSE(status.failed) << status.error;
    ASSERT_GE(status.frames_done, 3);
    ASSERT_LT(status.frames_done, 100);

    std::string list;
    for (long frame = 1; frame <= status.frames_done; ++frame) list += "heavy." + std::to_string(frame) + ".ppm\n";
    EXPECT_EQ(read_file(directory / "heavy.list"), list);
    std::set<std::string> expected_files = {"heavy.list"};
    for (long frame = 1; frame <= status.frames_done; ++frame)
        expected_files.insert("heavy." + std::to_string(frame) + ".ppm");
    EXPECT_EQ(files_in(directory.path()), expected_files) << "no frame beyond the list, no temporary file";
    EXPECT_EQ(job.take_finished_frames().size(), static_cast<size_t>(status.frames_done));

    // The object is free again once the job has ended.
    EXPECT_TRUE(job.start(std::make_shared<SceneSnapshot>(scene), 5, 5, options, ""));
    job.wait();
    EXPECT_EQ(job.status().frames_done, 1);
}

// Playback shows what take_finished_frames hands over: a render started after another
// must hand over its own frames only, even when the editor took none of the last one's
// (the user started the next render before the window asked).
TEST_F(Jobs, ANewBackgroundRenderHandsOverOnlyItsOwnFrames) {
    add_object(scene,
               make_object({{1, rectangle(20, 30, 220, 200)}, {10, rectangle(360, 180, 590, 390)}}, 220, 30, 90));
    const RenderOptions options{true, 4, false, 0, BARTLETT_FILTER};
    BackgroundRender job;
    ASSERT_TRUE(job.start(std::make_shared<SceneSnapshot>(scene), 1, 3, options, ""));
    job.wait();
    ASSERT_TRUE(job.start(std::make_shared<SceneSnapshot>(scene), 7, 8, options, ""));
    job.wait();
    const auto pictures = job.take_finished_frames();
    ASSERT_EQ(pictures.size(), 2u) << "frames of the render before are gone";
    for (long frame : {7L, 8L}) {
        const FramePicture& picture = *pictures[frame - 7];
        EXPECT_EQ(picture.frame, frame);
        EXPECT_TRUE(picture.pixels == render_alone(scene, static_cast<int>(frame), options)) << "frame " << frame;
    }
    EXPECT_EQ(job.status().frames_done, 2);
}

// While the preview renders, the editor goes on changing the scene (a drag moves a
// vertex, a colour changes) and asks again for the same frame: the picture it ends
// with must be of the last scene asked for, not of one that was waiting when a newer
// one came. A slow first request keeps the preview busy while the others queue.
TEST_F(Jobs, TheLivePreviewShowsTheNewestSceneAskedForWhileItWasBusy) {
    ASSERT_TRUE(load_scene(scene, example("heavy.obs").c_str()).ok);
    const RenderOptions slow{true, 16, true, 8, BARTLETT_FILTER};
    const RenderOptions options{true, 4, false, 0, BARTLETT_FILTER};
    LivePreview preview(2);
    preview.request(std::make_shared<SceneSnapshot>(scene), 20, slow);
    for (int step = 0; step < 12; ++step) {
        clear_scene(scene);
        add_object(scene,
                   make_object({{1, rectangle(20.0f + 15 * step, 30, 300, 250)}}, 20 * step, 250 - 20 * step, 90));
        preview.request(std::make_shared<SceneSnapshot>(scene), 1, options);
    }
    preview.wait_idle();
    FramePicture picture;
    ASSERT_TRUE(preview.take_picture(picture));
    EXPECT_EQ(picture.frame, 1);
    EXPECT_TRUE(picture.pixels == render_alone(scene, 1, options)) << "the last scene asked for";
}

TEST_F(Jobs, TheLivePreviewShowsTheNewestRequestRenderedAsAloneForEverySetting) {
    ASSERT_TRUE(load_scene(scene, example("heavy.obs").c_str()).ok);
    const RenderOptions settings[] = {{false, 0, false, 0, 0}, {true, 16, false, 0, 0}, {true, 9, true, 5, 1}};
    LivePreview preview(2);
    for (const RenderOptions& options : settings) {
        // A burst of requests, as a drag makes them: the last one wins.
        for (int frame = 30; frame <= 45; ++frame)
            preview.request(std::make_shared<SceneSnapshot>(scene), frame, options);
        preview.wait_idle();
        FramePicture picture;
        ASSERT_TRUE(preview.take_picture(picture));
        EXPECT_EQ(picture.frame, 45);
        EXPECT_TRUE(picture.pixels == render_alone(scene, 45, options))
            << "aa " << options.antialias << "/" << options.aa_samples << " mb " << options.motion_blur;
        EXPECT_FALSE(preview.take_picture(picture)) << "a picture is taken once";
    }
}

}  // namespace
