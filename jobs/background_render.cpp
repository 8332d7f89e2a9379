// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/background_render.h"

#include <cstring>

#include <sys/resource.h>

#include "batch/render_job.h"

namespace {
constexpr int RENDER_NICENESS = 5;
}

BackgroundRender::~BackgroundRender() {
    cancel();
    wait();
}

bool BackgroundRender::start(std::shared_ptr<const SceneSnapshot> scene, long first, long last,
                             const RenderOptions& options, const std::string& label, int threads) {
    if (thread_.joinable()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_) return false;
    }
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = Status();
        status_.running = true;
        status_.first = first;
        status_.last = last;
        status_.label = label;
        ended_ = false;
        end_unreported_ = false;
        finished_.clear();
        started_ = std::chrono::steady_clock::now();
    }
    cancel_requested_ = false;
    thread_ = std::thread(&BackgroundRender::run, this, std::move(scene), options, threads);
    return true;
}

void BackgroundRender::cancel() { cancel_requested_ = true; }

BackgroundRender::Status BackgroundRender::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Status status = status_;
    if (status.running)
        status.elapsed_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return status;
}

std::vector<std::shared_ptr<const FramePicture>> BackgroundRender::take_finished_frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<const FramePicture>> frames;
    frames.swap(finished_);
    return frames;
}

bool BackgroundRender::collect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_ || !end_unreported_) return false;
        end_unreported_ = false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

void BackgroundRender::wait() {
    if (thread_.joinable()) thread_.join();
}

// On the job's thread: the range job, with every finished frame copied out for the
// editor, and the cancel request checked before each frame is handed on.
void BackgroundRender::run(std::shared_ptr<const SceneSnapshot> scene, RenderOptions options, int threads) {
    // Below the editor's own thread in the scheduler's eyes (on Linux a thread's nice
    // value is its own, and the range job's workers inherit it): a long render takes
    // the cores the editor leaves, and a key or a drag is answered at once.
    (void)setpriority(PRIO_PROCESS, 0, RENDER_NICENESS);
    std::string label;
    long first = 0, last = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        label = status_.label;
        first = status_.first;
        last = status_.last;
    }
    std::vector<uint32_t> pixels(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
    auto keep = [&](const RenderedFrame& rendered) {
        auto picture = std::make_shared<FramePicture>();
        picture->frame = rendered.frame;
        picture->pixels.assign(rendered.image.pixels, rendered.image.pixels + IMAGE_PIXELS);
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(std::move(picture));
        ++status_.frames_done;
    };
    RangeResult result;  // a range without files cannot fail
    result.ok = true;
    if (label.empty()) {
        render_frame_range(
            scene->scene(), image, first, last, options, nullptr,
            [&](const RenderedFrame& rendered) {
                if (cancel_requested_) return false;
                keep(rendered);
                return true;
            },
            threads);
    } else {
        result = render_frames_to_files(
            scene->scene(), image, first, last, options, label, [&](long) { return !cancel_requested_.load(); },
            threads, keep);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    status_.running = false;
    status_.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    status_.cancelled = cancel_requested_ && status_.frames_done < last - first + 1;
    status_.failed = !result.ok && !result.stopped;
    status_.error = result.reason;
    ended_ = true;
    end_unreported_ = true;
}
