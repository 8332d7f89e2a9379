// Rendered frames as files: binary P6 PPM images (720,030 bytes for 600 x 400) and
// the list file of a frame range, one frame file name per line.
#pragma once

#include <cstdio>
#include <string>

#include "render/frame_image.h"

constexpr long PPM_FILE_SIZE = 30 + 3L * IMAGE_PIXELS;

struct WriteResult {
    bool ok = false;
    std::string reason;  // the system's reason when !ok
};

// Writes the image as a PPM file, replacing `path` only after a complete, checked write.
WriteResult write_ppm(const char* path, const FrameImage& image);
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
