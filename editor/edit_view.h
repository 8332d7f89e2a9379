// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen at any window size: the scene's 600 x 400 coordinates are shown
// as large as the window allows without distortion, centred, with black bars on the
// two sides that are left over (letterboxed). Clicks go through the same mapping
// backwards, so picking and drawing follow what is shown.
#pragma once

constexpr int EDIT_SCREEN_WIDTH = 600;
constexpr int EDIT_SCREEN_HEIGHT = 400;

struct EditViewport {
    double scale = 1.0;  // window pixels per scene pixel
    int left = 0;        // where the scene's (0, 0) sits in the window, y downward
    int top = 0;
    int width = EDIT_SCREEN_WIDTH;   // the shown scene's size in window pixels
    int height = EDIT_SCREEN_HEIGHT;
};

EditViewport fit_edit_viewport(int window_width, int window_height);

// A window pixel to the scene pixel shown there (nearest whole pixel). Points in
// the bars map outside 0..600 x 0..400, as a click beside a 600 x 400 window would.
void window_to_scene(const EditViewport& viewport, int window_x, int window_y, int& scene_x,
                     int& scene_y);

// The Edit Screen's current viewport: set by the window shell on every reshape. A
// part of the editor's record (editor/editor_state.h).
extern EditViewport& edit_viewport;
