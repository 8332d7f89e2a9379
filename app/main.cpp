// tweenly's entry point: any argument selects batch mode, none the editor.
#include "batch/batch_render.h"
#include "app/interactive.h"
#include "app/render_settings.h"

int main(int argc, char** argv) {
    frame_image = create_frame_image();
    if (argc >= 2) return run_batch_render(argc, argv);
    return run_interactive(argc, argv);
}
