// "Save Object Data" and "Load Object Data": the scene file named by the panel's
// Filename text, with ".obs" always appended.
#include <cstdio>

#include "app/control_panel.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"

namespace {

char scene_path[1024];

// False for an empty Filename, which makes both buttons do nothing.
bool format_scene_path() {
    if (render_settings.scene_name[0] == '\0') return false;
    std::snprintf(scene_path, sizeof scene_path, "%s.obs", render_settings.scene_name);
    return true;
}

}  // namespace

void on_save_button(int) {
    if (!format_scene_path()) return;
    save_scene(scene_path);
}

// A refused or unreadable file leaves the scene as it was. A loaded scene starts
// with nothing selected, so no selection can name a slot the load emptied; the
// panel's texts and Delete Keyframe still show the old state until their next
// refresh, and a polygon being drawn stays pending.
void on_load_button(int) {
    if (!format_scene_path()) return;
    if (load_scene(scene_path).ok) {
        editor_state.selected_object = -1;
        editor_state.selected_vertex = -1;
    }
    request_redraw();
}
