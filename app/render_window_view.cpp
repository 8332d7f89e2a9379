// SPDX-License-Identifier: GPL-3.0-or-later
// The Render Window's display callback: the frame image in one glDrawPixels. Its
// pixels are 4 bytes in memory, red, green, blue and an unused byte, which is what
// GL_RGBA with GL_UNSIGNED_BYTE reads (the unused byte lands in alpha, which nothing
// uses). Image row 0 is the top row: drawing starts at the window's top-left corner
// and goes down (a negative vertical zoom). At 600 x 400 every window pixel is
// exactly its image pixel; a resized window stretches the picture, as it always has.
#define GL_GLEXT_PROTOTYPES 1  // glWindowPos (OpenGL 1.4)
#include <GL/freeglut.h>

#ifdef TWEENLY_REPAINT_TIMES
#include <chrono>
#include <cstdio>
#endif

#include "app/render_window_view.h"
#include "app/render_settings.h"

void draw_render_window() {
#ifdef TWEENLY_REPAINT_TIMES
    const auto started = std::chrono::steady_clock::now();
#endif
    const FrameImage& image = *frame_image;
    const int window_width = glutGet(GLUT_WINDOW_WIDTH);
    const int window_height = glutGet(GLUT_WINDOW_HEIGHT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.width);
    glWindowPos2i(0, window_height);
    glPixelZoom(static_cast<float>(window_width) / static_cast<float>(image.width),
                -static_cast<float>(window_height) / static_cast<float>(image.height));
    glDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    glutSwapBuffers();
#ifdef TWEENLY_REPAINT_TIMES
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("render window repaint %.1f ms\n", ms);
    std::fflush(stdout);
#endif
}
