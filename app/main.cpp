// tweenly's entry point: any argument selects batch mode, none the editor.
#include "app/batch_render.h"
#include "app/interactive.h"
#include "render/frame_image.h"

int main(int argc, char** argv) {
    frame_image = create_frame_image();
    if (argc >= 2) return run_batch_render(argc, argv);
    return run_interactive(argc, argv);
}
