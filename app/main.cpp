// SPDX-License-Identifier: GPL-3.0-or-later
// tweenly's entry point: any argument selects batch mode, none the editor.
//
// Before batch mode sees them, a few first arguments that batch mode rejects in
// every form are taken here: "--help" and "-h" (the same usage text as "-help"),
// "--version" (the version, then the build id on a line of its own), and "export"
// (turning rendered frames into a GIF, WebP or PNGs).
//
// This program holds batch mode and the export and loads no window library, so a
// render starts at once; without arguments it becomes the editor, the program
// "tweenly-editor" beside it (the same process, by exec).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch_render.h"
#include "batch/build_id.h"
#include "export/export_command.h"
#include "files/standard_output.h"

namespace {

const char* const TWEENLY_VERSION = "0.1.0";

bool is(const char* argument, const char* text) {
    return std::strcmp(argument, text) == 0;
}

// The editor's program: in the directory of this one.
std::string editor_path() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "tweenly-editor";
    const std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "tweenly-editor";
}

int start_editor(char** argv) {
    const std::string path = editor_path();
    execv(path.c_str(), argv);
    const int error = errno;
    std::fprintf(stderr, "tweenly: cannot start the editor %s: %s%s\n", path.c_str(), std::strerror(error),
                 error == ENOENT ? " (this build has no editor; give arguments for batch mode: tweenly -help)" : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_standard_streams();  // closed pipes and size limits become write errors
    if (argc >= 2 && (is(argv[1], "--help") || is(argv[1], "-h"))) {
        // Batch mode owns the usage text; ask it with its own spelling.
        char help[] = "-help";
        char* help_argv[] = {argv[0], help, nullptr};
        return run_batch_render(2, help_argv);
    }
    if (argc >= 2 && is(argv[1], "--version")) {
        std::printf("tweenly %s\nbuild %s\n", TWEENLY_VERSION, tweenly_build_id());
        const Outcome output = standard_output_ok();
        if (output) return 0;
        std::fprintf(stderr, "tweenly: cannot write standard output: %s\n", output.reason.c_str());
        return 1;
    }
    if (argc >= 2 && is(argv[1], "export")) return run_export_command(argc - 1, argv + 1);

    if (argc >= 2) return run_batch_render(argc, argv);
    return start_editor(argv);
}
