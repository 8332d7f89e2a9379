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
void edit_mouse(int button, int state, int modifiers, int x, int y);
// The mouse moved to (x, y) with a button held.
void edit_motion(int x, int y);
// Control+Z and Control+Y as GLUT delivers them: control characters.
constexpr unsigned char CONTROL_Y = 25;
constexpr unsigned char CONTROL_Z = 26;
constexpr unsigned char ESCAPE = 27;

// A typed key with the modifier mask held; the mouse position plays no part. The
// mask matters only for Control+Shift+Z (redo) against Control+Z (undo). During a
// drawing, Control+Z takes back its last point and Escape cancels it.
void edit_key(unsigned char key, int modifiers = 0);
