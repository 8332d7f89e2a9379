// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Render Window opens the first time: beside the Edit Screen, never over
// it where the screen has room.
#include <gtest/gtest.h>

#include "app/window_placement.h"

namespace {

TEST(WindowPlacement, TheRenderWindowOpensBesideTheEditScreenWhereTheScreenHasRoom) {
    struct Case {
        const char* name;
        int edit_x, edit_y, edit_width, screen_width, screen_height;
        int x, y;
    };
    // Expected x leaves a 20-pixel gap: 50 + 600 + 20 = 670 on the right, 700 - 20 - 600 = 80 on
    // the left. With room on neither side it is the screen edge with more free space beside the
    // Edit Screen: 374 against 50 gives 1024 - 600 = 424, 44 against 380 gives 0.
    const Case cases[] = {
        {"to the right, at start", 50, 50, 600, 1280, 1024, 670, 50},
        {"to the right of a widened Edit Screen", 50, 50, 700, 1920, 1080, 770, 50},
        {"to the left, no room on the right", 700, 80, 600, 1400, 1024, 80, 80},
        {"no room either side: the screen's right edge", 50, 50, 600, 1024, 768, 424, 50},
        {"no room either side: the screen's left edge", 380, 50, 600, 1024, 768, 0, 50},
        {"kept on the screen below", 50, 600, 600, 1280, 768, 670, 368},
        {"kept on the screen above", 50, -30, 600, 1280, 1024, 670, 0},
        {"a screen narrower than the window", 0, 0, 600, 500, 400, 0, 0},
    };
    for (const Case& c : cases) {
        // The last two arguments are the Render Window's own size, so the lowest y on a 768-pixel
        // screen is 768 - 400 = 368, and a 500-pixel width gives x 0, not -100.
        const WindowPlace place =
            render_window_first_place(c.edit_x, c.edit_y, c.edit_width, c.screen_width, c.screen_height, 600, 400);
        EXPECT_EQ(place.x, c.x) << c.name;
        EXPECT_EQ(place.y, c.y) << c.name;
    }
}

}  // namespace
