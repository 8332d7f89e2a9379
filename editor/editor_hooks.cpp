// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/editor_hooks.h"

// Holds the table of function pointers that the window shell fills in, and turns requests from the
// editor into calls through it. An entry still null makes its request a silent no-op, so callers
// of these wrappers need no check. Entries without a wrapper here, such as show_status, have to be
// tested where they are called.
EditorHooks editor_hooks;

void request_redraw() {
    if (editor_hooks.request_redraw) editor_hooks.request_redraw();
}

void refresh_delete_keyframe_button() {
    if (editor_hooks.update_delete_keyframe_button) editor_hooks.update_delete_keyframe_button();
}

void refresh_object_info(int object) {
    if (editor_hooks.update_object_info) editor_hooks.update_object_info(object);
}

void set_frame_spinner(int frame) {
    if (editor_hooks.set_frame_spinner) editor_hooks.set_frame_spinner(frame);
}

void show_render_window() {
    if (editor_hooks.show_render_window) editor_hooks.show_render_window();
}

void want_render_window() {
    if (editor_hooks.want_render_window) editor_hooks.want_render_window();
}

void schedule_recovery_write() {
    if (editor_hooks.schedule_recovery_write) editor_hooks.schedule_recovery_write();
}

void follow_changes() {
    if (editor_hooks.follow_changes) editor_hooks.follow_changes();
}

void start_polling() {
    if (editor_hooks.start_polling) editor_hooks.start_polling();
}
