// Rendering a range of frames to PPM files and a list file: what the Render!
// button's "Multiple Frames" and batch mode share.
#pragma once

#include <functional>
#include <string>

#include "render/frame_image.h"

struct RenderOptions {
    bool antialias = false;
    int aa_samples = 0;
    bool motion_blur = false;
    int mb_samples = 0;
    int filter = 0;
};

struct RenderJobResult {
    bool ok = true;
    std::string error;  // names the file and the system's reason
};

// Renders frames first..last (none when first > last) into `image`, writing
// "<label>.<f>.ppm" for each and "<label>.list" naming them without their directory.
// `before_frame` runs before each frame is rendered. Stops at the first file that
// cannot be written. `image` holds the last frame rendered.
RenderJobResult render_frames_to_files(FrameImage& image, long first, long last,
                                       const RenderOptions& options, const std::string& label,
                                       const std::function<void(long frame)>& before_frame);
