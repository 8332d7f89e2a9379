// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor remembers across commands: the status line's message, the undo
// history, whether the scene has unsaved changes, and the recovery copy.
//
// Every change to the scene goes through commit_change with the state from
// before it; that one call records the undo step, marks the scene unsaved, says
// what happened, refreshes the panel and schedules the recovery copy.
#pragma once

#include <string>

#include "editor/recovery.h"
#include "editor/undo_history.h"

// ---- the status line ----
void report(const std::string& message);          // what a command did
void report_failure(const std::string& message);  // a failure or refusal: also to stderr
const std::string& status_message();
bool has_unsaved_changes();

// ---- changes and their history ----
EditorView current_view();
SceneState capture_editor_state();  // the_scene with the current view and version
// A change naming a `run` that continues the change committed just before it (the
// same run, nothing else changed, undone or redone since) joins that change's
// undo step: holding "d" rotates in one step. `what` goes on the status line;
// `step_what`, when given, is what undo and redo say the whole step did. The
// selection at the commit is the one a redo brings back.
void commit_change(SceneState before, const std::string& what, const std::string& run = "",
                   const std::string& step_what = "");
// The state before the undo step that a change of `run` would join, or null when
// it would make a step of its own.
const SceneState* state_before_run(const std::string& run);
// A later step of the change committed last (the rest of a drag): no new undo step.
void continue_change();
bool undo_change();  // Control+Z
bool redo_change();  // Control+Y, Control+Shift+Z
std::size_t undo_steps();
std::size_t redo_steps();

// The scene now equals a file the user has: nothing unsaved, no recovery copy.
void mark_scene_saved();

// Before New, Load or Restore replaces the scene with another: the scene shown is
// kept in its recovery copy now (or its copy goes, when nothing of it is unsaved),
// and the scene that comes is another, with a copy of its own. Undo and redo across
// such a change bring back the scene with its own copy: a crash at any moment
// leaves every scene with unsaved work in a copy.
void begin_other_scene();

// Object Info for the selection and Delete Keyframe for the current frame.
void refresh_panel();

// ---- the recovery copy ----
// This editor's copies (editor/recovery.h).
RecoveryCopies& recovery_copies();
// Writes the copy of the scene shown when it has unsaved changes and removes it
// otherwise, and writes those of scenes left with unsaved changes that no copy
// could take then; the debounce timer and the closing of a window call it. False,
// with the failure on the status line, when a copy could not be written.
bool write_recovery_now();
// Whether the editor may end now: true once recovery copies hold all the unsaved
// work, that of the scene shown and that of the scenes undo would bring back (or
// there is none). Otherwise the status line says why and asks the user how to end,
// and every later failed copy keeps asking until stop_asking_before_end.
bool may_end_without_asking();
void stop_asking_before_end();
// Whether a scene that undo or redo would bring back has unsaved changes that no
// copy holds (copies were refused when it was left): saving the scene shown does
// not keep it.
bool replaced_scene_unsaved_without_copy();
// At a clean end of the editor, after write_recovery_now.
void end_recovery_copies();

// A fresh session: empty history, nothing unsaved, an empty status line.
void reset_editor_session();
