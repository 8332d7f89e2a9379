/*
 * Forwards the core's redraw and button-refresh requests to installed hooks, ignoring unset ones.
 */
#include "scene/ui_hooks.h"

UiHooks ui_hooks;

void request_redraw() {
    if (ui_hooks.request_redraw) ui_hooks.request_redraw();
}

void refresh_delete_keyframe_button() {
    if (ui_hooks.update_delete_keyframe_button) ui_hooks.update_delete_keyframe_button();
}
