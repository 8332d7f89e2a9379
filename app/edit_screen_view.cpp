// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen's display callback: every object as a closed outline at the
// current frame, the selected objects thick with a cross on each vertex, the polygon
// being drawn as an open thick line, and a red border while any object has a key
// at the current frame; with the onion skin on, dashed dim outlines at the
// neighbouring keys. Nothing is filled here; filling is the renderer's job: with
// "Show Render in Edit Screen" its live picture of the frame lies under all of it.
//
// A stored point (x, y), y downward, is drawn as the vertex (x, -y).
#define GL_GLEXT_PROTOTYPES 1  // glWindowPos (OpenGL 1.4)
#include <GL/freeglut.h>

#if defined(TWEENLY_WIDGET_MAP) || defined(TWEENLY_REPAINT_TIMES)
#include <cstdio>
#endif
#ifdef TWEENLY_REPAINT_TIMES
#include <chrono>
#endif

#include "app/edit_screen_view.h"
#include "app/live_preview_job.h"
#include "render/frame_image.h"
#include "editor/editor_state.h"
#include "editor/current_scene.h"
#include "editor/selection.h"
#include "editor/timeline.h"

namespace {

constexpr double CHANNEL_SCALE = 1.0 / 255.0;
constexpr int CROSS_ARM = 5;  // pixels each side of the vertex, like the pick tolerance

void set_object_color(const SceneObject& record) {
    glColor3d(record.red * CHANNEL_SCALE, record.green * CHANNEL_SCALE,
              record.blue * CHANNEL_SCALE);
}

// A thick line centred on the window's edges: about half of it shows.
void draw_keyed_frame_border() {
    glLineWidth(20);
    glColor3d(1, 0, 0);
    glBegin(GL_LINE_STRIP);
    glVertex2d(0, 0);
    glVertex2d(0, -400);
    glVertex2d(600, -400);
    glVertex2d(600, 0);
    glVertex2d(0, 0);
    glEnd();
}

void emit_cross(const Point2f& point) {
    const double x = point.x;
    const double y = point.y;
    glVertex2d(x + CROSS_ARM, -y);
    glVertex2d(x - CROSS_ARM, -y);
    glVertex2d(x, CROSS_ARM - y);
    glVertex2d(x, -y - CROSS_ARM);
}

void draw_object(int object, const EditorState& editor) {
    const SceneObject& record = *the_scene.objects[object];
    Point2f positions[MAX_VERTICES];
    interpolate_object(object, static_cast<float>(editor.current_frame), positions);
    const bool selected = is_selected(object);

    set_object_color(record);
    glLineWidth(selected ? 3 : 1);
    glBegin(GL_LINE_STRIP);
    for (int vertex = 0; vertex < record.vertex_count; ++vertex) {
        glVertex2d(positions[vertex].x, -positions[vertex].y);
    }
    glVertex2d(positions[0].x, -positions[0].y);
    glEnd();
    if (!selected) return;

    // The crosses keep the outline's width. The selected vertex's is green, the
    // others cyan; with the whole object selected (-1) all are cyan.
    glBegin(GL_LINES);
    for (int vertex = 0; vertex < record.vertex_count; ++vertex) {
        if (object == editor.selected_object && vertex == editor.selected_vertex) {
            glColor3d(0, 1, 0);
        } else {
            glColor3d(0, 1, 1);
        }
        emit_cross(positions[vertex]);
    }
    glEnd();
}

// The onion skin: an object's outline at its nearest keys before and after the
// current frame, dashed and at a third of its colour, drawn under everything else
// and never thick, so it cannot be taken for an outline, the selection or a
// polygon being drawn.
constexpr double ONION_DIMMING = 1.0 / 3.0;
constexpr GLushort ONION_DASHES = 0x0F0F;  // 4 pixels on, 4 off

void draw_key_outline(const SceneObject& record, const Keyframe& key) {
    glBegin(GL_LINE_LOOP);
    for (int vertex = 0; vertex < record.vertex_count; ++vertex) {
        glVertex2d(key.points[vertex].x, -key.points[vertex].y);
    }
    glEnd();
}

void draw_onion_skin(const EditorState& editor) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, ONION_DASHES);
    glLineWidth(1);
    for (int object = 0; object < the_scene.object_count; ++object) {
        if (!onion_skin_shows(the_scene, editor.selected_object, object, editor.selected_set)) continue;
        const SceneObject& record = *the_scene.objects[object];
        glColor3d(record.red * CHANNEL_SCALE * ONION_DIMMING, record.green * CHANNEL_SCALE * ONION_DIMMING,
                  record.blue * CHANNEL_SCALE * ONION_DIMMING);
        const NeighbourKeys keys = neighbour_keys(record, editor.current_frame);
        if (keys.previous >= 0) draw_key_outline(record, record.keyframes[keys.previous]);
        if (keys.next >= 0) draw_key_outline(record, record.keyframes[keys.next]);
    }
    glDisable(GL_LINE_STIPPLE);
}

// The rectangle of a right-drag from empty space, dashed white, one pixel wide.
void draw_selection_band(const EditorState& editor) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, ONION_DASHES);
    glLineWidth(1);
    glColor3d(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2d(editor.band_x0, -editor.band_y0);
    glVertex2d(editor.band_x1, -editor.band_y0);
    glVertex2d(editor.band_x1, -editor.band_y1);
    glVertex2d(editor.band_x0, -editor.band_y1);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
}

// Open: the last point is not joined back to the first.
void draw_pending_object(const SceneObject& pending) {
    const Point2f* points = pending.keyframes[0].points;
    glLineWidth(3);
    set_object_color(pending);
    glBegin(GL_LINE_STRIP);
    for (int vertex = 0; vertex < pending.vertex_count; ++vertex) {
        glVertex2d(points[vertex].x, -points[vertex].y);
    }
    glEnd();
    glColor3d(0, 1, 1);
    glBegin(GL_LINES);
    for (int vertex = 0; vertex < pending.vertex_count; ++vertex) emit_cross(points[vertex]);
    glEnd();
    glLineWidth(1);
}

// The renderer's picture over the scene's 600 x 400 viewport, as the Render Window
// draws the frame image (GL_RGBA bytes, the unused one in alpha; row 0 at the top,
// so the picture goes down from the viewport's top-left corner). Its brightness is
// a scale of every channel on its way to the window; at scale 1 and full brightness
// each window pixel is exactly its picture pixel.
void draw_backdrop(const EditScreenBackdrop& backdrop) {
    const EditViewport& viewport = edit_viewport;
    const int window_height = glutGet(GLUT_WINDOW_HEIGHT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, IMAGE_WIDTH);
    glWindowPos2i(viewport.left, window_height - viewport.top);
    glPixelZoom(static_cast<float>(viewport.scale), -static_cast<float>(viewport.scale));
    const bool scaled = backdrop.brightness != 1.0f;
    if (scaled) {
        glPixelTransferf(GL_RED_SCALE, backdrop.brightness);
        glPixelTransferf(GL_GREEN_SCALE, backdrop.brightness);
        glPixelTransferf(GL_BLUE_SCALE, backdrop.brightness);
    }
    glDrawPixels(IMAGE_WIDTH, IMAGE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, backdrop.pixels);
    if (scaled) {
        glPixelTransferf(GL_RED_SCALE, 1.0f);
        glPixelTransferf(GL_GREEN_SCALE, 1.0f);
        glPixelTransferf(GL_BLUE_SCALE, 1.0f);
    }
}

// With TWEENLY_WIDGET_MAP defined (the tests' build) every redraw says, once it is
// on the screen, which picture lies under the outlines: "edit render none", or
// "edit render frame <f> current|stale".
void print_backdrop([[maybe_unused]] const EditScreenBackdrop& backdrop) {
#ifdef TWEENLY_WIDGET_MAP
    glFinish();
    if (backdrop.pixels == nullptr) std::printf("edit render none\n");
    else std::printf("edit render frame %ld %s\n", backdrop.frame, backdrop.current ? "current" : "stale");
    std::fflush(stdout);
#endif
}

}  // namespace

void draw_edit_screen() {
#ifdef TWEENLY_REPAINT_TIMES
    const auto started = std::chrono::steady_clock::now();
#endif
    const EditorState& editor = editor_state;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const EditScreenBackdrop backdrop = edit_screen_backdrop();
    if (backdrop.pixels != nullptr) draw_backdrop(backdrop);
    if (frame_has_keyframe(editor.current_frame)) draw_keyed_frame_border();
    if (onion_skin) draw_onion_skin(editor);
    glLineWidth(1);
    // Table order: later objects are drawn over earlier ones.
    for (int object = 0; object < the_scene.object_count; ++object) draw_object(object, editor);
    if (editor.pending_object) draw_pending_object(*editor.pending_object);
    if (editor.band_active) draw_selection_band(editor);
    glutSwapBuffers();
    print_backdrop(backdrop);
#ifdef TWEENLY_REPAINT_TIMES
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("edit screen repaint %.1f ms, picture %s\n", ms,
                backdrop.pixels == nullptr ? "none" : backdrop.brightness == 1.0f ? "as rendered" : "scaled");
    std::fflush(stdout);
#endif
}
