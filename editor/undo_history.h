// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo: the editor's scene, with the frame and selection it was seen at,
// kept as compact copies before each change.
//
// A copy holds only the points in use (at most 10 objects x 10 keys x 100 points,
// about 80 KB), and the history keeps at most `capacity` steps back, dropping the
// oldest: memory stays bounded by capacity x 80 KB (about 10 MB for 128 steps).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "scene/scene.h"

// Where the user was looking when a state was taken; restored with it.
struct EditorView {
    int current_frame = 1;
    int selected_object = -1;
    int selected_vertex = -1;
    unsigned selected_set = 0;  // several objects selected (editor/selection.h)
};

struct SceneState {
    struct Object {
        int red = 0, green = 0, blue = 0;
        int vertex_count = 0;
        std::vector<int> frames;       // one per key, in slot order
        std::vector<Easing> easings;   // one per key, in slot order
        std::vector<Point2f> points;   // vertex_count per key, key after key
    };
    std::vector<Object> objects;
    EditorView view;
    long version = 0;  // which version of the scene this is (see UndoHistory)
    // Which of the editor's scenes this is: New, Load and Restore start another, and
    // each scene has a recovery copy of its own (editor/editor_session.h).
    long scene = 0;

    std::size_t bytes() const;
};

SceneState capture_scene_state(const Scene& scene, const EditorView& view, long version);
// Replaces `scene` (freeing its records) with the state's objects.
void restore_scene_state(const SceneState& state, Scene& scene);

// Two stacks of states. record() is called with the state before a change and
// empties the redo side; undo() and redo() trade the current state for the one to
// restore. Each step carries what the change did, for the status line, and where
// it was made: undo and redo both go to that frame. Each selects the object of the
// change: undo with the selection the change was made with, redo with the one it
// left (`left_at`: the object a drawing made, none for one a deletion removed).
class UndoHistory {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 128;
    explicit UndoHistory(std::size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity) {}

    void record(SceneState before, std::string what);
    void record(SceneState before, std::string what, const EditorView& left_at);
    // The newest undo step, grown by a later change of the same run: what the
    // whole step did now, and the selection it leaves. Nothing without a step.
    void amend_newest(std::string what, const EditorView& left_at);
    // The state before the newest undo step, or null.
    const SceneState* newest_before() const;
    // False when there is nothing to undo (or redo); `current` is then untouched.
    bool undo(SceneState& current, std::string& what);
    bool redo(SceneState& current, std::string& what);
    void clear();

    // Whether undo or redo could bring back a state of that scene.
    bool holds_scene(long scene) const;
    std::size_t undo_steps() const { return undo_.size(); }
    std::size_t redo_steps() const { return redo_.size(); }
    std::size_t bytes() const;

private:
    struct Step {
        SceneState state;
        std::string what;
        EditorView made_at;  // where the change was made
        EditorView left_at;  // the selection the change left
    };
    // Undo and redo: the newest step of `from` becomes `current`, which goes to `to`.
    static bool step_back(std::deque<Step>& from, std::deque<Step>& to, SceneState& current, std::string& what,
                          bool redoing);

    std::size_t capacity_;
    std::deque<Step> undo_;  // newest at the back
    std::deque<Step> redo_;
};
