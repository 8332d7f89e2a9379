// The writers of each export format (the export library's inside).
#pragma once

#include <string>

#include "export/export.h"
#include "export/listed_frames.h"

// Each reads the checked frames of `list` one at a time and writes `output_path`.
Outcome write_gif(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings);
Outcome write_webp(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings);
Outcome write_png_frames(const ListedFrames& list, const std::string& output_path);

// "<name>.<f>.png" and "<name>.png.list" for an output "<name>.png".
std::string png_frame_path(const std::string& output_path, long frame);
std::string png_list_path(const std::string& output_path);
