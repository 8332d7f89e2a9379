// SPDX-License-Identifier: GPL-3.0-or-later
// The export command: read the options and the two paths, export, report.
#include "export/export_command.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/export.h"
#include "files/standard_output.h"

namespace {

const char* const EXPORT_USAGE =
    "Usage: tweenly export [--fps <N>] [--loop <N>] [--quality <Q>] <listfile> "
    "<outfile.gif|.webp|.png|.mp4|.webm|.mkv>\n";

constexpr int EXIT_OK = 0;
constexpr int EXIT_FILE_ERROR = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The exit status `status`, unless text meant for standard output was lost: an
// export whose report or usage went nowhere has not told the user what it did.
int checked_exit(int status) {
    const Outcome output = standard_output_ok();
    if (output) return status;
    std::fprintf(stderr, "tweenly: cannot write standard output: %s\n", output.reason.c_str());
    return EXIT_FILE_ERROR;
}

int refuse(const std::string& message) {
    std::printf("%s\n%s", message.c_str(), EXPORT_USAGE);
    return checked_exit(EXIT_BAD_ARGUMENTS);
}

// A whole decimal number from `low` to `high`, nothing else in the text.
bool parse_whole_number(const char* text, int low, int high, int& value) {
    if (*text == '\0' || std::strlen(text) > 9) return false;
    long number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + (*p - '0');
    }
    if (number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

const char* format_name(ExportFormat format) {
    switch (format) {
        case ExportFormat::gif: return "GIF";
        case ExportFormat::webp: return "WebP";
        case ExportFormat::png: return "PNG";
        case ExportFormat::mp4: return "MP4, H.264";
        case ExportFormat::webm: return "WebM, VP9";
        case ExportFormat::mkv: return "Matroska, lossless FFV1";
        case ExportFormat::unknown: break;
    }
    return "?";
}

// A video is written by tweenly-video, beside this program, which links the ffmpeg
// libraries that a render should not load: it is run in this process's place, with
// the same arguments.
int run_video_program(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = "tweenly-video";
    if (length > 0) {
        const std::string program(self, static_cast<size_t>(length));
        path = program.substr(0, program.rfind('/') + 1) + path;
    }
    std::vector<char*> arguments{const_cast<char*>(path.c_str())};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    std::fflush(stdout);
    execv(path.c_str(), arguments.data());
    const int error = errno;
    std::fprintf(stderr, "tweenly: cannot start %s to write the video: %s\n", path.c_str(), std::strerror(error));
    return checked_exit(EXIT_FILE_ERROR);
}

}  // namespace

int run_export_command(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(EXPORT_USAGE, stdout);
        return checked_exit(EXIT_OK);
    }
    ExportSettings settings;
    bool loop_given = false;
    int position = 1;
    // Options come before the two paths; a path that starts with '-' follows "--".
    while (position < argc && argv[position][0] == '-') {
        const std::string option = argv[position];
        if (option == "--") {
            ++position;
            break;
        }
        if (option != "--fps" && option != "--loop" && option != "--quality")
            return refuse("Unknown option " + option + ".");
        if (position + 1 >= argc) return refuse("The option " + option + " needs a number.");
        const char* value = argv[position + 1];
        if (option == "--fps" && !parse_whole_number(value, EXPORT_MIN_FPS, EXPORT_MAX_FPS, settings.fps))
            return refuse("--fps takes a whole number from " + std::to_string(EXPORT_MIN_FPS) + " to " +
                          std::to_string(EXPORT_MAX_FPS) + ", not '" + value + "'.");
        if (option == "--loop" && !parse_whole_number(value, 0, EXPORT_MAX_LOOP, settings.loop))
            return refuse("--loop takes a whole number from 0 (for ever) to " + std::to_string(EXPORT_MAX_LOOP) +
                          ", not '" + value + "'.");
        if (option == "--loop") loop_given = true;
        if (option == "--quality" && !parse_whole_number(value, 0, 100, settings.quality))
            return refuse("--quality takes a whole number from 0 to 100 (best), not '" + std::string(value) + "'.");
        position += 2;
    }
    if (argc != position + 2) return refuse("Give a list file and an output file.");
    const std::string list_path = argv[position];
    const std::string output_path = argv[position + 1];
    const ExportFormat format = export_format_for(output_path);
    if (format == ExportFormat::unknown)
        return refuse("Cannot tell the format of '" + output_path +
                      "': name it .gif, .webp, .png, .mp4, .webm or .mkv.");
    if (is_video(format) && loop_given)
        return refuse("--loop is for GIF and WebP: a video file plays once, as its player repeats it.");
    if (settings.quality >= 0 && (format != ExportFormat::mp4 && format != ExportFormat::webm))
        return refuse("--quality is for .mp4 and .webm.");
    if (is_video(format) && !video_export_enabled()) return run_video_program(argc, argv);

    const ExportResult result = export_animation(list_path, output_path, settings);
    if (!result.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "tweenly: %s\n", result.reason.c_str());
        return checked_exit(EXIT_FILE_ERROR);
    }
    std::printf("Exported %s of %dx%d at %d fps to %s (%s)\n", counted_frames(result.frames).c_str(), result.width,
                result.height, settings.fps, output_path.c_str(), format_name(format));
    return checked_exit(EXIT_OK);
}
