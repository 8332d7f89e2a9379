// What the core asks of the windows. The GUI shell installs real functions; the
// defaults do nothing, so the core runs and tests without a display.
#pragma once

struct UiHooks {
    void (*request_redraw)() = nullptr;                  // redraw the Edit Screen
    void (*update_delete_keyframe_button)() = nullptr;   // refresh Delete Keyframe
};

extern UiHooks ui_hooks;

void request_redraw();
void refresh_delete_keyframe_button();
