// The Render Window's display callback: the frame image as 240,000 points.
#pragma once

void draw_render_window();
