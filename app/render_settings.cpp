// SPDX-License-Identifier: GPL-3.0-or-later
// The frame image, and what the render command and the jobs make of the render
// settings.
#include "app/render_settings.h"

#include <algorithm>

#include "editor/editor_hooks.h"
#include "jobs/background_render.h"

FrameImage* frame_image = nullptr;

RenderOptions current_render_options() {
    RenderOptions options;
    options.antialias = render_settings.antialias != 0;
    options.aa_samples = render_settings.aa_samples;
    options.motion_blur = render_settings.motion_blur != 0;
    options.mb_samples = render_settings.mb_samples;
    options.filter = render_settings.filter;
    return options;
}

void show_picture(const FramePicture& picture) {
    std::copy(picture.pixels.begin(), picture.pixels.end(), frame_image->pixels);
    show_render_window();
}
