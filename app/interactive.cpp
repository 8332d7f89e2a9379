// Start-up of the interactive editor: the Edit Screen, the hidden Render Window,
// the control panel, and the GLUT event loop, which never returns.
//
// Both windows map edit-screen pixels (x to the right, y downward) to the vertex
// (x, -y) through one glOrtho on the fresh model-view matrix, and register no
// reshape, idle or timer callback: a resized window stretches the picture.
#include <GL/freeglut.h>

#include "app/control_panel.h"
#include "app/interactive.h"
#include "app/panel_view.h"
#include "editor/edit_input.h"
#include "app/edit_screen_view.h"
#include "app/render_window_view.h"
#include "editor/editor_hooks.h"

static_assert(LEFT_BUTTON == GLUT_LEFT_BUTTON && MIDDLE_BUTTON == GLUT_MIDDLE_BUTTON &&
              RIGHT_BUTTON == GLUT_RIGHT_BUTTON);
static_assert(BUTTON_DOWN == GLUT_DOWN && BUTTON_UP == GLUT_UP);
static_assert(MODIFIER_SHIFT == GLUT_ACTIVE_SHIFT && MODIFIER_CTRL == GLUT_ACTIVE_CTRL &&
              MODIFIER_ALT == GLUT_ACTIVE_ALT);

namespace {

// ---- the Edit Screen's input callbacks: GLUT values in, the editor's rules out ----

// The modifier mask can be read only here, inside the input callback.
void on_edit_mouse(int button, int state, int x, int y) {
    edit_mouse(button, state, glutGetModifiers(), x, y);
}

void on_edit_motion(int x, int y) { edit_motion(x, y); }

void on_edit_key(unsigned char key, int, int) { edit_key(key); }

// ---- what the core and the panel ask of the windows ----

// Every caller runs with the Edit Screen current; naming it keeps that true even
// for a caller that does not.
void redraw_edit_screen() { glutPostWindowRedisplay(edit_window_id); }

void show_render_window_now() {
    glutSetWindow(render_window_id);
    glutShowWindow();
    glutPostRedisplay();
    glutSetWindow(edit_window_id);
}

void install_hooks() {
    editor_hooks.request_redraw = redraw_edit_screen;
    editor_hooks.show_render_window = show_render_window_now;
    install_panel_hooks();
    panel_hooks.current_window = glutGetWindow;
    panel_hooks.set_current_window = glutSetWindow;
    panel_hooks.post_redisplay = glutPostWindowRedisplay;
    panel_hooks.panel_changed = request_panel_redisplay;
}

void set_edit_screen_mapping() { glOrtho(0, 600, -400, 0, -1, 1); }

}  // namespace

int run_interactive(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(50, 50);
    glutInitWindowSize(600, 400);

    edit_window_id = glutCreateWindow("Edit Screen");
    set_edit_screen_mapping();
    glutDisplayFunc(draw_edit_screen);
    glutMouseFunc(on_edit_mouse);
    glutMotionFunc(on_edit_motion);
    glutKeyboardFunc(on_edit_key);

    // Created at the Edit Screen's position and size, which are still in force.
    render_window_id = glutCreateWindow("Render Window");
    glutPositionWindow(100, 100);
    set_edit_screen_mapping();
    glutDisplayFunc(draw_render_window);
    glutHideWindow();

    glutSetWindow(edit_window_id);
    install_hooks();
    build_control_panel();
    open_panel_window(*control_panel);
    glutSetWindow(edit_window_id);

    glutMainLoop();
    return 0;
}
