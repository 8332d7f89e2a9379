// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's entry point ("tweenly" without arguments starts this program).
#include "app/interactive.h"
#include "app/render_settings.h"

int main(int argc, char** argv) {
    frame_image = create_frame_image();
    return run_interactive(argc, argv);
}
