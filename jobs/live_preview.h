// SPDX-License-Identifier: GPL-3.0-or-later
// The live preview: the frame being edited, rendered at the panel's settings on
// threads of its own. The editor asks for a picture after every change; a request
// not yet started is replaced by a newer one (stale work is dropped), and the editor
// takes the newest finished picture when it is ready. Each frame is rendered by the
// range job, which shares a single frame among the cores.
//
// Every call comes from one thread (the editor's).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jobs/background_render.h"
#include "render/renderer.h"
#include "scene/scene.h"

class LivePreview {
public:
    explicit LivePreview(int threads = 0);  // as the range job takes them; 0: every core
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;
    ~LivePreview();

    // Asks for frame `frame` of `scene` at `options`, replacing any request that has
    // not started yet.
    void request(std::shared_ptr<const SceneSnapshot> scene, int frame, const RenderOptions& options);

    // The newest picture finished since the last call, or nothing (false).
    bool take_picture(FramePicture& picture);
    // The same, with the scene and the options it was rendered from, so that the
    // editor can tell whether it still shows what is being edited.
    bool take_picture(FramePicture& picture, std::shared_ptr<const SceneSnapshot>& scene, RenderOptions& options);

    // Waits until every request made so far has been rendered or dropped.
    void wait_idle();

    // A request is waiting or being rendered, or a picture is ready to be taken:
    // the editor keeps asking while this holds.
    bool busy();

private:
    struct Request {
        std::shared_ptr<const SceneSnapshot> scene;
        int frame = 0;
        RenderOptions options;
    };
    void run();
    void render(const Request& request, FramePicture& picture);

    int threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool has_request_ = false;
    bool busy_ = false;
    Request pending_;
    bool has_picture_ = false;
    FramePicture picture_;
    std::shared_ptr<const SceneSnapshot> picture_scene_;
    RenderOptions picture_options_;
    std::thread thread_;
};
