// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen's input rules: drawing polygons with shift-clicks or a
// control+left drag, picking and dragging vertices and objects (which keys the
// object at the current frame), and the keyboard commands.
//
// Plain values in, so tests drive the rules without a display: the window shell
// passes GLUT's button, state and modifier mask unchanged.
#pragma once

constexpr int LEFT_BUTTON = 0;
constexpr int MIDDLE_BUTTON = 1;
constexpr int RIGHT_BUTTON = 2;
constexpr int BUTTON_DOWN = 0;
constexpr int BUTTON_UP = 1;
constexpr int MODIFIER_SHIFT = 1;
constexpr int MODIFIER_CTRL = 2;
constexpr int MODIFIER_ALT = 4;

// A press or release at window pixel (x, y), with the modifier mask held before it.
// Besides the drawing and picking presses, Alt with the right button adds the
// object under the mouse to the selection or takes it out, and a right-drag from
// empty space (with Alt: adding) selects the objects inside its rectangle
// (editor/selection.h).
void edit_mouse(int button, int state, int modifiers, int x, int y);
// The mouse moved to (x, y) with a button held.
void edit_motion(int x, int y);
// Control+C, D, V, Y and Z as GLUT delivers them: control characters.
constexpr unsigned char CONTROL_C = 3;
constexpr unsigned char CONTROL_D = 4;
constexpr unsigned char CONTROL_V = 22;
constexpr unsigned char CONTROL_Y = 25;
constexpr unsigned char CONTROL_Z = 26;
constexpr unsigned char ESCAPE = 27;

// A typed key with the modifier mask held; the mouse position plays no part. The
// mask matters only for Control+Shift+Z (redo) against Control+Z (undo). During a
// drawing, Control+Z takes back its last point and Escape cancels it. Control+C,
// Control+V and Control+D copy, paste and duplicate (editor/clipboard.h).
void edit_key(unsigned char key, int modifiers = 0);
