// SPDX-License-Identifier: GPL-3.0-or-later
// tweenly-video: `tweenly export` for a video name, which tweenly runs in its place
// (the same arguments as after "export").
#include "export/export_command.h"
#include "files/standard_output.h"
#include "video/video_writer.h"

int main(int argc, char** argv) {
    prepare_standard_streams();
    enable_video_export();
    return run_export_command(argc, argv);
}
