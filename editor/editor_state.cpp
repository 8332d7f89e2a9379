// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's one record, the names its parts have always had, and its reset.
#include "editor/editor_state.h"

#include <cstdlib>

#include "editor/edit_view.h"
#include "editor/timeline.h"

Editor the_editor;
Scene& the_scene = the_editor.scene;
EditorState& editor_state = the_editor.state;
EditViewport& edit_viewport = the_editor.viewport;
int& onion_skin = the_editor.onion_skin;

void reset_editor_records() {
    clear_scene(the_editor.scene);
    if (the_editor.state.pending_object != nullptr) free_scene_object(the_editor.state.pending_object);
    the_editor = Editor{};  // in place: what points into the record stays good
    std::srand(1);          // rand() as a process starts it, for the colour cycle's other components
}
