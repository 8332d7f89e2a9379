// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's input, queued between frames.
//
// ImGui 1.86 keeps only the latest state of each button and key, so a press and
// its release that arrive between two frames (every synthetic click, and fast
// real ones) would never be seen. The panel window's GLUT callbacks therefore
// queue their events, and the panel then draws as many ImGui frames as it takes,
// each fed with the events that next_frame_length allows.
#pragma once

#include <cstddef>
#include <deque>

enum class InputEventType { MouseMove, MouseButton, MouseWheel, Character, Key };

struct InputEvent {
    InputEventType type = InputEventType::MouseMove;
    int x = 0;
    int y = 0;
    int code = 0;       // mouse button (0 left, 1 right, 2 middle), character, key index, wheel steps
    bool down = false;  // buttons and keys
    int modifiers = 0;  // the GLUT modifier mask when the event arrived
};

// How many events from the front of the queue the next frame takes (at least one
// when the queue is not empty). A frame ends before an event that would hide an
// earlier one of the same frame:
//   - a second change of the same button or key;
//   - a button change next to anything but other buttons' changes: a drag step
//     must be seen while the button is held, a click where the pointer went, and
//     typing by the field a click activated;
//   - a key after typed characters (Enter must see the text typed before it).
std::size_t next_frame_length(const std::deque<InputEvent>& queue);
