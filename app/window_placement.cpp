// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_placement.h"

#include <algorithm>

namespace {

// Between the Edit Screen and the Render Window, room for a window manager's frames.
constexpr int GAP = 20;

}  // namespace

WindowPlace render_window_first_place(int edit_x, int edit_y, int edit_width, int screen_width, int screen_height,
                                      int width, int height) {
    WindowPlace place;
    place.y = std::max(0, std::min(edit_y, screen_height - height));
    const int right = edit_x + edit_width + GAP;
    const int left = edit_x - GAP - width;
    if (right + width <= screen_width) {
        place.x = right;
    } else if (left >= 0) {
        place.x = left;
    } else if (screen_width - (edit_x + edit_width) >= edit_x) {
        place.x = std::max(0, screen_width - width);
    } else {
        place.x = 0;
    }
    return place;
}
