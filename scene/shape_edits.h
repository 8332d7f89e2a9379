// Edits of objects already in the scene: delete an object, delete the keys at the
// current frame, insert or delete a vertex in every key, scale or rotate the key
// at the current frame about the polygon's area centroid.
//
// Refusals are silent: nothing changes and nothing is redrawn. Effects on windows
// go through the hooks in ui_hooks.h, so these run without a display.
#pragma once

#include "scene/scene.h"

void delete_object(int object);
void delete_keyframes_at_frame(int id);  // Delete Keyframe button; id ignored
void insert_vertex(int object, int after);
void delete_vertex(int object, int vertex);
void scale_object(int object, float factor);
void rotate_object(int object, float angle_radians);

// Area centroid of a closed polygon: 0 done, 1 fewer than 3 vertices, 2 zero
// area. `out` is written only on 0.
int polygon_centroid(const Point2f points[], int count, Point2f& out);
