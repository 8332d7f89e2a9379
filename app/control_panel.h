// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel "GLUI": object info, frame stepping, Delete Keyframe, the scene
// file's name, and every render option. Its controls' live variables are the
// RenderSettings and the editor's current_frame.
#pragma once

#include "app/panel.h"
#include "editor/editor_hooks.h"

// The windows the panel and the editor talk to, set by start-up (parts of the
// app's record, app/app_state.h, as is the panel).
extern int& edit_window_id;
extern int& render_window_id;

// The panel window; its controls are in app/panel_controls.h.
extern std::unique_ptr<PanelWindow>& control_panel;

// Builds the whole panel once, with the Edit Screen (edit_window_id) as its main window.
void build_control_panel();

// Installs the whole hook table (editor/editor_hooks.h): the one place the program
// fills it. The window shell's entries (its windows, the panel window's calls, the timers)
// come as `windows` has them; the panel's refreshes (Delete Keyframe, Object
// Info, the Frame spinner, the onion skin's checkbox, the status line) and the
// live preview that follows changes are the panel's and the jobs' own, filled in
// here. Tests give counters for the windows, or nothing.
void install_editor_hooks(EditorHooks windows);

// Shows the object's index and vertex count, or the bare labels for no object.
void update_object_info(int object);
// Delete Keyframe is enabled exactly when some object has a key at the current
// frame and that frame is not 1: the keys at frame 1 are never deleted from here.
void update_delete_keyframe_button();

// The Easing column: the timing of the selected object's key at the current frame,
// or of the key its motion there comes from; disabled without one.
void update_easing_control();

void on_frame_spinner(int id);
void on_antialias_toggled(int id);
void on_motion_blur_toggled(int id);
void on_frame_mode_changed(int id);
// "Show Render in Edit Screen" and "Dim Render" (View): the editor's settings,
// saved as they change; Dim Render is enabled while the first is ticked.
void on_render_in_edit_screen_toggled(int id);
void on_dim_render_toggled(int id);

// "Render!": renders the current frame or the frame range into the frame image,
// writes the PPM files (and a range's list file) when "Render Out:" names a label,
// and shows the Render Window.
void on_render_button(int id);
void on_show_render_window_button(int id);
// "Save Object Data" / "Load Object Data": the scene file "<Filename>.obs".
void on_save_button(int id);
void on_load_button(int id);
// At start: offers the scene an earlier session left unsaved (Restore, Discard).
void offer_recovered_scene();
void on_restore_button(int id);
void on_discard_button(int id);

// The Edit Screen or the panel was closed. True when the editor may end now: any
// unsaved work is in the recovery copy. Otherwise the editor goes on and the panel
// asks: Save and Quit, Quit Without Saving, or Keep Editing.
bool may_end_editor_on_close();
void on_save_and_quit_button(int id);
void on_quit_without_saving_button(int id);
void on_keep_editing_button(int id);

