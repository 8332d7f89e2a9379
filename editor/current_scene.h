// SPDX-License-Identifier: GPL-3.0-or-later
// The scene functions by object number, on the editor's scene (the_scene), and the
// shape edits at the editor's current frame. Each is a thin wrapper of the core
// function that takes the scene; the shape edits also ask the windows to redraw and
// refresh what they changed.
#pragma once

#include <string>

#include "files/scene_file.h"
#include "scene/scene.h"

void clear_scene();
bool is_scene_object(int object);
// The by-number key lookup of the program's interface, kept for code written against
// that signature (the refusals of scaling and rotating use it too); the core's
// find_keyframe takes the record.
int find_keyframe(int object, int frame);
bool frame_has_keyframe(int frame);
void interpolate_object(int object, float time, Point2f out[MAX_VERTICES]);
void assign_object_color(SceneObject& record);
struct ObjectColor {
    int red = 0, green = 0, blue = 0;
};
// The colour the next object drawn will have: the polygon being drawn's, else the
// colour chosen for it, else the cycle's next.
ObjectColor next_object_color();
// The selected object's colour (one undo step), or, with nothing selected, the
// colour of the next object drawn: the polygon being drawn, if any, takes it at
// once. Components are 0..255.
void set_selected_or_next_color(int red, int green, int blue);

// The key of the selected object whose timing the panel's Easing control shows and
// sets at the current frame: the key there, or else the key the motion through the
// frame comes from. slot -1 with nothing selected (or no key at or before the frame).
struct EasingKey {
    int slot = -1;
    int frame = 0;                  // the key's frame
    bool at_current_frame = false;  // false: the motion comes from it
};
EasingKey selected_easing_key();
// Sets that key's timing, one undo step; a custom curve's numbers typed one after
// another (`typed_number`) join one step. Refused with nothing selected.
void set_selected_key_easing(const Easing& easing, bool typed_number = false);
// The timing as the panel and the status line name it: "Linear", "Ease In",
// "Ease Out", "Ease In-Out", "Hold", "Custom (0.68, -0.55, 0.27, 1.55)".
std::string easing_label(const Easing& easing);

void delete_object(int object);
// Empties the scene, one undo step; a drawing under way is dropped. Unsaved work
// keeps its recovery copy until the user next saves.
void new_scene();
// The selected object in the drawing order: forward or back one place, or to the
// front (painted last) or the back. The selection follows it.
enum class OrderMove { forward, back, to_front, to_back };
void move_selected_in_order(OrderMove move);
void delete_keyframes_at_frame(int id);  // the Delete Keyframe button; id ignored
// The selected object's keys in the timeline. A press on a frame where the
// selected object has a key picks that key (true); elsewhere nothing is picked
// (false). The picked key moves to another frame, or is deleted; each one undo
// step, never the key at frame 1.
bool pick_object_key(int frame);
int picked_key_frame();  // 0 when no key of the selected object is picked
void move_picked_key(int to_frame);
void delete_picked_key();
void insert_vertex(int object, int after);
void delete_vertex(int object, int vertex);
void scale_object(int object, float factor);
void rotate_object(int object, float angle_radians);

// The scene file, read into or written from the_scene (files/scene_file.h).
Outcome save_scene(const char* path);
LoadResult load_scene(const char* path);
