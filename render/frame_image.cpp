// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/frame_image.h"

#include <cstddef>

// Makes the image as two heap blocks, the record and its pixels.
FrameImage* create_frame_image() {
    FrameImage* image = new FrameImage;
    image->width = IMAGE_WIDTH;
    image->height = IMAGE_HEIGHT;
    // The trailing () zeroes the pixels to black; without it they start indeterminate.
    image->pixels = new uint32_t[static_cast<std::size_t>(IMAGE_HEIGHT) * IMAGE_WIDTH]();
    return image;
}
