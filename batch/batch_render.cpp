// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line batch rendering: parse the arguments, print the summary, load the
// scene, render the range to PPM files and a list file.
//
// Exit status: 0 on success and for -help; 2 when the command line is refused;
// 1 when the scene file cannot be read, a frame or list file cannot be written, or
// standard output cannot take the text (a message on standard error names the file
// and the reason). A standard output that fails during a render (a closed pipe)
// stops it before the next frame: the list names the frames written until then.
#include "batch/batch_render.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <memory>

#include "batch/render_job.h"
#include "files/c_text.h"
#include "files/scene_file.h"
#include "files/standard_output.h"
#include "render/frame_image.h"

namespace {

const char* const USAGE_MESSAGE =
    "Usage: tweenly [-a<#samples>] [-m<#samples>] <startframe> <endframe> <infile> <outfile>\n";
const char* const NUMBER_MESSAGE =
    "Incorrect number of arguments. Type 'tweenly -help' for more info\n";
const char* const ARGUMENTS_MESSAGE = "Incorrect arguments. Type 'tweenly -help' for more info\n";

constexpr int EXIT_OK = 0;
constexpr int EXIT_FILE_ERROR = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// Reads decimal digits after an optional sign, saturating to the int range, from
// `text` already past any leading white space. False if no digit follows the sign.
bool read_saturated_int(const char* text, int& value) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!is_digit(*text)) return false;
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; is_digit(*text); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > limit) magnitude = limit;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// atoi without its undefined overflow: white space, sign, digits, the rest ignored;
// no digits give 0.
int parse_frame(const char* text) {
    while (is_space(*text)) ++text;
    int value = 0;
    read_saturated_int(text, value);
    return value;
}

// The count after "-a" or "-m", read as "%d" would: a number, nothing (the count
// stays 0), or a character that is not a digit (the count stays 0 and the
// arguments message is printed; parsing goes on).
int parse_option_count(const char* text) {
    const char* p = text;
    while (is_space(*p)) ++p;
    int count = 0;
    if (read_saturated_int(p, count)) return count;
    if (*p == '+' || *p == '-') ++p;
    if (*p != '\0') std::fputs(ARGUMENTS_MESSAGE, stdout);
    return 0;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void report_error(const std::string& message) {
    std::fflush(stdout);  // the summary and progress come first
    std::fprintf(stderr, "tweenly: %s\n", message.c_str());
}

// The exit status `status`, unless text meant for standard output was lost.
int checked_exit(int status) {
    const Outcome output = standard_output_ok();
    if (output) return status;
    report_error("cannot write standard output: " + output.reason);
    return EXIT_FILE_ERROR;
}

}  // namespace

int run_batch_render(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "-help") == 0) {
        std::fputs(USAGE_MESSAGE, stdout);
        return checked_exit(EXIT_OK);
    }

    // Options by position: "-a<#>" only first, "-m<#>" only right after it.
    RenderOptions options;  // filter 0, Bartlett: the control panel's start value
    int position = 1;
    if (position < argc && starts_with(argv[position], "-a")) {
        options.antialias = true;
        options.aa_samples = parse_option_count(argv[position] + 2);
        ++position;
    }
    if (position < argc && starts_with(argv[position], "-m")) {
        options.motion_blur = true;
        options.mb_samples = parse_option_count(argv[position] + 2);
        ++position;
    }
    if (argc != position + 4) {
        std::fputs(NUMBER_MESSAGE, stdout);
        return checked_exit(EXIT_BAD_ARGUMENTS);
    }
    const int start_frame = parse_frame(argv[position]);
    const int end_frame = parse_frame(argv[position + 1]);
    if (start_frame == 0 || end_frame == 0) {
        std::fputs(ARGUMENTS_MESSAGE, stdout);
        return checked_exit(EXIT_BAD_ARGUMENTS);
    }
    const std::string input_path = argv[position + 2];  // used as given: no ".obs" added
    const std::string label = argv[position + 3];

    std::printf("Let's gett reaadddyyy to RENNNDDEERRR!\n");
    std::printf("Start frame: %d\n", start_frame);
    std::printf("End frame: %d\n", end_frame);
    std::printf("Input file: %s\n", input_path.c_str());
    std::printf("Output file label: %s\n", label.c_str());
    std::printf("Antialiasing: %s\n", options.antialias ? "On" : "Off");
    if (options.antialias) std::printf("Number of samples: %d\n", options.aa_samples);
    std::printf("Motion blur: %s\n", options.motion_blur ? "On" : "Off");
    if (options.motion_blur) std::printf("Number of samples: %d\n", options.mb_samples);
    if (!standard_output_ok()) return checked_exit(EXIT_FILE_ERROR);  // before any file

    Scene scene = {};
    LoadResult loaded = load_scene(scene, input_path.c_str());
    if (!loaded.ok) {
        report_error("cannot load the scene file " + input_path + ": " + loaded.reason);
        return checked_exit(EXIT_FILE_ERROR);
    }

    // Every frame is written whole before anything reads it: no need to clear it first.
    std::unique_ptr<uint32_t[]> frame_pixels(new uint32_t[IMAGE_PIXELS]);
    FrameImage image = {IMAGE_WIDTH, IMAGE_HEIGHT, frame_pixels.get()};
    const RangeResult job = render_frames_to_files(
        scene, image, start_frame, end_frame, options, label, [](long frame) {
            std::printf("Rendering Frame %ld\n", frame);
            return standard_output_ok().ok;
        });
    clear_scene(scene);
    if (!job.ok) {
        if (job.stopped) return checked_exit(EXIT_FILE_ERROR);  // standard output failed
        report_error(job.reason);
        return checked_exit(EXIT_FILE_ERROR);
    }
    return checked_exit(EXIT_OK);
}
