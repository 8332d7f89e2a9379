// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's live variables. Zero until the panel is built, so batch
// mode always renders with filter 0, Bartlett. Beside them, what the render
// command and the jobs make of them: the renderer's options, and the frame image
// a finished picture goes into.
#pragma once

#include "render/frame_image.h"
#include "render/renderer.h"

constexpr int TEXT_FIELD_SIZE = 300;  // at most 298 characters and the terminating zero

struct RenderSettings {
    int antialias = 0;
    int aa_samples = 0;
    int filter = 0;        // 0 Bartlett (BARTLETT_FILTER), anything else Box
    int motion_blur = 0;
    int mb_samples = 0;
    int frame_mode = 0;    // 0 this frame only, 1 multiple frames
    int start_frame = 0;
    int end_frame = 0;
    char output_label[TEXT_FIELD_SIZE] = {};
    char scene_name[TEXT_FIELD_SIZE] = {};
    char export_path[TEXT_FIELD_SIZE] = {};  // "Export To:"
    // "Colour": the selected object's colour, or the next drawing's.
    int object_red = 0;
    int object_green = 0;
    int object_blue = 0;
};

// Part of the app's record (app/app_state.h).
extern RenderSettings& render_settings;

// The panel's options as the renderer takes them (both sample counts as they
// stand, also while their fields are disabled).
RenderOptions current_render_options();

// The image the render command fills and the Render Window shows; created by main.
extern FrameImage* frame_image;

struct FramePicture;
// A finished picture (of a background job) into the frame image, and the Render
// Window shown.
void show_picture(const FramePicture& picture);
