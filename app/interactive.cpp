// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the interactive editor: the Edit Screen, the hidden Render Window,
// the control panel, and the GLUT event loop.
//
// Both windows map edit-screen pixels (x to the right, y downward) to the vertex
// (x, -y) through one glOrtho on the fresh model-view matrix. The Edit Screen has a
// reshape callback: at any window size it shows the 600 x 400 scene letterboxed
// (editor/edit_view.h) and maps clicks back through the same viewport.
//
// Closing a window never loses work: the Render Window, only a preview, is made
// again by the next render; closing the Edit Screen or the panel ends the program
// and leaves a recovery copy when there are unsaved changes (editor/recovery.h).
// When no copy can be written, the closed window is made again and the panel asks
// what to do with the changes.
#include <GL/freeglut.h>

#include <cstdlib>

#include "app/animation_jobs.h"
#include "app/app_state.h"
#include "app/outline_playback.h"
#include "app/playback.h"
#include "app/control_panel.h"
#include "app/interactive.h"
#include "app/panel_view.h"
#include "editor/current_scene.h"
#include "editor/edit_input.h"
#include "editor/edit_view.h"
#include "editor/editor_session.h"
#include "editor/editor_settings.h"
#include "app/edit_screen_view.h"
#include "app/render_window_view.h"
#include "app/window_placement.h"
#include "editor/editor_hooks.h"
#include "video/video_writer.h"

static_assert(LEFT_BUTTON == GLUT_LEFT_BUTTON && MIDDLE_BUTTON == GLUT_MIDDLE_BUTTON &&
              RIGHT_BUTTON == GLUT_RIGHT_BUTTON);
static_assert(BUTTON_DOWN == GLUT_DOWN && BUTTON_UP == GLUT_UP);
static_assert(MODIFIER_SHIFT == GLUT_ACTIVE_SHIFT && MODIFIER_CTRL == GLUT_ACTIVE_CTRL &&
              MODIFIER_ALT == GLUT_ACTIVE_ALT);

namespace {

// What the windows remember, in the app's record (app/app_state.h).
WindowShell& shell() { return the_app.shell; }

// ---- the Edit Screen's input callbacks: GLUT values in, the editor's rules out ----

// The modifier mask can be read only here, inside the input callback. Window
// pixels become scene pixels through the viewport shown.
void on_edit_mouse(int button, int state, int x, int y) {
    const int modifiers = glutGetModifiers();
    flush_panel_input();
    if (state == GLUT_DOWN) outline_playback_stop();
    int scene_x = 0, scene_y = 0;
    window_to_scene(edit_viewport, x, y, scene_x, scene_y);
    edit_mouse(button, state, modifiers, scene_x, scene_y);
}

void on_edit_motion(int x, int y) {
    flush_panel_input();
    int scene_x = 0, scene_y = 0;
    window_to_scene(edit_viewport, x, y, scene_x, scene_y);
    edit_motion(scene_x, scene_y);
}

// Space plays the outlines; the rest are the editor's keys.
void on_edit_key(unsigned char key, int, int) {
    const int modifiers = glutGetModifiers();
    flush_panel_input();
    if (key == ' ') return outline_playback_toggle();
    edit_key(key, modifiers);
}

// GL's viewport counts rows from the bottom.
void on_edit_reshape(int width, int height) {
    edit_viewport = fit_edit_viewport(width, height);
    glViewport(edit_viewport.left, height - edit_viewport.top - edit_viewport.height,
               edit_viewport.width, edit_viewport.height);
    glutPostRedisplay();
}

// ---- closing windows ----

// The Render Window is the user's: closed, it stays closed until they ask for it
// again (Render!, ticking Live, Show Render Window), and it comes back where they
// left it. freeglut destroys a window the user closes, so it is made again then.
// The first time it opens beside the Edit Screen, not over it.
void on_render_window_closed() {
    shell().render_window_x = glutGet(GLUT_WINDOW_X);
    shell().render_window_y = glutGet(GLUT_WINDOW_Y);
    render_window_id = 0;
    shell().render_window_wanted = false;
}

// Beside the Edit Screen as it is now (the user may have moved it); call with the
// Edit Screen current.
void place_render_window_beside_edit_screen() {
    const WindowPlace place = render_window_first_place(
        glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_SCREEN_WIDTH),
        glutGet(GLUT_SCREEN_HEIGHT), 600, 400);
    shell().render_window_x = place.x;
    shell().render_window_y = place.y;
}

// The Edit Screen or the panel: the program ends, leaving a recovery copy exactly
// when there are unsaved changes.
// std::exit destroys the other windows, whose close callbacks come back here: the
// copies are settled once.
void end_editor_now() {
    shell().ending = true;
    end_recovery_copies();
    std::exit(0);
}

void create_edit_screen();
void create_panel_window();

// freeglut destroys a closed window once its close callback returns: the window is
// made again from a timer, after that.
void on_remake_timer(int which) {
    if (which == 0) create_edit_screen();
    else create_panel_window();
    request_panel_redisplay();
}

void on_edit_screen_closed() {
    if (shell().ending) return;
    if (may_end_editor_on_close()) return end_editor_now();
    shell().edit_screen_x = glutGet(GLUT_WINDOW_X);
    shell().edit_screen_y = glutGet(GLUT_WINDOW_Y);
    shell().edit_screen_width = glutGet(GLUT_WINDOW_WIDTH);
    shell().edit_screen_height = glutGet(GLUT_WINDOW_HEIGHT);
    edit_window_id = 0;
    control_panel->set_main_gfx_window(0);
    glutTimerFunc(0, on_remake_timer, 0);
}

void on_panel_closed() {
    if (shell().ending) return;
    if (may_end_editor_on_close()) return end_editor_now();
    control_panel->x = glutGet(GLUT_WINDOW_X);
    control_panel->y = glutGet(GLUT_WINDOW_Y);
    close_panel_window();  // its GL context is still current here
    glutTimerFunc(0, on_remake_timer, 1);
}

// ---- the Render Window's keys: playback of the last range ----

// Space plays; the editor's keys (undo, redo, the frame steps, the onion skin)
// work here as over the Edit Screen.
void on_render_key(unsigned char key, int, int) {
    const int modifiers = glutGetModifiers();
    flush_panel_input();
    if (key == ' ') return playback_toggle();
    edit_key(key, modifiers);
}

void on_render_special(int key, int, int) {
    flush_panel_input();
    if (key == GLUT_KEY_LEFT) playback_step(-1);
    if (key == GLUT_KEY_RIGHT) playback_step(1);
}

void set_edit_screen_mapping() { glOrtho(0, 600, -400, 0, -1, 1); }

// Created at the Edit Screen's size, hidden until the first render.
void create_render_window(bool hidden) {
    const int previous = glutGetWindow();
    glutInitWindowPosition(shell().render_window_x, shell().render_window_y);
    glutInitWindowSize(600, 400);
    render_window_id = glutCreateWindow("Render Window");
    set_edit_screen_mapping();
    glutDisplayFunc(draw_render_window);
    glutCloseFunc(on_render_window_closed);
    glutKeyboardFunc(on_render_key);
    glutSpecialFunc(on_render_special);
    if (hidden) glutHideWindow();
    if (previous != 0) glutSetWindow(previous);
}

// ---- what the core and the panel ask of the windows ----

// Every caller runs with the Edit Screen current; naming it keeps that true even
// for a caller that does not.
// No window is named while a closed one waits to be made again (window 0).
void redraw_edit_screen() {
    if (edit_window_id != 0) glutPostWindowRedisplay(edit_window_id);
}

void show_render_window_now() {
    if (!shell().render_window_wanted) return;
    if (!shell().render_window_shown_once && edit_window_id != 0) {
        glutSetWindow(edit_window_id);
        place_render_window_beside_edit_screen();
    }
    if (render_window_id == 0) create_render_window(false);
    glutSetWindow(render_window_id);
    if (!shell().render_window_shown_once) glutPositionWindow(shell().render_window_x, shell().render_window_y);
    shell().render_window_shown_once = true;
    glutShowWindow();
    glutPostRedisplay();
    if (edit_window_id != 0) glutSetWindow(edit_window_id);
}

// The recovery copy is written a moment after the last of a burst of changes (a
// drag's many steps), not after each.
constexpr int RECOVERY_DELAY_MS = 300;

void on_recovery_timer(int) {
    shell().recovery_timer_pending = false;
    write_recovery_now();
}

void schedule_recovery_copy() {
    if (shell().recovery_timer_pending) return;
    shell().recovery_timer_pending = true;
    glutTimerFunc(RECOVERY_DELAY_MS, on_recovery_timer, 0);
}

// The jobs are polled only while one is active, so an idle editor uses no CPU.
// Timers run with no window current; the effects name their windows.
constexpr int JOB_POLL_MS = 30;

void on_job_timer(int) {
    shell().job_timer_pending = false;
    if (poll_animation_jobs()) {
        shell().job_timer_pending = true;
        glutTimerFunc(JOB_POLL_MS, on_job_timer, 0);
    }
}

void start_job_polling() {
    if (shell().job_timer_pending) return;
    shell().job_timer_pending = true;
    glutTimerFunc(JOB_POLL_MS, on_job_timer, 0);
}

// The interval is read again at every tick, so a new Playback FPS applies at once.
void on_playback_timer(int) {
    shell().playback_timer_pending = false;
    const bool pictures = playback_tick();
    if (!outline_playback_tick() && !pictures) return;
    shell().playback_timer_pending = true;
    const int fps = playback_fps < 1 ? 1 : playback_fps;
    glutTimerFunc(static_cast<unsigned>(1000 / fps), on_playback_timer, 0);
}

void start_playback_timer(int interval_ms) {
    if (shell().playback_timer_pending) return;
    shell().playback_timer_pending = true;
    glutTimerFunc(static_cast<unsigned>(interval_ms), on_playback_timer, interval_ms);
}

// The windows' and timers' entries of the hook table; the panel's own are filled
// in by install_editor_hooks.
EditorHooks window_hooks() {
    EditorHooks hooks;
    hooks.request_redraw = redraw_edit_screen;
    hooks.show_render_window = show_render_window_now;
    hooks.want_render_window = [] { shell().render_window_wanted = true; };
    hooks.schedule_recovery_write = schedule_recovery_copy;
    hooks.end_editor = end_editor_now;
    hooks.current_window = glutGetWindow;
    hooks.set_current_window = [](int window) {
        if (window != 0) glutSetWindow(window);
    };
    hooks.post_redisplay = [](int window) {
        if (window != 0) glutPostWindowRedisplay(window);
    };
    hooks.panel_changed = request_panel_redisplay;
    hooks.start_polling = start_job_polling;
    hooks.start_playback_timer = start_playback_timer;
    return hooks;
}

// The Edit Screen, current once made; the panel's main window.
void create_edit_screen() {
    glutInitWindowPosition(shell().edit_screen_x, shell().edit_screen_y);
    glutInitWindowSize(shell().edit_screen_width, shell().edit_screen_height);
    edit_window_id = glutCreateWindow("Edit Screen");
    set_edit_screen_mapping();
    glutDisplayFunc(draw_edit_screen);
    glutReshapeFunc(on_edit_reshape);
    glutMouseFunc(on_edit_mouse);
    glutMotionFunc(on_edit_motion);
    glutKeyboardFunc(on_edit_key);
    glutCloseFunc(on_edit_screen_closed);
    if (control_panel != nullptr) control_panel->set_main_gfx_window(edit_window_id);
}

// The panel's window; the Edit Screen is current afterwards.
void create_panel_window() {
    glutSetWindow(open_panel_window(*control_panel));
    glutCloseFunc(on_panel_closed);
    if (edit_window_id != 0) glutSetWindow(edit_window_id);
}

}  // namespace

int run_interactive(int argc, char** argv) {
    enable_video_export();  // the panel's Export writes video too
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);

    create_edit_screen();
    place_render_window_beside_edit_screen();  // it is mapped for a moment when made
    create_render_window(true);

    glutSetWindow(edit_window_id);
    install_editor_hooks(window_hooks());
    // The user's settings of the editor, before the controls that show them.
    const Outcome settings = use_editor_settings_file(editor_settings_path());
    build_control_panel();
    // Over the panel, Delete and Backspace delete the key picked in the timeline.
    set_panel_editor_key_handler([](unsigned char key, int modifiers) {
        if (key == 127 || key == 8) return delete_picked_key();
        edit_key(key, modifiers);
    });
    create_panel_window();
    if (!settings) report_failure(settings.reason);
    offer_recovered_scene();
    follow_changes();  // the Edit Screen's picture, when the settings show it

    glutMainLoop();
    return 0;
}
