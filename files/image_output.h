// SPDX-License-Identifier: GPL-3.0-or-later
// Rendered frames as files: binary P6 PPM images (720,030 bytes for 600 x 400) and
// the list file of a frame range, one frame file name per line.
#pragma once

#include <cstdio>
#include <string>

#include "files/outcome.h"
#include "render/frame_image.h"

constexpr long PPM_FILE_SIZE = 30 + 3L * IMAGE_PIXELS;

// Writes the image as a PPM file, replacing `path` only after a complete, checked
// write. On failure the reason is the system's.
Outcome write_ppm(const char* path, const FrameImage& image);
// The exact bytes of the PPM file.
std::string encode_ppm(const FrameImage& image);
// The same into `bytes`, reusing its storage.
void encode_ppm(const FrameImage& image, std::string& bytes);

// The part of `path` after its last '/': "renders/walk" gives "walk", "a/b/" gives "".
std::string strip_directory(const std::string& path);

// "%s.%d.ppm", "%s.ppm" and "%s.list" from a label.
std::string frame_file_name(const std::string& label, long frame);
std::string single_frame_file_name(const std::string& label);
std::string list_file_name(const std::string& label);
