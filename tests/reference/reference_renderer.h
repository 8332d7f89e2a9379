// SPDX-License-Identifier: GPL-3.0-or-later
// A deliberately simple renderer, written step by step the way tweenly's frame
// renderer is defined: heap edge records in linked lists walked to their tails, an
// insertion sort of the active list every row, float sample planes cleared before
// every pass, and every element of every plane accumulated after every pass.
// Tests and benchmarks compare the shipped renderer with it; it is never shipped.
#pragma once

#include "render/frame_image.h"
#include "scene/scene.h"

namespace reference {

void render_frame(FrameImage& image, const Scene& scene, int frame, bool antialias, int aa_samples,
                  bool motion_blur, int mb_samples, int filter);

// The PPM file of an image, written as defined: a buffered stream opened "wb", the
// header, then every pixel byte by byte (red, green, blue). Failures are ignored.
void write_ppm(const char* path, const FrameImage& image);

}  // namespace reference
