// What the editor asks of the windows, as one table that the GUI shell installs at
// start-up. Every entry may be left empty: the editor's rules then run, and are
// tested, without a display.
#pragma once

struct EditorHooks {
    void (*request_redraw)() = nullptr;                 // redraw the Edit Screen
    void (*update_delete_keyframe_button)() = nullptr;  // refresh Delete Keyframe
    void (*update_object_info)(int object) = nullptr;   // show the object's index and vertex count
    void (*set_frame_spinner)(int frame) = nullptr;     // set the Frame spinner (clamped, no callback)
    void (*show_render_window)() = nullptr;             // show the Render Window and repaint it
    void (*show_status)(const char* message, bool unsaved) = nullptr;  // the panel's status line
    void (*schedule_recovery_write)() = nullptr;        // write the recovery copy soon (debounced)
    void (*set_onion_skin_checkbox)(int on) = nullptr;  // show the onion skin's state on the panel
};

extern EditorHooks editor_hooks;

// Each calls its hook when one is installed.
void request_redraw();
void refresh_delete_keyframe_button();
void refresh_object_info(int object);
void set_frame_spinner(int frame);
void show_render_window();
void schedule_recovery_write();
