// tweenly's entry point: any argument selects batch mode, none the editor.
//
// Before batch mode sees them, a few first arguments that batch mode rejects in
// every form are taken here: "--help" and "-h" (the same usage text as "-help"),
// "--version", and "export" (turning rendered frames into a GIF, WebP or PNGs).
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/batch_render.h"
#include "app/interactive.h"
#include "export/export_command.h"
#include "app/render_settings.h"
#include "files/standard_output.h"

namespace {

const char* const TWEENLY_VERSION = "0.1.0";

bool is(const char* argument, const char* text) {
    return std::strcmp(argument, text) == 0;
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
        std::printf("tweenly %s\n", TWEENLY_VERSION);
        std::string reason;
        if (standard_output_ok(reason)) return 0;
        std::fprintf(stderr, "tweenly: cannot write standard output: %s\n", reason.c_str());
        return 1;
    }
    if (argc >= 2 && is(argv[1], "export")) return run_export_command(argc - 1, argv + 1);

    if (argc >= 2) return run_batch_render(argc, argv);  // renders into an image of its own
    frame_image = create_frame_image();
    return run_interactive(argc, argv);
}
