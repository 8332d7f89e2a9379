// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor shows about keys beyond the current frame: the timeline's marks
// (which frames hold a key, and which of them belong to the selected object), the
// frame under a point of the timeline, and the onion skin's neighbouring keys.
// Plain functions of the scene, so they are tested without a display.
#pragma once

#include <array>
#include <vector>

#include "scene/scene.h"

constexpr int TIMELINE_FRAMES = 100;  // the timeline shows frames 1..100

enum class KeyMark { None = 0, AnyObject = 1, SelectedObject = 2, PickedKey = 3 };

// Index f holds frame f's mark (index 0 is unused). A frame where the selected
// object has a key is marked SelectedObject even when others have one too, and
// PickedKey at `picked_frame` (0: no key picked).
std::array<KeyMark, TIMELINE_FRAMES + 1> timeline_marks(const Scene& scene, int selected_object,
                                                        int picked_frame = 0);

// How the keys a timeline mark stands for time their motion: Eased for any curve,
// Hold for a hold. Index f holds frame f's (index 0 unused); a frame where the
// selected object has a key shows that key's, any other frame Hold if one of its
// keys holds, else Eased if one eases.
enum class KeyTiming { Linear = 0, Eased = 1, Hold = 2 };
std::array<KeyTiming, TIMELINE_FRAMES + 1> timeline_key_timings(const Scene& scene, int selected_object);

// The frame under `x` on a strip that starts at `left` and is `width` wide, the
// frames 1..100 as equal cells from left to right; outside the strip the nearest
// end (a drag past either end holds the first or last frame).
int timeline_frame_at(float x, float left, float width);

// The frame numbers written under a strip of `frames` cells `width` wide: frame 1,
// every tenth frame and the current frame, each centred under its cell and kept
// within the strip, in frame order. Of two numbers that would come within `gap` of
// each other one is left out: never the current frame's (which is marked), else
// the earlier. Where tenths would crowd each other (a narrow strip) every
// twentieth, fiftieth or hundredth is written instead. A number is `digit_width`
// wide per digit (the panel's digits are all one width).
struct TimelineNumber {
    int frame;
    float left;   // from the strip's left edge
    float width;
    bool current;
};
std::vector<TimelineNumber> timeline_numbers(int frames, int current_frame, float width, float digit_width,
                                             float gap);

// The key slots of `record` with the nearest frame before `frame` and the nearest
// after it, or -1. Every slot is looked at, so keys out of order (a loaded file)
// are found too; a key at `frame` itself is neither.
struct NeighbourKeys {
    int previous = -1;
    int next = -1;
};
NeighbourKeys neighbour_keys(const SceneObject& record, int frame);

// Whose neighbouring keys the onion skin shows: the selected objects' alone (the
// one selected, and those of a selection of several, bit i for object i), or, with
// nothing selected, every object's.
bool onion_skin_shows(const Scene& scene, int selected_object, int object, unsigned selected_set = 0);

// The onion skin: the Edit Screen also draws the neighbouring keys' outlines.
// Switched with the "o" key and the panel's "Onion Skin" checkbox (its live variable).
// A part of the editor's record (editor/editor_state.h).
extern int& onion_skin;
// The "o" key: switches the onion skin, shows it on the checkbox and redraws.
void toggle_onion_skin();
