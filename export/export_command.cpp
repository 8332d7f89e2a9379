// The export command: read the options and the two paths, export, report.
#include "export/export_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "export/export.h"
#include "files/standard_output.h"

namespace {

const char* const EXPORT_USAGE =
    "Usage: tweenly export [--fps <N>] [--loop <N>] <listfile> <outfile.gif|outfile.webp|outfile.png>\n";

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
        case ExportFormat::unknown: break;
    }
    return "?";
}

}  // namespace

int run_export_command(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(EXPORT_USAGE, stdout);
        return checked_exit(EXIT_OK);
    }
    ExportSettings settings;
    int position = 1;
    // Options come before the two paths; a path that starts with '-' follows "--".
    while (position < argc && argv[position][0] == '-') {
        const std::string option = argv[position];
        if (option == "--") {
            ++position;
            break;
        }
        if (option != "--fps" && option != "--loop") return refuse("Unknown option " + option + ".");
        if (position + 1 >= argc) return refuse("The option " + option + " needs a number.");
        const char* value = argv[position + 1];
        if (option == "--fps" && !parse_whole_number(value, EXPORT_MIN_FPS, EXPORT_MAX_FPS, settings.fps))
            return refuse("--fps takes a whole number from " + std::to_string(EXPORT_MIN_FPS) + " to " +
                          std::to_string(EXPORT_MAX_FPS) + ", not '" + value + "'.");
        if (option == "--loop" && !parse_whole_number(value, 0, EXPORT_MAX_LOOP, settings.loop))
            return refuse("--loop takes a whole number from 0 (for ever) to " + std::to_string(EXPORT_MAX_LOOP) +
                          ", not '" + value + "'.");
        position += 2;
    }
    if (argc != position + 2) return refuse("Give a list file and an output file.");
    const std::string list_path = argv[position];
    const std::string output_path = argv[position + 1];
    const ExportFormat format = export_format_for(output_path);
    if (format == ExportFormat::unknown)
        return refuse("Cannot tell the format of '" + output_path + "': name it .gif, .webp or .png.");

    const ExportResult result = export_animation(list_path, output_path, settings);
    if (!result.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "tweenly: %s\n", result.reason.c_str());
        return checked_exit(EXIT_FILE_ERROR);
    }
    std::printf("Exported %d frames of %dx%d at %d fps to %s (%s)\n", result.frames, result.width, result.height,
                settings.fps, output_path.c_str(), format_name(format));
    return checked_exit(EXIT_OK);
}
