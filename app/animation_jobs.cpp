// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/animation_jobs.h"

#include <algorithm>

#include "app/export_job.h"
#include "app/live_preview_job.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"

bool poll_animation_jobs() {
    bool more = false;
    // Each poll runs through |=, which does not short-circuit as || would, so a job still active
    // never keeps the later ones from being polled.
    more |= poll_export_job();
    more |= poll_range_render();
    more |= poll_live_preview();
    return more;
}

void start_polling() {
    // The hook is empty after reset_editor, and then the call does nothing.
    if (editor_hooks.start_polling) editor_hooks.start_polling();
}

void show_picture(const FramePicture& picture) {
    // The picture's length alone bounds the copy: frame_image must exist and hold at least that
    // many pixels.
    std::copy(picture.pixels.begin(), picture.pixels.end(), frame_image->pixels);
    show_render_window();
}

RenderOptions current_render_options() {
    RenderOptions options;
    options.antialias = render_settings.antialias != 0;
    options.aa_samples = render_settings.aa_samples;
    options.motion_blur = render_settings.motion_blur != 0;
    options.mb_samples = render_settings.mb_samples;
    options.filter = render_settings.filter;
    return options;
}
