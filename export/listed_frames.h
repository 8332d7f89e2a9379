// Reading rendered frames back: the list file of a range and the PPM files it names.
//
// A list file holds one frame file name per line, relative to the list's directory
// (a trailing carriage return is dropped). Frames are binary P6 PPM images with a
// maximum value of 255 and nothing after the raster; every frame of a list must have
// the size of the first.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct ListedFrames {
    std::vector<std::string> paths;  // each entry joined to the list's directory
    int width = 0;                   // of every frame, once checked
    int height = 0;
};

// An RGB image, row 0 at the top, 3 bytes per pixel (red, green, blue).
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct FrameListResult {
    bool ok = false;
    std::string error;  // names the list or the entry, and the reason
};

// Parses list text read from a list in `directory` ("" for the working directory, else
// ending in '/'). Refuses an empty list and blank lines; `list_name` names the list in
// errors.
FrameListResult parse_frame_list(std::istream& text, const std::string& directory,
                                 const std::string& list_name, ListedFrames& list);

// Reads the list file at `list_path`, then reads every frame it names once to check
// that each is a well-formed PPM image of one common size, which goes into `list`.
FrameListResult read_frame_list(const std::string& list_path, ListedFrames& list);

// Decodes PPM bytes; false with the reason when they are not a P6 image of maximum
// value 255 whose raster fills the rest of the bytes exactly.
bool decode_ppm(const std::string& bytes, RgbFrame& frame, std::string& reason);

// Reads and decodes frame `index` of a checked list; the error names the file.
FrameListResult read_frame(const ListedFrames& list, size_t index, RgbFrame& frame);
