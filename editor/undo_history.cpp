// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/undo_history.h"

#include <algorithm>
#include <utility>

// Copies a scene into self-contained states and trades them between an undo and a redo stack. A
// state captured before a change goes to record; undo and redo then swap the caller's current
// state for a stored one, which restore_scene_state can write into a scene. The stacks themselves
// do not touch a live Scene, so a step takes effect only once it is restored. Sizes are counted
// from the elements in use, not from the vectors' reserved capacity.
std::size_t SceneState::bytes() const {
    std::size_t total = sizeof(SceneState);
    for (const Object& object : objects) {
        total += sizeof(Object) + object.frames.size() * sizeof(int) +
                 object.easings.size() * sizeof(Easing) + object.points.size() * sizeof(Point2f);
    }
    return total;
}

// The state's `scene` number stays 0 here; holds_scene compares it, so it has to be filled in
// separately.
SceneState capture_scene_state(const Scene& scene, const EditorView& view, long version) {
    SceneState state;
    state.view = view;
    state.version = version;
    state.objects.reserve(scene.object_count);
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& record = *scene.objects[i];
        SceneState::Object object;
        object.red = record.red;
        object.green = record.green;
        object.blue = record.blue;
        object.vertex_count = record.vertex_count;
        object.frames.reserve(record.keyframe_count);
        object.easings.reserve(record.keyframe_count);
        // Widened before multiplying so the product is computed as std::size_t.
        object.points.reserve(static_cast<std::size_t>(record.keyframe_count) * record.vertex_count);
        for (int k = 0; k < record.keyframe_count; ++k) {
            object.frames.push_back(record.keyframes[k].frame);
            object.easings.push_back(record.keyframes[k].easing);
            const Point2f* points = record.keyframes[k].points;
            // Points are laid end to end, so vertex v of key k is at k * vertex_count + v: with 4
            // vertices, vertex 1 of key 2 is at 9. restore_scene_state relies on this layout.
            object.points.insert(object.points.end(), points, points + record.vertex_count);
        }
        state.objects.push_back(std::move(object));
    }
    return state;
}

void restore_scene_state(const SceneState& state, Scene& scene) {
    // Must come first, since the records below are appended at object_count. The state's view is
    // not applied here.
    clear_scene(scene);
    for (const SceneState::Object& object : state.objects) {
        SceneObject* record = new_scene_object();
        record->red = object.red;
        record->green = object.green;
        record->blue = object.blue;
        record->vertex_count = object.vertex_count;
        record->keyframe_count = static_cast<int>(object.frames.size());
        for (int k = 0; k < record->keyframe_count; ++k) {
            record->keyframes[k].frame = object.frames[k];
            record->keyframes[k].easing = object.easings[k];
            for (int v = 0; v < object.vertex_count; ++v)
                record->keyframes[k].points[v] = object.points[k * object.vertex_count + v];
        }
        scene.objects[scene.object_count++] = record;
    }
}

void UndoHistory::record(SceneState before, std::string what) {
    // Copied out before `before` is moved from in the call below. Used as both made_at and
    // left_at, it makes undo and redo select the same thing.
    const EditorView view = before.view;
    record(std::move(before), std::move(what), view);
}

void UndoHistory::record(SceneState before, std::string what, const EditorView& left_at) {
    const EditorView made_at = before.view;
    // Pushed first and trimmed after, so at a capacity of 128 the 129th step pushes out the
    // oldest.
    undo_.push_back({std::move(before), std::move(what), made_at, left_at});
    while (undo_.size() > capacity_) undo_.pop_front();
    // The redo states followed from the scene as it was before this change and no longer apply.
    redo_.clear();
}

// The stored state and made_at are kept, so one undo still goes back to before the first change of
// the run.
void UndoHistory::amend_newest(std::string what, const EditorView& left_at) {
    if (undo_.empty()) return;
    undo_.back().what = std::move(what);
    undo_.back().left_at = left_at;
}

// Points into the stack, so it is good only until that step is undone, dropped or cleared.
const SceneState* UndoHistory::newest_before() const { return undo_.empty() ? nullptr : &undo_.back().state; }

bool UndoHistory::step_back(std::deque<Step>& from, std::deque<Step>& to, SceneState& current,
                            std::string& what, bool redoing) {
    if (from.empty()) return false;
    Step step = std::move(from.back());
    from.pop_back();
    what = step.what;
    // `current` has to be moved out before the next line overwrites it. made_at and left_at travel
    // along, so the step can go back and forth any number of times.
    to.push_back({std::move(current), step.what, step.made_at, step.left_at});
    current = std::move(step.state);
    // Either way the user is taken to the frame the change was made at, wherever
    // they were when the state was taken (an undone change's after-state is taken
    // at the frame the undo happened at), and to the object of the change: the
    // selection it was made with, or, redone, the one it left.
    const EditorView& selection = redoing ? step.left_at : step.made_at;
    // If deleting object 2 at frame 30 left nothing selected, undo shows frame 30 with object 2
    // selected, and redo shows frame 30 with none.
    current.view.current_frame = step.made_at.current_frame;
    current.view.selected_object = selection.selected_object;
    current.view.selected_vertex = selection.selected_vertex;
    current.view.selected_set = selection.selected_set;
    return true;
}

bool UndoHistory::undo(SceneState& current, std::string& what) {
    return step_back(undo_, redo_, current, what, false);
}
bool UndoHistory::redo(SceneState& current, std::string& what) { return step_back(redo_, undo_, current, what, true); }

bool UndoHistory::holds_scene(long scene) const {
    const auto of_scene = [&](const Step& step) { return step.state.scene == scene; };
    return std::any_of(undo_.begin(), undo_.end(), of_scene) || std::any_of(redo_.begin(), redo_.end(), of_scene);
}

void UndoHistory::clear() {
    undo_.clear();
    redo_.clear();
}

std::size_t UndoHistory::bytes() const {
    std::size_t total = 0;
    for (const Step& step : undo_) total += step.state.bytes() + step.what.size();
    for (const Step& step : redo_) total += step.state.bytes() + step.what.size();
    return total;
}
