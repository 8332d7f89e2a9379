// SPDX-License-Identifier: GPL-3.0-or-later
// Several objects selected at once.
//
// The selection is one object (selected_object, perhaps one vertex of it) or
// several whole objects (selected_set, with selected_object the one the panel
// shows). Alt with the right button adds an object or takes it out; a right-drag
// from empty space selects every object whose vertices all lie in the rectangle
// (with Alt: adds them). With several selected, a right-drag of any of them moves
// them all, and a, d, w, s, Backspace, Colour, Drawing Order, Control+C and
// Control+D act on all of them, each command one undo step. With one object
// selected every rule is the single object's, unchanged.
#pragma once

#include <string>
#include <vector>

#include "editor/current_scene.h"
#include "scene/scene.h"

// ---- the core: plain functions of a scene ----

// The objects of `scene` whose vertices, as shown at `frame`, all lie in the
// rectangle with corners (x0, y0) and (x1, y1) in any order, its edges included.
std::vector<int> objects_inside(const Scene& scene, int frame, int x0, int y0, int x1, int y1);
// "object 2", "objects 1 and 3", "objects 1, 3 and 4".
std::string objects_name(const std::vector<int>& objects);
// The selection after the objects of `set` (bit i: object i) move in the drawing
// order together: to the front or the back keeping their order among themselves,
// or each one place, as far as the others of the set let it.
unsigned move_set_in_drawing_order(Scene& scene, unsigned set, OrderMove move);

// ---- the editor's selection ----

// In table order; empty with nothing selected.
std::vector<int> selected_objects();
int selection_count();
bool is_selected(int object);
// One object (-1: none) and one of its vertices (-1: the whole object).
void select_only(int object, int vertex = -1);
// Whole objects; the last of them is the one the panel shows. One of them alone
// is selected as a right-button pick selects it.
void select_objects(const std::vector<int>& objects);
// Alt+right on an object: it joins the selection, or leaves it when it was in it.
void toggle_selected(int object);

// Object Info's two lines while several objects are selected: how many, and their
// vertices in all.
std::string selection_info_count();
std::string selection_info_vertices();

// ---- commands on every selected object (with one selected: the single-object command) ----

void delete_selection();                   // Backspace, Delete
void rotate_selection(float angle_radians);  // a, d
void scale_selection(float factor);        // w, s
void move_selection_in_order(OrderMove move);  // the Drawing Order buttons
// The Colour fields: every selected object takes the colour.
void color_selection(int red, int green, int blue);
// A step of a right-drag of one of several selected objects: all move with the
// mouse, in their keys at the current frame, as a single drag moves one.
void drag_selected_set(int x, int y);
