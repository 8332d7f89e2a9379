// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering while the editor goes on. A BackgroundRender runs a range job on
// threads of its own, on a snapshot of the scene and the settings taken when it
// starts, so the live scene may change (or be freed) meanwhile. The editor asks how
// far it has come, takes the frames finished since it last asked (for the Render
// Window and for playback), and may cancel it: the job stops before the next frame is
// handed on, so what it leaves are whole frames and a list naming exactly those.
//
// Every call comes from one thread (the editor's); the job's threads only fill in
// what the calls read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/renderer.h"
#include "scene/scene.h"

// One finished frame's picture, as the renderer wrote it.
struct FramePicture {
    long frame = 0;
    std::vector<uint32_t> pixels;  // IMAGE_PIXELS of them, in the frame image's layout
};

class BackgroundRender {
public:
    struct Status {
        bool running = false;  // started and not yet ended
        long first = 0;
        long last = 0;
        long frames_done = 0;  // handed on: written and listed, with a label
        double elapsed_seconds = 0;
        bool cancelled = false;
        bool failed = false;
        std::string error;     // names the file and the reason, when failed
        std::string label;     // "" when frames are only rendered
    };

    BackgroundRender() = default;
    BackgroundRender(const BackgroundRender&) = delete;
    BackgroundRender& operator=(const BackgroundRender&) = delete;
    ~BackgroundRender();  // cancels a job still running and waits for it

    // Starts rendering frames first..last of `scene`, writing "<label>.<f>.ppm" and
    // "<label>.list" as batch mode does when the label is not empty. False (and
    // nothing started) while another job of this object is running.
    bool start(std::shared_ptr<const SceneSnapshot> scene, long first, long last, const RenderOptions& options,
               const std::string& label, int threads = 0);

    // Asks the running job to stop before its next frame is handed on.
    void cancel();

    Status status() const;

    // The frames finished since the last call, in frame order.
    std::vector<std::shared_ptr<const FramePicture>> take_finished_frames();

    // Waits for the job's threads once it has ended; true when a job ended since the
    // last call (its final status is then what status() says).
    bool collect();

    // Waits until the job has ended (for tests and for leaving the program).
    void wait();

private:
    void run(std::shared_ptr<const SceneSnapshot> scene, RenderOptions options, int threads);

    mutable std::mutex mutex_;
    Status status_;
    bool ended_ = true;  // the job's thread has nothing more to do
    bool end_unreported_ = false;
    std::vector<std::shared_ptr<const FramePicture>> finished_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> cancel_requested_{false};
    std::thread thread_;
};
