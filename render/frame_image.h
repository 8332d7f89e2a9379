// SPDX-License-Identifier: GPL-3.0-or-later
// The render target: one 600 x 400 image shared by the render command, batch mode,
// the Render Window and the PPM writer. Pixel (column x, row y) is at y * width + x,
// row 0 at the top; red in bits 0-7, green in 8-15, blue in 16-23, zero above.
#pragma once

#include <cstdint>

constexpr int IMAGE_WIDTH = 600;
constexpr int IMAGE_HEIGHT = 400;
constexpr int IMAGE_PIXELS = IMAGE_WIDTH * IMAGE_HEIGHT;

struct FrameImage {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
};

// Allocates a zero-filled 600 x 400 image. Never freed: it lives as long as the process.
FrameImage* create_frame_image();



inline uint32_t pack_pixel(uint32_t red, uint32_t green, uint32_t blue) {
    return (blue << 16) | (green << 8) | red;
}
