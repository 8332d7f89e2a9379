// The control panel "GLUI": object info, frame stepping, Delete Keyframe, the scene
// file's name, and every render option. Its controls' live variables are the
// RenderSettings and the editor's current_frame.
#pragma once

#include "app/panel.h"

// The windows the panel and the editor talk to, set by start-up.
extern int edit_window_id;
extern int render_window_id;

// The panel window and the controls that callbacks and refreshes change later.
extern PanelWindow* control_panel;
extern Control* object_id_text;
extern Control* vertices_text;
extern Control* delete_keyframe_button;
extern Control* frame_spinner;
extern Control* aa_samples_field;
extern Control* mb_samples_field;
extern Control* start_frame_field;
extern Control* end_frame_field;
// Added below Render! in Rendering: the progress of a background render and the
// live preview's checkbox.
extern Control* render_button;
extern Control* render_progress_bar;
extern Control* live_checkbox;
// A third column, beside Rendering: "View" (the onion skin, the playback rate and
// what is playing).
extern Control* onion_skin_checkbox;
extern Control* playback_fps_field;
extern Control* playback_text;
// Below both columns, above the status line: the timeline of frames 1..100.
extern Control* timeline_strip;
// Export, below View in the third column: the output file's name, the button, and its outcome.
extern Control* export_field;
extern Control* export_button;
extern Control* export_outcome_text;
extern char export_path[TEXT_FIELD_SIZE];
// Below both columns: the status line, the unsaved-changes line, and Restore and
// Discard for a recovered scene (hidden unless one is on offer).
extern Control* status_line_text;
extern Control* changes_text;
extern Control* restore_button;
extern Control* discard_button;

// Builds the whole panel once, with the Edit Screen (edit_window_id) as its main window.
void build_control_panel();

// Points the editor's hooks for the panel (Delete Keyframe, Object Info, the Frame
// spinner, the status line) at these controls.
void install_panel_hooks();

// Shows the object's index and vertex count, or the bare labels for no object.
void update_object_info(int object);
// Delete Keyframe is enabled exactly when some object has a key at the current
// frame and that frame is not 1: the keys at frame 1 are never deleted from here.
void update_delete_keyframe_button();

void on_frame_spinner(int id);
void on_antialias_toggled(int id);
void on_motion_blur_toggled(int id);
void on_frame_mode_changed(int id);

// "Render!": renders the current frame or the frame range into the frame image,
// writes the PPM files (and a range's list file) when "Render Out:" names a label,
// and shows the Render Window.
void on_render_button(int id);
// "Export": the last range rendered with a label (its list file) as a GIF, WebP or
// PNG files by the extension of the Export field; the status line says when it
// starts and how it ended, and a short outcome shows beneath.
// Enabled once a Multiple Frames render has written its list file.
void on_export_button(int id);
// "Save Object Data" / "Load Object Data": the scene file "<Filename>.obs".
void on_save_button(int id);
void on_load_button(int id);
// At start: offers the scene an earlier session left unsaved (Restore, Discard).
void offer_recovered_scene();
void on_restore_button(int id);
void on_discard_button(int id);

