// SPDX-License-Identifier: GPL-3.0-or-later
// Reading rendered frames back: the list file of a range and the PPM files it names.
//
// A list file holds one frame file name per line, relative to the list's directory
// (a trailing carriage return is dropped). Frames are binary P6 PPM images with a
// maximum value of 255 and nothing after the raster; every frame of a list must have
// the size of the first.
//
// Whatever a list or a frame turns out to be (/dev/zero, a pipe that never ends, a
// header declaring a size it does not hold), reading it takes bounded memory and
// time: a list is read up to the limits below, a frame by the size its header
// declares and not a byte past the one that shows there is more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/outcome.h"

// A list file of more bytes, a line of more bytes or more frames is refused.
constexpr size_t FRAME_LIST_MAX_BYTES = size_t{64} << 20;
constexpr size_t FRAME_LIST_MAX_LINE = 4096;  // PATH_MAX: no longer name can be opened
constexpr size_t FRAME_LIST_MAX_FRAMES = 1000000;
// The largest frame read, in pixels (8192 x 8192): each encoder holds a frame several
// times over, so the cap keeps an export within a few gigabytes.
constexpr long FRAME_MAX_PIXELS = 8192L * 8192L;
// Header bytes (comments included) before the raster.
constexpr size_t PPM_MAX_HEADER = 65536;

// What the chosen format can hold, checked on every frame's header before its raster
// is read.
struct FrameLimits {
    int max_side = 0;         // pixels on either side; 0 for no limit of its own
    const char* format = "";  // names it in the refusal
};

struct ListedFrames {
    std::vector<std::string> paths;  // each entry joined to the list's directory
    FrameLimits limits;
    int width = 0;  // of every frame, once checked
    int height = 0;
};

// An RGB image, row 0 at the top, 3 bytes per pixel (red, green, blue).
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Reads the list file at `list_path` (refusing an empty list, blank lines, and
// anything past the limits above), then reads every frame it names once to check
// that each is a well-formed PPM image that `limits` allows, all of one size, which
// goes into `list`. A refusal's reason names the list or the entry, and says why.
Outcome read_frame_list(const std::string& list_path, const FrameLimits& limits, ListedFrames& list);

// Decodes PPM bytes; fails, with the reason, when they are not a P6 image of maximum
// value 255 whose raster fills the rest of the bytes exactly.
Outcome decode_ppm(const std::string& bytes, RgbFrame& frame);

// Reads and decodes frame `index` of a checked list; a refusal's reason names the file.
Outcome read_frame(const ListedFrames& list, size_t index, RgbFrame& frame);
