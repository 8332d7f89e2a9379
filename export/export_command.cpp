// SPDX-License-Identifier: GPL-3.0-or-later
// The export command: read the options and the two paths, export, report. A list of
// frames makes the raster and video formats; a scene file makes the vector ones.
#include "export/export_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/export.h"
#include "files/scene_file.h"
#include "files/standard_output.h"
#include "vector/vector_export.h"

namespace {

// Runs the export command from its arguments to its exit status. Options are parsed first, then
// the output's extension picks one of two routes: a scene file to the vector exporter, or a list
// of frames to export_animation. Options that do not suit the chosen format, and inputs recognised
// as the other kind, are refused before anything is exported. Refusals go to standard output with
// the usage, while failures to read or write go to standard error. A video that this program
// cannot write replaces the process with tweenly-video, so that route returns only when the start
// fails.
const char* const EXPORT_USAGE =
    "Usage: tweenly export [--fps <N>] [--loop <N>] [--quality <Q>] <listfile> "
    "<outfile.gif|.webp|.png|.mp4|.webm|.mkv>\n"
    "       tweenly export [--fps <N>] [--loop <N>] [--frames <A> <B>] <scene.obs> <outfile.svg|.json>\n";

constexpr int EXIT_OK = 0;
constexpr int EXIT_FILE_ERROR = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The exit status `status`, unless text meant for standard output was lost: an
// export whose report or usage went nowhere has not told the user what it did.
int checked_exit(int status) {
    const Outcome output = standard_output_ok();
    if (output) return status;
    std::fprintf(stderr, "tweenly: cannot write standard output: %s\n", output.reason.c_str());
    // Takes the place of whatever status was passed in: a refused command line whose message was
    // lost ends with 1, not 2.
    return EXIT_FILE_ERROR;
}

// Callers return this result directly, so that a refusal ends the command before any file is
// written.
int refuse(const std::string& message) {
    std::printf("%s\n%s", message.c_str(), EXPORT_USAGE);
    return checked_exit(EXIT_BAD_ARGUMENTS);
}

// A whole decimal number from `low` to `high`, nothing else in the text.
bool parse_whole_number(const char* text, int low, int high, int& value) {
    // Nine digits at most keep the number within 999,999,999, which fits a 32-bit long, so the sum
    // below cannot overflow. Leading zeros count towards the nine.
    if (*text == '\0' || std::strlen(text) > 9) return false;
    long number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // A sign is refused too, so "--quality -1" cannot be used to ask for the default.
        if (*p < '0' || *p > '9') return false;
        number = number * 10 + (*p - '0');
    }
    if (number < low || number > high) return false;
    // Stored only once the number has passed, so a refused text leaves the caller's value as it
    // was.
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
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = "tweenly-video";
    if (length > 0) {
        const std::string program(self, static_cast<size_t>(length));
        // Keeps the directory with its slash: for "/usr/bin/tweenly" the last slash is at 8, the
        // first 9 characters are "/usr/bin/", and the path becomes "/usr/bin/tweenly-video".
        path = program.substr(0, program.rfind('/') + 1) + path;
    }
    // The new program sees its own path as argument 0, followed by this command's arguments from 1
    // on. The pointers refer to `path` and `argv`, which must stay unchanged until execv.
    std::vector<char*> arguments{const_cast<char*>(path.c_str())};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    // execv discards what stdio still holds in its buffers, so pending text has to go out first.
    std::fflush(stdout);
    execv(path.c_str(), arguments.data());
    // Reached only if execv failed. The error is saved at once because later library calls may
    // change errno.
    const int error = errno;
    std::fprintf(stderr, "tweenly: cannot start %s to write the video: %s\n", path.c_str(), std::strerror(error));
    return checked_exit(EXIT_FILE_ERROR);
}

const char* const LIST_TAKERS = ".gif, .webp, .png, .mp4, .webm and .mkv";

// Whether the file at `path` starts as a scene file does (its first line), and
// whether it reads as a list of frames (named .list, or its first line names a .ppm).
// Anything but a readable ordinary file is known by its name only; the reader that
// follows names its error.
struct InputKind {
    // Both stay false when neither sign is found, as for a missing file with another ending; the
    // two are never true together.
    bool scene = false;
    bool list = false;
};

InputKind input_kind(const std::string& path) {
    InputKind kind;
    // Only an ordinary file is looked into: a pipe's first line would be gone for
    // the reader that follows.
    struct stat status;
    std::FILE* file = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? std::fopen(path.c_str(), "rb")
                                                                                 : nullptr;
    // At most 255 characters of the first line are looked at. An empty or unreadable file leaves
    // the line empty, and then only the name can tell.
    char head[256] = {};
    const bool read = file != nullptr && std::fgets(head, sizeof head, file) != nullptr;
    if (file != nullptr) std::fclose(file);
    std::string line = read ? head : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The text compared is 18 characters long. A shorter line simply compares unequal.
    kind.scene = line.compare(0, 18, "Number of Objects:") == 0;
    const auto ends = [](const std::string& text, const char* ending) {
        const size_t size = std::strlen(ending);
        return text.size() >= size && text.compare(text.size() - size, size, ending) == 0;
    };
    // The content wins over the name: a scene file that happens to be named .list still counts as
    // a scene.
    kind.list = !kind.scene && (ends(path, ".list") || ends(line, ".ppm"));
    return kind;
}

int export_scene(const std::string& scene_path, const std::string& output_path, const VectorSettings& settings) {
    Scene scene = {};
    const LoadResult loaded = load_scene(scene, scene_path.c_str());
    if (!loaded.ok) {
        // Flushed before writing to standard error, so that the two streams keep their order when
        // they share a terminal or a log.
        std::fflush(stdout);
        std::fprintf(stderr, "tweenly: cannot load the scene file %s: %s\n", scene_path.c_str(),
                     loaded.reason.c_str());
        return checked_exit(EXIT_FILE_ERROR);
    }
    const Outcome written = export_vector(scene, output_path, settings);
    // Released before the outcome is looked at, so that success and failure both free the scene.
    clear_scene(scene);
    if (!written) {
        std::fflush(stdout);
        std::fprintf(stderr, "tweenly: %s\n", written.reason.c_str());
        return checked_exit(EXIT_FILE_ERROR);
    }
    // Whatever is not SVG is reported as Lottie, which holds because the caller comes here only
    // for a vector format.
    const bool svg = vector_format_for(output_path) == VectorFormat::svg;
    // Both ends of the range are exported, hence the + 1: frames 10 to 20 are 11 frames.
    std::printf("Exported %s (frames %d to %d) at %d fps to %s (%s)\n",
                counted_frames(settings.last_frame - settings.first_frame + 1).c_str(), settings.first_frame,
                settings.last_frame, settings.fps, output_path.c_str(), svg ? "animated SVG" : "Lottie");
    return checked_exit(EXIT_OK);
}

}  // namespace

int run_export_command(int argc, char** argv) {
    // Help is recognised only as the first argument; after another option, "--help" is refused as
    // unknown.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(EXPORT_USAGE, stdout);
        return checked_exit(EXIT_OK);
    }
    ExportSettings settings;
    VectorSettings range;
    // The loop count needs a flag because 0 is both its default and a value the user may give.
    // Quality needs none, as its default of -1 cannot be typed.
    bool loop_given = false, frames_given = false;
    int position = 1;
    // Options come before the two paths; a path that starts with '-' follows "--".
    while (position < argc && argv[position][0] == '-') {
        const std::string option = argv[position];
        if (option == "--") {
            ++position;
            break;
        }
        if (option == "--frames") {
            // Both numbers must exist before they are read: "export --frames 1" has argc 3 and
            // position 1, and 1 + 2 >= 3 is refused.
            if (position + 2 >= argc) return refuse("The option --frames needs two frame numbers.");
            // The order matters: the first call stores A, which is then the lowest value accepted
            // for B. "--frames 5 3" fails in the second call because 3 is below 5.
            if (!parse_whole_number(argv[position + 1], 1, LAST_FRAME, range.first_frame) ||
                !parse_whole_number(argv[position + 2], range.first_frame, LAST_FRAME, range.last_frame))
                return refuse("--frames takes two frames A and B, 1 <= A <= B <= " + std::to_string(LAST_FRAME) +
                              ", not '" + argv[position + 1] + "' '" + argv[position + 2] + "'.");
            frames_given = true;
            position += 3;
            continue;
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
    // Exactly two arguments must be left. For "export --fps 24 a.list b.gif", argc is 5 and
    // position has reached 3.
    if (argc != position + 2) return refuse("Give a list file and an output file.");
    const std::string list_path = argv[position];
    const std::string output_path = argv[position + 1];
    // Asked before export_format_for, which does not know .svg or .json and would call them
    // unknown.
    const VectorFormat vector = vector_format_for(output_path);
    if (vector != VectorFormat::none) {
        if (settings.quality >= 0)
            return refuse("--quality is for .mp4 and .webm: an .svg or .json player draws with its own "
                          "antialiasing.");
        if (vector == VectorFormat::lottie && loop_given)
            return refuse("--loop is for GIF, WebP and SVG: a Lottie player repeats as its page asks.");
        // Only an input recognised as a list is refused. One that is neither kind goes on to
        // load_scene, whose error then says what is wrong.
        if (input_kind(list_path).list)
            return refuse("'" + list_path + "' is a list of frames: an .svg or .json is made from a scene file (.obs); " +
                          "a list of frames makes " + LIST_TAKERS + ".");
        // The options were parsed into the raster settings, while `range` already holds the
        // frames, so these two are carried over.
        range.fps = settings.fps;
        range.loop = settings.loop;
        return export_scene(list_path, output_path, range);
    }
    const ExportFormat format = export_format_for(output_path);
    if (format == ExportFormat::unknown)
        return refuse("Cannot tell the format of '" + output_path +
                      "': name it .gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json.");
    if (frames_given) return refuse("--frames is for .svg and .json: a list's frames are exported as listed.");
    if (is_video(format) && loop_given)
        return refuse("--loop is for GIF and WebP: a video file plays once, as its player repeats it.");
    // The lossless .mkv is refused here along with the picture formats.
    if (settings.quality >= 0 && (format != ExportFormat::mp4 && format != ExportFormat::webm))
        return refuse("--quality is for .mp4 and .webm.");
    if (input_kind(list_path).scene)
        return refuse("'" + list_path + "' is a scene file: " + LIST_TAKERS +
                      " are made from a list of rendered frames; a scene file makes .svg and .json.");
    // Comes after the checks above, so a bad command line is refused without starting another
    // program. Where a video writer has been set, the export carries on in this process.
    if (is_video(format) && !video_export_enabled()) return run_video_program(argc, argv);

    // No progress callback is set here, so export_goes_on never stops this export and `cancelled`
    // needs no case of its own.
    const ExportResult result = export_animation(list_path, output_path, settings);
    if (!result.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "tweenly: %s\n", result.reason.c_str());
        return checked_exit(EXIT_FILE_ERROR);
    }
    // The count is of frames listed, so it may be higher than what a GIF or WebP decoder finds
    // after repeated frames were merged.
    std::printf("Exported %s of %dx%d at %d fps to %s (%s)\n", counted_frames(result.frames).c_str(), result.width,
                result.height, settings.fps, output_path.c_str(), format_name(format));
    return checked_exit(EXIT_OK);
}
