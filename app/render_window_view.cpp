// The Render Window's display callback: every pixel of the frame image as one
// point, column by column. Column i, row j is sent at the centre of window pixel
// (i, j), vertex (i + 0.5, -j - 0.5), so the window shows the image exactly, rows
// growing downward as in the image.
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
    constexpr double CHANNEL_SCALE = 1.0 / 255.0;
    const FrameImage& image = *frame_image;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPointSize(1.0);
    glBegin(GL_POINTS);
    for (int column = 0; column < IMAGE_WIDTH; ++column) {
        for (int row = 0; row < IMAGE_HEIGHT; ++row) {
            const uint32_t pixel = image.pixels[row * image.width + column];
            // Bits 24-31 are not part of the colour.
            glColor3d((pixel & 0xFF) * CHANNEL_SCALE, ((pixel >> 8) & 0xFF) * CHANNEL_SCALE,
                      ((pixel >> 16) & 0xFF) * CHANNEL_SCALE);
            glVertex2d(column + 0.5, -row - 0.5);
        }
    }
    glEnd();
    glutSwapBuffers();
#ifdef TWEENLY_REPAINT_TIMES
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("render window repaint %.1f ms\n", ms);
    std::fflush(stdout);
#endif
}
