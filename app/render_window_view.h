// SPDX-License-Identifier: GPL-3.0-or-later
// The Render Window's display callback: the frame image as 240,000 points.
#pragma once

void draw_render_window();
