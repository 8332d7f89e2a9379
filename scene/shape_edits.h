// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of objects already in the scene: delete an object, delete the keys at the
// current frame, insert or delete a vertex in every key, scale or rotate the key
// at the current frame about the polygon's area centroid.
//
// Each works on the scene it is given and answers what it did, so the caller can
// redraw and refresh what the edit changed; a refusal changes nothing and answers
// false (or an empty ShapeEdit).
#pragma once

#include <vector>

#include "scene/scene.h"

bool delete_object(Scene& scene, int object);
// Moves `object` to place `to` in the drawing order (the table's order: later
// objects are painted over earlier ones); the objects between shift by one. False
// when either is not a place in the table or they are the same.
bool move_in_drawing_order(Scene& scene, int object, int to);
// The keys at `frame` (never frame 1). True when the frame had keys to look at.
bool delete_keyframes_at_frame(Scene& scene, int frame);
// One object's key: moved from one frame to another that holds none of its keys,
// or deleted. Never the key at frame 1 (which starts every object the editor
// draws), nor an object's only key; frames are 1..LAST_FRAME. Keys that were in
// ascending frame order stay in it. What it refuses, it leaves as it was.
enum class KeyEdit { done, frame_one, no_key, taken, out_of_range, only_key };
KeyEdit move_object_key(Scene& scene, int object, int from_frame, int to_frame);
KeyEdit delete_object_key(Scene& scene, int object, int frame);
bool insert_vertex(Scene& scene, int object, int after);
bool delete_vertex(Scene& scene, int object, int vertex);

// What scaling or rotating did: made a key at the frame first, changed the shape.
struct ShapeEdit {
    bool key_created = false;
    bool changed = false;
};
ShapeEdit scale_object(Scene& scene, int object, int frame, float factor);
ShapeEdit rotate_object(Scene& scene, int object, int frame, float angle_radians);

// Several objects edited together, each in its key at `frame` (made first from
// the shape it shows, as for one object). All or nothing: when one of them has
// MAX_KEYFRAMES keys and none at the frame, nothing changes and `full_object`
// names it. Objects that are not in the scene are skipped.
struct GroupEdit {
    bool changed = false;
    int full_object = -1;
};
// Moved by (dx, dy) pixels, as a whole-object drag moves one.
GroupEdit move_objects(Scene& scene, const std::vector<int>& objects, int frame, double dx, double dy);
// Scaled or rotated about their common centre: the centroid of all their areas
// together, each polygon weighted by its area. Neither turning nor scaling moves
// it, so a held key turns the group in place. Refused (nothing changed) when the
// objects have no area between them.
GroupEdit scale_objects(Scene& scene, const std::vector<int>& objects, int frame, float factor);
GroupEdit rotate_objects(Scene& scene, const std::vector<int>& objects, int frame, float angle_radians);

// Area centroid of a closed polygon: 0 done, 1 fewer than 3 vertices, 2 zero
// area. `out` is written only on 0.
int polygon_centroid(const Point2f points[], int count, Point2f& out);
