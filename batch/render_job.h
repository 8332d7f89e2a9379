// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering a range of frames: what the Render! button and batch mode share. Frames
// render in parallel, one worker per hardware thread (one less for plain frames, which
// are as quick to render as to write), each with its own working memory and taking
// turns of a few consecutive frames; what each frame produces is handed on in frame
// order on the calling thread. A range too short to go round the workers (a single
// frame, say) shares each antialiased or motion-blurred frame among them instead.
#pragma once

#include <functional>
#include <string>

#include "files/outcome.h"
#include "render/frame_image.h"
#include "render/renderer.h"
#include "scene/scene.h"

// A finished frame as a range job hands it on: its image and, when the job was
// asked for them, the bytes of its PPM file.
struct RenderedFrame {
    long frame;
    const FrameImage& image;
    const std::string& ppm;  // empty unless asked for
};

// Renders frames first..last (none when first > last) of `scene`, which must not
// change while the job runs (a SceneSnapshot, for a scene that someone edits). For each frame, in order,
// `before_frame` runs (before the frame's result is handed on) and then `on_frame`
// receives the finished frame; it returns false to stop the job. `image` holds the
// last frame handed on. threads = 0: one worker per hardware thread.
void render_frame_range(const Scene& scene, FrameImage& image, long first, long last,
                        const RenderOptions& options,
                        const std::function<void(long frame)>& before_frame,
                        const std::function<bool(const RenderedFrame& rendered)>& on_frame,
                        int threads = 0, bool encode_ppm = false);

// How a range written to files came out: ok; stopped by the caller (not ok, and no
// error: `stopped`, with no reason); or failed, the reason naming the file.
struct RangeResult : Outcome {
    bool stopped = false;
};

// Renders frames first..last into `image`, writing "<label>.<f>.ppm" for each and
// "<label>.list" naming them without their directory. The list is emptied before the
// first frame and always names the frames written so far; a second job on the same
// label, in any process, is refused while this one runs. `before_frame` runs before
// each frame's file is written; it returns false to stop the job there (the result is
// then `stopped`). `after_frame` sees each frame once its file is written and listed.
// Stops at the first file that cannot be written; the reason names the file and gives
// the system's reason.
RangeResult render_frames_to_files(const Scene& scene, FrameImage& image, long first, long last,
                                   const RenderOptions& options, const std::string& label,
                                   const std::function<bool(long frame)>& before_frame, int threads = 0,
                                   const std::function<void(const RenderedFrame& rendered)>& after_frame = nullptr);
