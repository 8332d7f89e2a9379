// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the editor holds, back to how a new process starts it: what tests and
// the fuzz target begin each case with.
#pragma once

// Four records, each made as a new process has it: the app's (app/app_state.h:
// its jobs' work ended first, a background render waited for; the render
// settings, the panel, which build_control_panel makes again, the jobs' records),
// the editor's (the scene emptied, editor/editor_state.h), the session's (status
// line, undo history, recovery copies) and the hook table.
void reset_editor();
