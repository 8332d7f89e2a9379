// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/live_preview.h"

#include "batch/render_job.h"

// A single worker thread turns requests into pictures through two one-item slots guarded by one
// mutex. request() fills the pending slot; run() empties it, renders with the mutex released and
// fills the picture slot, which take_picture() empties. A newer item replaces an older one in
// either slot, so of three requests made during one render only the third is drawn.
LivePreview::LivePreview(int threads) : threads_(threads) { thread_ = std::thread(&LivePreview::run, this); }

LivePreview::~LivePreview() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or the worker could test it, miss the notify and sleep on while
        // join() waits forever.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LivePreview::request(std::shared_ptr<const SceneSnapshot> scene, int frame, const RenderOptions& options) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.scene = std::move(scene);
        pending_.frame = frame;
        pending_.options = options;
        has_request_ = true;
    }
    changed_.notify_all();
}

bool LivePreview::take_picture(FramePicture& picture) {
    std::shared_ptr<const SceneSnapshot> scene;
    RenderOptions options;
    return take_picture(picture, scene, options);
}

bool LivePreview::take_picture(FramePicture& picture, std::shared_ptr<const SceneSnapshot>& scene,
                               RenderOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_picture_) return false;
    picture.frame = picture_.frame;
    // The caller's old buffer stays behind and reaches the worker at its next swap.
    picture.pixels.swap(picture_.pixels);
    scene = std::move(picture_scene_);
    options = picture_options_;
    has_picture_ = false;
    return true;
}

bool LivePreview::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return has_request_ || busy_ || has_picture_;
}

void LivePreview::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An untaken picture does not count here: the thread that would take it is the one waiting.
    changed_.wait(lock, [&] { return !has_request_ && !busy_; });
}

// The range job shares a single frame among the cores (and keeps its workspaces for
// the next picture).
void LivePreview::render(const Request& request, FramePicture& picture) {
    picture.frame = request.frame;
    // A swap may have left this buffer empty, so it is sized before its address is taken.
    picture.pixels.resize(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, picture.pixels.data()};
    render_frame_range(request.scene->scene(), image, request.frame, request.frame, request.options, nullptr,
                       nullptr, threads_);
}

void LivePreview::run() {
    FramePicture rendered;
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || has_request_; });
            // Tested first, so a request still waiting at shutdown is dropped.
            if (stopping_) return;
            request = std::move(pending_);
            pending_ = Request();
            has_request_ = false;
            // Set under the same lock that clears has_request_, so wait_idle() cannot return
            // between the two.
            busy_ = true;
        }
        render(request, rendered);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            picture_.frame = rendered.frame;
            picture_.pixels.swap(rendered.pixels);
            picture_scene_ = std::move(request.scene);
            picture_options_ = request.options;
            has_picture_ = true;
            busy_ = false;
        }
        changed_.notify_all();
    }
}
