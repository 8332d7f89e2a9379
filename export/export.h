// SPDX-License-Identifier: GPL-3.0-or-later
// Sharing a rendered animation: the frames of a list file as an animated GIF, an
// animated lossless WebP, PNG files, or a video (MP4, WebM, lossless Matroska),
// chosen by the output's extension.
//
// Frames play at a fixed rate. A frame identical to the one before it lengthens that
// one's display instead of being stored again (GIF and WebP), so a decoder may count
// fewer frames than the list; the timeline is the same.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "files/outcome.h"

enum class ExportFormat { unknown, gif, webp, png, mp4, webm, mkv };

// By the extension of `output_path`, letters in any case: ".gif", ".webp", ".png",
// ".mp4", ".webm", ".mkv".
ExportFormat export_format_for(const std::string& output_path);
bool is_video(ExportFormat format);

constexpr int EXPORT_MIN_FPS = 1;
constexpr int EXPORT_MAX_FPS = 100;
constexpr int EXPORT_MAX_LOOP = 65535;

// Video quality, 0..100 (100 best): the encoder's constant-quality factor (CRF)
// runs the other way, H.264's 51 at 0 down to 1 at 99 and 100 (CRF 0 would be
// lossless H.264, which many players refuse), VP9's 63 down to 0. The lossless .mkv
// has no quality to choose.
constexpr int EXPORT_DEFAULT_QUALITY = 80;  // H.264 CRF 10, VP9 CRF 13: flat edges stay clean

struct ExportSettings {
    int fps = 24;  // frames per second, EXPORT_MIN_FPS..EXPORT_MAX_FPS
    int loop = 0;  // times the animation plays, 0 for ever (GIF and WebP), 0..EXPORT_MAX_LOOP
    int quality = -1;  // video: 0..100, or -1 for EXPORT_DEFAULT_QUALITY
    // When set, told of each frame written (done of total); answering false stops
    // the export, which then makes no output (ExportResult::cancelled).
    std::function<bool(size_t done, size_t total)> progress;
};

// The reason names the file and says what is wrong with it.
struct ExportResult : Outcome {
    bool cancelled = false;  // stopped by the progress callback: no output made
    int frames = 0;  // frames read from the list
    int width = 0;
    int height = 0;
};

// Reads the list at `list_path` and every frame it names (checked whole before any
// output is made), then writes `output_path` in the format of its extension. Every
// output file is written completely or not at all. For PNG, frame f (counting from 1 in
// list order) goes to "<name>.<f>.png" beside "<name>.png.list" naming them, where
// <name> is `output_path` without ".png"; the list is written last.
ExportResult export_animation(const std::string& list_path, const std::string& output_path,
                              const ExportSettings& settings);

// Video needs the ffmpeg libraries, which only some programs link: they give the
// writer here. Without one, exporting a video is refused with the reason.
struct ListedFrames;
using VideoWriter = Outcome (*)(const ListedFrames& list, const std::string& output_path,
                                const ExportSettings& settings, ExportFormat format);
void set_video_writer(VideoWriter writer);
bool video_export_enabled();

// "1 frame", "2 frames": a count of frames in the reports of an export.
std::string counted_frames(long count);
