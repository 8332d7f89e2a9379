// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the panel that change after it is built, in one record. Only
// the panel's build (control_panel.cpp), the presenter and tests reach them:
// commands and jobs hand their outcomes to the presenter instead.
#pragma once

#include "app/panel.h"

struct PanelControls {
    // Object Info and Animation.
    Control* object_id_text = nullptr;
    Control* vertices_text = nullptr;
    Control* delete_keyframe_button = nullptr;
    Control* frame_spinner = nullptr;
    // Rendering, and below Render!: the progress of a background render and the
    // live preview's checkbox.
    Control* aa_samples_field = nullptr;
    Control* mb_samples_field = nullptr;
    Control* start_frame_field = nullptr;
    Control* end_frame_field = nullptr;
    Control* render_button = nullptr;
    Control* render_progress_bar = nullptr;
    Control* live_checkbox = nullptr;
    // A third column, beside Rendering: "View" (the onion skin, the playback rate
    // and what is playing).
    Control* onion_skin_checkbox = nullptr;
    Control* playback_fps_field = nullptr;
    Control* playback_text = nullptr;
    // Export, below View: the output file's name, the button, and its outcome.
    Control* export_field = nullptr;
    Control* export_button = nullptr;
    Control* export_outcome_text = nullptr;
    // Colour, below Drawing Order: the selected object's colour, or the next drawing's.
    Control* red_field = nullptr;
    Control* green_field = nullptr;
    Control* blue_field = nullptr;
    // A fourth column: "Edit Screen", the live picture under its outlines (the
    // editor's settings), and "Easing", the timing of the selected object's key at the
    // current frame (or of the key its motion comes from), with a custom curve's
    // four numbers shown for Custom.
    Control* render_in_edit_screen_checkbox = nullptr;
    Control* dim_render_checkbox = nullptr;
    Control* easing_key_text = nullptr;
    Control* easing_choice = nullptr;
    Control* easing_fields[4] = {};  // X1, Y1, X2, Y2
    Control* easing_curve = nullptr; // the same curve, its two handles dragged
    // Below both columns: the timeline of frames 1..100; the scene an earlier
    // session left, with Restore and Discard (hidden unless one is on offer), above
    // the status line so that they stay put as its height changes; the status line
    // and the unsaved-changes line.
    Control* timeline_strip = nullptr;
    Control* offer_panel = nullptr;
    Control* offer_text = nullptr;
    Control* restore_button = nullptr;
    Control* discard_button = nullptr;
    Control* status_line_text = nullptr;
    Control* changes_text = nullptr;
    // Shown when a closed window would end the editor with work that no recovery
    // copy holds.
    Control* save_and_quit_button = nullptr;
    Control* quit_without_saving_button = nullptr;
    Control* keep_editing_button = nullptr;
};

extern PanelControls& panel_controls;  // part of the app's record (app/app_state.h)
