// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/edit_view.h"

#include <algorithm>
#include <cmath>

EditViewport fit_edit_viewport(int window_width, int window_height) {
    EditViewport viewport;
    if (window_width <= 0 || window_height <= 0) return viewport;
    viewport.scale = std::min(static_cast<double>(window_width) / EDIT_SCREEN_WIDTH,
                              static_cast<double>(window_height) / EDIT_SCREEN_HEIGHT);
    viewport.width = static_cast<int>(std::lround(EDIT_SCREEN_WIDTH * viewport.scale));
    viewport.height = static_cast<int>(std::lround(EDIT_SCREEN_HEIGHT * viewport.scale));
    viewport.left = (window_width - viewport.width) / 2;
    viewport.top = (window_height - viewport.height) / 2;
    return viewport;
}

// The centre of window pixel x covers scene x (x + 0.5 - left) / scale; at scale 1
// this is the identity, so a 600 x 400 window behaves exactly as it always has.
void window_to_scene(const EditViewport& viewport, int window_x, int window_y, int& scene_x,
                     int& scene_y) {
    scene_x = static_cast<int>(std::floor((window_x + 0.5 - viewport.left) / viewport.scale));
    scene_y = static_cast<int>(std::floor((window_y + 0.5 - viewport.top) / viewport.scale));
}
