// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's window: a GLUT window drawn with Dear ImGui.
#pragma once

#include "app/panel.h"

// Opens the panel's GLUT window at its position, sized to fit its controls once
// drawn. The window that was current stays current.
int open_panel_window(PanelWindow& panel);  // the new GLUT window
// From the panel window's close callback (its GL context still current): lets go
// of what the window held, so that open_panel_window can make it again.
void close_panel_window();

// Asks the panel window to repaint (after the program changed a control).
void request_panel_redisplay();

// The panel takes its input one frame at a time when it repaints; the other
// windows take theirs at once. Before another window acts on an event, this lets
// the panel act on what the user did there first (a frame typed, then "." over
// the Edit Screen), so that a busy machine never runs them out of order.
void flush_panel_input();

// Where the editor's keys typed over the panel go while no text field is in use
// (".", ",", "o", Control+Z, Control+Y), with GLUT's modifier mask.
void set_panel_editor_key_handler(void (*handler)(unsigned char key, int modifiers));
