// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's process-wide records, in one record: the scene being edited, the
// colour cycle of new drawings, the selection, current frame, the polygon being
// drawn and the drag state, the onion skin, the Edit Screen's viewport, the
// clipboard and the user's settings of the editor. Plain data; the editor's rules
// and the GUI shell share them. The core never sees them: it is handed the scene and
// the frame it works on. The session (status line, undo history, recovery copies) is
// editor/editor_session.h's.
#pragma once

#include <string>

#include "editor/clipboard.h"
#include "editor/edit_view.h"
#include "editor/editor_settings.h"
#include "scene/scene.h"

constexpr int PICK_RADIUS = 5;
constexpr int DRAW_STEP = 5;

struct EditorState {
    int selected_object = -1;
    int selected_vertex = -1;      // -1: the whole object
    // Several objects selected at once: bit i for object i, selected_object among
    // them (the one the panel shows). 0 while one object or none is selected, so
    // that everything acts on selected_object alone (editor/selection.h).
    unsigned selected_set = 0;
    int current_frame = 0;         // the Frame spinner's live variable; 1 once the panel exists
    SceneObject* pending_object = nullptr;
    int drag_drawing = 0;
    int last_drawn_x = 0;
    int last_drawn_y = 0;
    int drag_anchor_x = 0;
    int drag_anchor_y = 0;
    bool drag_recorded = false;    // a drag is one undo step: the state before it is recorded once
    // A right-drag from empty space draws a rectangle; its release selects the
    // objects wholly inside. With Alt held they join the selection.
    bool band_active = false;
    bool band_adds = false;
    int band_x0 = 0, band_y0 = 0, band_x1 = 0, band_y1 = 0;
    // An Alt+right press added or took out an object: the motion after it moves nothing.
    bool motion_ignored = false;
    // A key of the selected object picked in the timeline (Delete and a drag act on
    // it); it counts only while that object is still the selected one.
    int selected_key_object = -1;
    int selected_key_frame = 0;
    // A colour the user chose for the next object drawn (the polygon being drawn
    // takes it too); it holds until a drawing joins the scene. Without a choice a
    // new object takes the next colour of the cycle.
    bool next_color_chosen = false;
    int next_red = 0;
    int next_green = 0;
    int next_blue = 0;
};

struct Editor {
    Scene scene{};          // its objects are the editor's, freed by the reset
    int color_counter = 0;  // the drawings so far, for the colour cycle
    // The cycle's next colour, drawn ahead of the drawing that takes it so that the
    // panel can show it; the cycle's order is the same either way.
    bool cycle_color_ahead = false;
    int cycle_red = 0;
    int cycle_green = 0;
    int cycle_blue = 0;
    EditorState state;
    EditViewport viewport;  // set by the window shell on every reshape
    int onion_skin = 0;     // the "Onion Skin" checkbox's live variable
    Clipboard clipboard;    // what Control+C copied (editor/clipboard.h)
    // The user's settings of the editor, kept in a file of their own
    // (editor/editor_settings.h); "" until start-up names it, so nothing is written.
    EditorSettings settings;
    std::string settings_file;
};

// The one editor. It never moves, so the panel's controls keep pointers into it.
extern Editor the_editor;

// Its parts by the names the program has always used (edit_viewport and onion_skin
// are declared with their own rules, in editor/edit_view.h and editor/timeline.h).
extern Scene& the_scene;
extern EditorState& editor_state;

// The scene's objects and the drawing in progress freed, and the record as a new
// process starts it; rand(), which the colour cycle draws from, too.
void reset_editor_records();
