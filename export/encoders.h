// The writers of each export format (the export library's inside).
#pragma once

#include <string>

#include "export/export.h"
#include "export/frame_list.h"

// Each reads the checked frames of `list` one at a time and writes `output_path`.
ExportResult write_gif(const FrameList& list, const std::string& output_path, const ExportSettings& settings);
ExportResult write_webp(const FrameList& list, const std::string& output_path, const ExportSettings& settings);
ExportResult write_png_frames(const FrameList& list, const std::string& output_path);

// "<name>.<f>.png" and "<name>.png.list" for an output "<name>.png".
std::string png_frame_path(const std::string& output_path, long frame);
std::string png_list_path(const std::string& output_path);
