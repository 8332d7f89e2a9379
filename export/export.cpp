// SPDX-License-Identifier: GPL-3.0-or-later
// Sharing a rendered animation: choose the format, check the frames, hand over to
// the format's writer.
#include "export/export.h"

#include <webp/encode.h>

#include <cctype>

#include "export/encoders.h"
#include "export/listed_frames.h"

namespace {

// Turns an output name into a format and sends the export to the writer for it. The format found
// from the extension sets the size limits under which the list's frames are read, and no writer is
// called unless that read succeeds. Video goes through one pointer shared by the whole process,
// which a program has to set before it can export video. The writer's outcome comes back joined
// with the frame count and size of the list.
bool ends_with_ignoring_case(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        // Unsigned first, because std::tolower is undefined for a negative char, such as a byte of
        // a UTF-8 name. Only the text is lowered, so suffixes must be given in small letters.
        const unsigned char c = static_cast<unsigned char>(text[text.size() - suffix.size() + i]);
        if (std::tolower(c) != suffix[i]) return false;
    }
    return true;
}

// GIF keeps sizes in 16 bits; PNG has no limit below tweenly's own; the video
// encoders take up to 8192 on a side here.
FrameLimits limits_of(ExportFormat format) {
    switch (format) {
        case ExportFormat::gif: return FrameLimits{65535, "GIF"};
        case ExportFormat::webp: return FrameLimits{WEBP_MAX_DIMENSION, "WebP"};
        case ExportFormat::mp4:
        case ExportFormat::webm:
        case ExportFormat::mkv: return FrameLimits{8192, "video"};
        case ExportFormat::png:
        case ExportFormat::unknown: break;
    }
    // The unknown format ends here too, though export_animation returns before asking for its
    // limits.
    return FrameLimits{0, "PNG"};
}

VideoWriter video_writer = nullptr;

}  // namespace

ExportFormat export_format_for(const std::string& output_path) {
    if (ends_with_ignoring_case(output_path, ".gif")) return ExportFormat::gif;
    if (ends_with_ignoring_case(output_path, ".webp")) return ExportFormat::webp;
    if (ends_with_ignoring_case(output_path, ".png")) return ExportFormat::png;
    if (ends_with_ignoring_case(output_path, ".mp4")) return ExportFormat::mp4;
    if (ends_with_ignoring_case(output_path, ".webm")) return ExportFormat::webm;
    if (ends_with_ignoring_case(output_path, ".mkv")) return ExportFormat::mkv;
    return ExportFormat::unknown;
}

// A new video format has to be added here as well as to the switches, or export_animation would
// call the writer without testing it for null.
bool is_video(ExportFormat format) {
    return format == ExportFormat::mp4 || format == ExportFormat::webm || format == ExportFormat::mkv;
}

void set_video_writer(VideoWriter writer) { video_writer = writer; }
bool video_export_enabled() { return video_writer != nullptr; }

std::string counted_frames(long count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

ExportResult export_animation(const std::string& list_path, const std::string& output_path,
                              const ExportSettings& settings) {
    const ExportFormat format = export_format_for(output_path);
    if (format == ExportFormat::unknown)
        return {Outcome::failure(output_path +
                                 ": unknown format (the name must end in .gif, .webp, .png, .mp4, .webm or .mkv)")};
    // Refused before the list is read, and the call through the pointer further down relies on
    // this test.
    if (is_video(format) && video_writer == nullptr)
        return {Outcome::failure(output_path + ": this program writes no video (tweenly-video and tweenly-editor do)")};
    ListedFrames list;
    const Outcome read = read_frame_list(list_path, limits_of(format), list);
    if (!read) return {read};
    Outcome written;
    switch (format) {
        case ExportFormat::gif: written = write_gif(list, output_path, settings); break;
        case ExportFormat::webp: written = write_webp(list, output_path, settings); break;
        case ExportFormat::png: written = write_png_frames(list, output_path, settings); break;
        case ExportFormat::mp4:
        case ExportFormat::webm:
        case ExportFormat::mkv: written = video_writer(list, output_path, settings, format); break;
        case ExportFormat::unknown: break;
    }
    // The first value fills the Outcome base and the rest follow the order of the fields in
    // ExportResult, so reordering those fields means reordering this line.
    ExportResult result{written, false, static_cast<int>(list.paths.size()), list.width, list.height};
    // A cancelled export is known by its reason's text alone: a writer that put the file's name in
    // front of EXPORT_CANCELLED would be reported as an ordinary failure.
    result.cancelled = !written.ok && written.reason == EXPORT_CANCELLED;
    return result;
}
