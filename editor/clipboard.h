// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, paste and duplicate: Control+C, Control+V and Control+D.
//
// The clipboard is the editor's own and holds one thing at a time: the selected
// objects, whole (every key with its shape and easing, and the colour), or the
// shape of one key picked in the timeline. Objects are pasted at the end of the
// table, PASTE_OFFSET pixels further right and down with each paste so that the
// copies are seen, and come selected; a key's shape is pasted as the selected
// object's key at the current frame. Each paste or duplicate is one undo step.
#pragma once

#include <vector>

#include "scene/scene.h"

constexpr float PASTE_OFFSET = 10.0f;

struct Clipboard {
    enum class Holds { nothing, objects, key };
    Holds holds = Holds::nothing;
    std::vector<SceneObject> objects;  // in table order
    int pastes = 0;                    // pastes of these objects so far
    // A key's shape: which object and frame it was copied from (for the messages).
    int key_object = -1;
    int key_frame = 0;
    int key_vertex_count = 0;
    Point2f key_points[MAX_VERTICES] = {};
};

// ---- the core: plain functions of a scene ----

// Every point of every key moved by (dx, dy).
void offset_object(SceneObject& record, float dx, float dy);
// Copies of `objects` added at the end of `scene`'s table, each moved by (dx, dy);
// their places in the table are returned. Nothing is added (an empty list) when
// the table has no room for all of them.
std::vector<int> add_copies(Scene& scene, const std::vector<SceneObject>& objects, float dx, float dy);
// A key's shape as `record`'s key at `frame`: the key there takes the points (its
// easing stays), or a key is made there first as a drag makes one.
enum class KeyPaste { made, replaced, unchanged, vertex_counts_differ, too_many_keys };
KeyPaste paste_key_shape(SceneObject& record, int frame, const Point2f* points, int vertex_count);

// ---- the editor's commands, on the_scene and the editor's clipboard ----

// Control+C: the key picked in the timeline, if any, else the selected objects.
void copy_selection();
// Control+V: the objects copied, or the key's shape at the current frame.
void paste_clipboard();
// Control+D: copies of the selected objects, as a copy and a paste would make them,
// in one step; the clipboard keeps what it held.
void duplicate_selection();
