// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/editor_session.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "editor/recovery.h"

namespace {

// Everything the session remembers, in one record: a fresh session is a new one.
struct Session {
    std::string message;
    std::string last_failure_printed;
    UndoHistory history;
    // Versions of the scene: every change makes a new one; undo and redo go back to
    // the version they restore, so undoing back to the saved scene is "nothing unsaved".
    long current_version = 0;
    long saved_version = 0;
    long newest_version = 0;
    // The run of like changes the last change belongs to, and the version it made: a
    // change of the same run right after it adds to its undo step (as typing does).
    std::string last_run;
    long last_run_version = -1;
    // Which of the editor's scenes is shown (begin_other_scene), and the last one begun.
    long scene = 0;
    long newest_scene = 0;
    // This editor's recovery copies, for the folder the environment names when it is
    // first needed.
    std::unique_ptr<RecoveryCopies> recovery;
    // Scenes left with unsaved work while no copy could be written: how each was
    // left, written as soon as a copy can be kept.
    std::map<long, SceneState> uncopied;
    // Set while the user is asked how to end with work no recovery copy holds: a
    // later failed copy says why and asks again, rather than dropping the question.
    bool asking_before_end = false;
};

const char* const QUESTION_BEFORE_END =
    ". Nothing else holds the unsaved changes: Save and Quit (to Filename), Quit Without Saving, or Keep Editing";

Session session;

void show() {
    if (editor_hooks.show_status) editor_hooks.show_status(session.message.c_str(), has_unsaved_changes());
}

void switch_scene(long next);

void restore(const SceneState& state) {
    switch_scene(state.scene);
    restore_scene_state(state, the_scene);
    session.current_version = state.version;
    session.last_run.clear();  // no run continues across an undo or a redo
    // Nor does a drag: the rest of it would move what the undo or redo left
    // selected, outside any step, until the button is released.
    editor_state.drag_recorded = false;
    editor_state.motion_ignored = true;
    editor_state.selected_object = state.view.selected_object;
    editor_state.selected_vertex = state.view.selected_vertex;
    editor_state.selected_set = state.view.selected_set;
    editor_state.current_frame = state.view.current_frame;
    set_frame_spinner(state.view.current_frame);
    refresh_panel();
    request_redraw();
    schedule_recovery_write();
    follow_changes();
}

}  // namespace

void report(const std::string& text) {
    session.message = text;
    session.last_failure_printed.clear();
    show();
}

// A refusal repeated by every step of a drag is printed once.
void report_failure(const std::string& text) {
    if (text != session.last_failure_printed) {
        std::fprintf(stderr, "tweenly: %s\n", text.c_str());
        std::fflush(stderr);
    }
    session.message = text;
    session.last_failure_printed = text;
    show();
}

const std::string& status_message() { return session.message; }
bool has_unsaved_changes() { return session.current_version != session.saved_version; }

EditorView current_view() {
    EditorView view;
    view.current_frame = editor_state.current_frame;
    view.selected_object = editor_state.selected_object;
    view.selected_vertex = editor_state.selected_vertex;
    view.selected_set = editor_state.selected_set;
    return view;
}

SceneState capture_editor_state() {
    SceneState state = capture_scene_state(the_scene, current_view(), session.current_version);
    state.scene = session.scene;
    return state;
}

namespace {

bool continues_run(const std::string& run) {
    return !run.empty() && run == session.last_run && session.current_version == session.last_run_version;
}

}  // namespace

const SceneState* state_before_run(const std::string& run) {
    return continues_run(run) ? session.history.newest_before() : nullptr;
}

void commit_change(SceneState before, const std::string& what, const std::string& run,
                   const std::string& step_what) {
    const std::string& step = step_what.empty() ? what : step_what;
    if (continues_run(run)) session.history.amend_newest(step, current_view());
    else session.history.record(std::move(before), step, current_view());
    session.current_version = ++session.newest_version;
    session.last_run = run;
    session.last_run_version = session.current_version;
    report(what);
    refresh_panel();
    schedule_recovery_write();
    follow_changes();
}

void continue_change() {
    schedule_recovery_write();
    follow_changes();
}

bool undo_change() {
    SceneState current = capture_editor_state();
    std::string what;
    if (!session.history.undo(current, what)) {
        report("Nothing to undo");
        return false;
    }
    restore(current);
    report("Undid: " + what);
    return true;
}

bool redo_change() {
    SceneState current = capture_editor_state();
    std::string what;
    if (!session.history.redo(current, what)) {
        report("Nothing to redo");
        return false;
    }
    restore(current);
    report("Redid: " + what);
    return true;
}

std::size_t undo_steps() { return session.history.undo_steps(); }
std::size_t redo_steps() { return session.history.redo_steps(); }

void mark_scene_saved() {
    session.saved_version = session.current_version;
    recovery_copies().remove();
    show();
}

void refresh_panel() {
    refresh_object_info(editor_state.selected_object);
    refresh_delete_keyframe_button();
}

RecoveryCopies& recovery_copies() {
    if (!session.recovery) session.recovery = std::make_unique<RecoveryCopies>(recovery_directory());
    return *session.recovery;
}

namespace {

// The copy of the scene shown: written when it has unsaved work, removed otherwise.
bool write_shown_copy(std::string& reason) {
    if (!has_unsaved_changes() || the_scene.object_count == 0) {  // nothing to lose
        recovery_copies().remove();
        return true;
    }
    return recovery_copies().write(the_scene, reason);
}

// The copies of the scenes left while no copy could be written. A scene the undo
// history no longer holds is no longer the editor's to keep: as many are kept as
// the history has steps.
bool write_left_copies(std::string& reason) {
    RecoveryCopies& copies = recovery_copies();
    for (auto left = session.uncopied.begin(); left != session.uncopied.end();) {
        if (!session.history.holds_scene(left->first)) {
            left = session.uncopied.erase(left);
            continue;
        }
        copies.switch_to(left->first);
        Scene scene{};
        restore_scene_state(left->second, scene);
        const bool written = copies.write(scene, reason);
        clear_scene(scene);
        if (!written) break;
        left = session.uncopied.erase(left);
    }
    copies.switch_to(session.scene);
    return session.uncopied.empty();
}

void report_copy_failure(const std::string& reason) {
    report_failure("Cannot write the recovery copy: " + reason + (session.asking_before_end ? QUESTION_BEFORE_END : ""));
}

// The scene shown is left as it is, in its copy, for scene `next`.
void switch_scene(long next) {
    if (next == session.scene) return;
    std::string reason;
    if (write_shown_copy(reason)) {
        session.uncopied.erase(session.scene);
    } else {
        session.uncopied[session.scene] = capture_editor_state();
        report_copy_failure(reason);
    }
    session.scene = next;
    session.uncopied.erase(next);  // shown now: its copy is written as the scene shown
    recovery_copies().switch_to(next);
}

}  // namespace

void begin_other_scene() { switch_scene(++session.newest_scene); }

bool write_recovery_now() {
    std::string reason;
    if (write_shown_copy(reason) && write_left_copies(reason)) return true;
    report_copy_failure(reason);
    return false;
}

bool may_end_without_asking() {
    session.asking_before_end = true;
    if (!write_recovery_now()) return false;  // said why, with the question
    session.asking_before_end = false;
    return true;
}

void stop_asking_before_end() { session.asking_before_end = false; }

bool replaced_scene_unsaved_without_copy() { return !session.uncopied.empty(); }

void end_recovery_copies() {
    if (session.recovery) session.recovery->close();
}

void reset_editor_session() {
    session = Session();  // the recovery copies as if the editor had ended: their locks go, their files stay
}
