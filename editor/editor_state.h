// The editor's process-wide records: the scene being edited, the colour cycle of
// new drawings, and the selection, current frame, the polygon being drawn and the
// drag state. Plain data; the editor's rules and the GUI shell share them. The core
// never sees them: it is handed the scene and the frame it works on.
#pragma once

#include "scene/scene.h"

constexpr int PICK_RADIUS = 5;
constexpr int DRAW_STEP = 5;

struct EditorState {
    int selected_object = -1;
    int selected_vertex = -1;      // -1: the whole object
    int current_frame = 0;         // the Frame spinner's live variable; 1 once the panel exists
    SceneObject* pending_object = nullptr;
    int drag_drawing = 0;
    int last_drawn_x = 0;
    int last_drawn_y = 0;
    int drag_anchor_x = 0;
    int drag_anchor_y = 0;
    bool drag_recorded = false;    // a drag is one undo step: the state before it is recorded once
    // A key of the selected object picked in the timeline (Delete and a drag act on
    // it); it counts only while that object is still the selected one.
    int selected_key_object = -1;
    int selected_key_frame = 0;
    // A colour the user chose for the next object drawn; without a choice a new
    // object takes the next colour of the cycle.
    bool next_color_chosen = false;
    int next_red = 0;
    int next_green = 0;
    int next_blue = 0;
};

extern Scene the_scene;
extern int color_counter;
extern EditorState editor_state;

// The scene emptied, the drawing in progress dropped, and every record of the
// editor (this file's, the onion skin, the Edit Screen's viewport) as a new
// process starts them; rand(), which the colour cycle draws from, too.
void reset_editor_records();
