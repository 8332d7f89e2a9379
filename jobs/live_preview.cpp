#include "jobs/live_preview.h"

#include <algorithm>

LivePreview::LivePreview(int parts) {
    if (parts <= 0) parts = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int k = 0; k < parts; ++k) workspaces_.push_back(create_render_workspace());
    thread_ = std::thread(&LivePreview::run, this);
}

LivePreview::~LivePreview() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        pending_.number = ++requests_;
        has_request_ = true;
    }
    changed_.notify_all();
}

bool LivePreview::take_picture(FramePicture& picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_picture_) return false;
    picture.frame = picture_.frame;
    picture.pixels.swap(picture_.pixels);
    has_picture_ = false;
    return true;
}

bool LivePreview::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return has_request_ || busy_ || has_picture_;
}

void LivePreview::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !has_request_ && !busy_; });
}

// The frame's passes shared among the workspaces: part 0 on this thread, the others
// on threads of their own; then the parts' sums added up into the picture.
void LivePreview::render(const Request& request, FramePicture& picture) {
    const int parts = static_cast<int>(workspaces_.size());
    std::vector<RenderWorkspace*> pointers;
    for (const RenderWorkspacePtr& workspace : workspaces_) pointers.push_back(workspace.get());
    const Scene& scene = request.scene->scene();
    std::vector<std::thread> helpers;
    for (int k = 1; k < parts; ++k)
        helpers.emplace_back([&, k] {
            render_frame_part(*pointers[k], scene, request.frame, request.options, FramePart{k, parts});
        });
    render_frame_part(*pointers[0], scene, request.frame, request.options, FramePart{0, parts});
    for (std::thread& helper : helpers) helper.join();
    picture.frame = request.frame;
    picture.pixels.resize(IMAGE_PIXELS);
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, picture.pixels.data()};
    finish_frame(pointers.data(), parts, image, scene, request.frame, request.options);
}

void LivePreview::run() {
    FramePicture rendered;
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || has_request_; });
            if (stopping_) return;
            request = std::move(pending_);
            pending_ = Request();
            has_request_ = false;
            busy_ = true;
        }
        render(request, rendered);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            picture_.frame = rendered.frame;
            picture_.pixels.swap(rendered.pixels);
            has_picture_ = true;
            busy_ = false;
        }
        changed_.notify_all();
    }
}
