// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the editor holds, back to how a new process starts it: what tests and
// the fuzz target begin each case with.
#pragma once

// Waits for a background render to end, then empties the scene and resets the
// editor's records, the session (status line, undo history, recovery copies), the
// jobs, the render settings and the hook table, and removes the control panel
// (build_control_panel makes a new one).
void reset_editor();
