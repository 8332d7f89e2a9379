// SPDX-License-Identifier: GPL-3.0-or-later
// The writers of each export format (the export library's inside).
#pragma once

#include <string>

#include "export/export.h"
#include "export/listed_frames.h"

// Each reads the checked frames of `list` one at a time and writes `output_path`.
Outcome write_gif(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings);
Outcome write_webp(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings);
Outcome write_png_frames(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings);

// The reason of a writer stopped by the settings' progress callback.
constexpr const char* EXPORT_CANCELLED = "the export was cancelled";

// After frame `index` of `total`: whether the export goes on (the progress callback
// may stop it).
inline bool export_goes_on(const ExportSettings& settings, size_t index, size_t total) {
    return !settings.progress || settings.progress(index + 1, total);
}

// "<name>.<f>.png" and "<name>.png.list" for an output "<name>.png".
std::string png_frame_path(const std::string& output_path, long frame);
std::string png_list_path(const std::string& output_path);
