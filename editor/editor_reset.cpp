#include <cstdlib>

#include "editor/edit_view.h"
#include "editor/editor_state.h"
#include "editor/timeline.h"

void reset_editor_records() {
    clear_scene(the_scene);
    if (editor_state.pending_object != nullptr) free_scene_object(editor_state.pending_object);
    editor_state = EditorState{};
    color_counter = 0;
    std::srand(1);  // rand() as a process starts it, for the colour cycle's other components
    onion_skin = 0;
    edit_viewport = EditViewport{};
}
