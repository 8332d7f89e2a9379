// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor asks of the window shell, as one table that the shell installs
// at start-up: the windows' effects, the panel layer's window calls, and the
// timers of the jobs. Every entry may be left empty: the editor's rules, the panel
// layer and the jobs then run, and are tested, without a display.
#pragma once

struct EditorHooks {
    // ---- the editor's effects on its windows ----
    void (*request_redraw)() = nullptr;                 // redraw the Edit Screen
    void (*update_delete_keyframe_button)() = nullptr;  // refresh Delete Keyframe
    void (*update_object_info)(int object) = nullptr;   // show the object's index and vertex count
    void (*set_frame_spinner)(int frame) = nullptr;     // set the Frame spinner (clamped, no callback)
    // A picture is ready: repaint the Render Window, showing it unless the user
    // closed it since they last asked for it.
    void (*show_render_window)() = nullptr;
    // The user asked for the Render Window (Render!, ticking Live, Show Render
    // Window): the next picture shows it, also after the user closed it.
    void (*want_render_window)() = nullptr;
    void (*show_status)(const char* message, bool unsaved) = nullptr;  // the panel's status line
    void (*schedule_recovery_write)() = nullptr;        // write the recovery copy soon (debounced)
    void (*set_onion_skin_checkbox)(int on) = nullptr;  // show the onion skin's state on the panel
    // The scene, the current frame or a render setting changed: what follows them
    // (the live preview) catches up.
    void (*follow_changes)() = nullptr;
    // The user chose to end the editor: the program ends (after the recovery
    // copies are settled).
    void (*end_editor)() = nullptr;

    // ---- the panel layer's window calls (window 0: none) ----
    int (*current_window)() = nullptr;
    void (*set_current_window)(int window) = nullptr;
    void (*post_redisplay)(int window) = nullptr;
    // The program changed a control (value, text, enabled state): the panel itself
    // needs repainting, whatever window is current.
    void (*panel_changed)() = nullptr;

    // ---- the jobs' timers ----
    // Call poll_animation_jobs soon, and again while it returns true: a job has
    // started, or has more to hand over.
    void (*start_polling)() = nullptr;
    // Call playback_tick after `interval_ms`, and again while it returns true.
    void (*start_playback_timer)(int interval_ms) = nullptr;
};

extern EditorHooks editor_hooks;

// Each calls its hook when one is installed.
void request_redraw();
void refresh_delete_keyframe_button();
void refresh_object_info(int object);
void set_frame_spinner(int frame);
void show_render_window();
void want_render_window();
void schedule_recovery_write();
void follow_changes();
void start_polling();
