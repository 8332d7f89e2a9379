// SPDX-License-Identifier: GPL-3.0-or-later
// Video export: the frames of a list as an MP4 (H.264), a WebM (VP9) or a lossless
// Matroska file (FFV1, every pixel exactly the frame's), through the ffmpeg libraries.
//
// Only the programs that link this library write video: tweenly-editor and
// tweenly-video (which `tweenly export` runs for a video name), so that a render
// loads none of these libraries.
#pragma once

#include <string>

#include "export/export.h"
#include "export/listed_frames.h"

// Writes the checked frames of `list` to `output_path` in `format` (a video format),
// whole or not at all. The frame rate is exact (one tick of 1/fps a frame).
Outcome write_video(const ListedFrames& list, const std::string& output_path, const ExportSettings& settings,
                    ExportFormat format);

// Makes export_animation (and so `tweenly export` and the panel's Export) write video.
void enable_video_export();
