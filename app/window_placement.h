// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window opens the first time: plain arithmetic on screen rectangles, so
// that tests need no display.
#pragma once

struct WindowPlace {
    int x = 0;
    int y = 0;
};

// The Render Window's first place, `width` x `height`: beside the Edit Screen (its
// window at edit_x, edit_y, edit_width wide), to its right where the screen has
// room, else to its left, and on a screen too narrow for either against the
// screen edge on the roomier side, covering as little of the Edit Screen as it
// can. Level with the Edit Screen's top, kept on the screen.
WindowPlace render_window_first_place(int edit_x, int edit_y, int edit_width, int screen_width, int screen_height,
                                      int width, int height);
