// SPDX-License-Identifier: GPL-3.0-or-later
// The live preview: while "Live" is ticked, the current frame at the panel's
// settings is rendered in the background and shown in the Render Window. It is
// asked for where the scene, the frame or a setting changes (the hook table's
// follow_changes), never from drawing a window.
#pragma once

// Live variable of the panel's "Live" checkbox.
extern int live_preview_on;

// Asks for the current frame when "Live" is on; the newest request wins.
void follow_with_live_preview();
void on_live_toggled(int id);
// Shows a finished picture; true while a render is under way.
bool poll_live_preview();
// "Live" off and no preview made (a new editor's).
void reset_live_preview();
