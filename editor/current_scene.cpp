// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/current_scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "scene/shape_edits.h"

// Carries out the editor's commands on the_scene and turns the edits into undo steps. An edit
// first checks that it applies, captures the state with capture_editor_state, calls the core
// function of the same or a similar name, and then hands the captured state and a message to
// commit_change. The capture has to come first because the core changes the scene in place. Edits
// that repeat, such as typed colours or held keys, also pass a run name so that they can join one
// step. The selection, the picked key and the colour for the next drawing are shared through
// editor_state.
void clear_scene() { clear_scene(the_scene); }
bool is_scene_object(int object) { return is_scene_object(the_scene, object); }
// The object number is used as an index unchecked, so callers test is_scene_object first. A
// negative result means there is no key at that frame.
int find_keyframe(int object, int frame) { return find_keyframe(*the_scene.objects[object], frame); }
bool frame_has_keyframe(int frame) { return frame_has_keyframe(the_scene, frame); }

// The object must be in the table. `out` needs room for MAX_VERTICES points whatever the object's
// own vertex count.
void interpolate_object(int object, float time, Point2f out[MAX_VERTICES]) {
    interpolate_object(*the_scene.objects[object], time, out);
}

namespace {

// The cycle's next colour, drawn from it once and kept until a drawing takes it.
ObjectColor cycle_color_ahead() {
    Editor& editor = the_editor;
    // While the flag is set, repeated calls give the same colour and leave the counter alone, so
    // showing the next colour does not use it up.
    if (!editor.cycle_color_ahead) {
        SceneObject colour_only{};  // only its colour is used
        assign_object_color(colour_only, editor.color_counter);
        editor.cycle_red = colour_only.red;
        editor.cycle_green = colour_only.green;
        editor.cycle_blue = colour_only.blue;
        editor.cycle_color_ahead = true;
    }
    return {editor.cycle_red, editor.cycle_green, editor.cycle_blue};
}

}  // namespace

// Only looks: the cycle's colour stays marked as ahead, so assign_object_color then gives the
// drawing the very colour shown here. The pending polygon comes first because it took its colour
// when its first point was placed.
ObjectColor next_object_color() {
    const EditorState& editor = editor_state;
    if (const SceneObject* pending = editor.pending_object) return {pending->red, pending->green, pending->blue};
    if (editor.next_color_chosen) return {editor.next_red, editor.next_green, editor.next_blue};
    return cycle_color_ahead();
}

// A colour the user chose serves the drawings until one joins the scene; otherwise
// the cycle's next colour is used up.
void assign_object_color(SceneObject& record) {
    const EditorState& editor = editor_state;
    const ObjectColor colour =
        editor.next_color_chosen ? ObjectColor{editor.next_red, editor.next_green, editor.next_blue} : cycle_color_ahead();
    // A chosen colour leaves the cycle's colour waiting for a later drawing. next_color_chosen is
    // not cleared here but when the drawing joins the scene, so a dropped drawing leaves the
    // choice in force.
    if (!editor.next_color_chosen) the_editor.cycle_color_ahead = false;
    record.red = colour.red;
    record.green = colour.green;
    record.blue = colour.blue;
}

// Each edit is one undo step, with a line on the status line. A refusal changes
// nothing and is not redrawn; it says why on the status line.
namespace {

std::string object_name(int object) { return "object " + std::to_string(object); }

// Reads the count at the moment of the call, so a message built after an insertion or deletion
// gives the new number.
std::string vertices(int object) {
    return std::to_string(the_scene.objects[object]->vertex_count) + " vertices";
}

// True means the caller must stop: the message is already out, and the number, -1 when nothing is
// selected, must not index the table.
bool refuse_without_selection(int object) {
    if (is_scene_object(object)) return false;
    report("Select an object first");
    return true;
}

// A transform refused by the core: no key could be made, or the shape has no area.
void report_transform_refusal(int object, const char* verb) {
    const SceneObject& record = *the_scene.objects[object];
    // The cause is worked out from the record: a full key table matters only when the current
    // frame has no key. A full object with a key at frame 20 is refused there for its area, but at
    // frame 21 for its keys.
    if (find_keyframe(object, editor_state.current_frame) < 0 && record.keyframe_count >= MAX_KEYFRAMES) {
        report_failure("Refused: an object holds at most 10 keys");
    } else {
        report_failure(std::string("Cannot ") + verb + " " + object_name(object) + ": it has no area");
    }
}

// Scaling and rotating: one undo step, refused when the result could not be saved.
void transform(int object, const std::string& done, const char* verb,
               ShapeEdit (*edit)(Scene&, int, int, float), float amount) {
    if (refuse_without_selection(object)) return;
    SceneState before = capture_editor_state();
    // A copy of the whole record, because the edit may add a key as well as move points; assigning
    // it back undoes both.
    const SceneObject unchanged = *the_scene.objects[object];
    const ShapeEdit result = edit(the_scene, object, editor_state.current_frame, amount);
    if (!result.changed) {
        report_transform_refusal(object, verb);
        return;
    }
    // Can only be asked after the edit, since it judges the scene as it now stands. An empty
    // answer means the scene can still be saved.
    const std::string unsaveable = unsaveable_part(the_scene);
    if (!unsaveable.empty()) {
        *the_scene.objects[object] = unchanged;  // the same record, as it was
        report_failure("Refused: the scene could not be saved any more (" + unsaveable + ")");
        return;
    }
    request_redraw();  // the panel (a key made here shows on Delete Keyframe) follows in commit_change
    const std::string where = object_name(object) + " at frame " + std::to_string(editor_state.current_frame);
    // One run per key (its edit and amount), object and frame: "d" presses join,
    // "a" after "d" starts a new step.
    const std::string run = std::string(verb) + " " + std::to_string(amount) + " " + where;
    // With object 2 at frame 5, a doubling reads "Enlarged object 2 at frame 5" and its run is
    // "scale 2.000000 object 2 at frame 5". A change of amount, object or frame changes the run.
    commit_change(std::move(before), done + " " + where, run);
}

}  // namespace

void delete_object(int object) {
    if (refuse_without_selection(object)) return;
    SceneState before = capture_editor_state();
    if (!delete_object(the_scene, object)) return;
    editor_state.selected_object = -1;  // the deleted object is gone: a redo selects nothing
    editor_state.selected_set = 0;
    request_redraw();
    commit_change(std::move(before), "Deleted " + object_name(object));
}

void new_scene() {
    // The drawing goes before the empty check, so it is dropped even when there is no scene to
    // clear. It is not in the table, and the undo step counts only the table's objects.
    if (SceneObject* pending = editor_state.pending_object) {
        free_scene_object(pending);
        editor_state.pending_object = nullptr;
    }
    // Read before clear_scene, because the message at the end still needs the old count.
    const int count = the_scene.object_count;
    if (count == 0) {
        report("The scene is already empty");
        request_redraw();
        return;
    }
    SceneState before = capture_editor_state();
    begin_other_scene();  // the scene replaced keeps its copy
    clear_scene();
    editor_state.selected_object = -1;
    editor_state.selected_vertex = -1;
    editor_state.selected_set = 0;
    request_redraw();
    commit_change(std::move(before), "New scene (Control+Z brings back the " + std::to_string(count) +
                                         (count == 1 ? " object)" : " objects)"));
}

void set_selected_or_next_color(int red, int green, int blue) {
    // Out-of-range input is clamped, not refused: (300, -5, 128) becomes (255, 0, 128).
    const auto component = [](int value) { return std::clamp(value, 0, 255); };
    red = component(red);
    green = component(green);
    blue = component(blue);
    const auto text = [](int r, int g, int b) {
        return "(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
    };
    const std::string colour = text(red, green, blue);
    const int object = editor_state.selected_object;
    // With nothing selected no scene object changes, so this branch records no undo step.
    if (!is_scene_object(object)) {
        editor_state.next_color_chosen = true;
        editor_state.next_red = red;
        editor_state.next_green = green;
        editor_state.next_blue = blue;
        // The polygon under way already holds its colour, so the new one must be written into it
        // as well as kept for the next drawing.
        if (SceneObject* pending = editor_state.pending_object) {
            pending->red = red;
            pending->green = green;
            pending->blue = blue;
            request_redraw();
        }
        report("The next object drawn will be " + colour);
        return;
    }
    SceneObject& record = *the_scene.objects[object];
    if (record.red == red && record.green == green && record.blue == blue) return;
    SceneState before = capture_editor_state();
    // Red, Green and Blue typed one after another are one step: undo and redo name
    // the colours before and after all of it.
    const std::string run = "colour " + object_name(object);
    const SceneState* joined = state_before_run(run);
    // For object 2 at (10, 20, 30), typing red 200 and then green 100 gives "from (10, 20, 30) to
    // (200, 100, 30)", although `before` already holds red 200 at the second entry. `was` may
    // refer into `before`, so the text is built before that is moved away.
    const SceneState::Object& was = (joined != nullptr ? *joined : before).objects[object];
    const std::string step = "Coloured " + object_name(object) + " from " + text(was.red, was.green, was.blue) +
                             " to " + colour;
    record.red = red;
    record.green = green;
    record.blue = blue;
    request_redraw();
    commit_change(std::move(before), "Coloured " + object_name(object) + " " + colour, run, step);
}

// With keys at frames 1 and 20, frame 12 gives the key at 1 with at_current_frame false, and frame
// 20 gives its own key with true. The slot is an index into the record's keys, so use it before
// keys are added, moved or deleted.
EasingKey selected_easing_key() {
    EasingKey key;
    const int object = editor_state.selected_object;
    if (!is_scene_object(object)) return key;
    const SceneObject& record = *the_scene.objects[object];
    key.slot = earlier_key(record, editor_state.current_frame);
    if (key.slot < 0) return key;
    key.frame = record.keyframes[key.slot].frame;
    key.at_current_frame = key.frame == editor_state.current_frame;
    return key;
}

std::string easing_label(const Easing& easing) {
    switch (easing.kind) {
    case EasingKind::linear: return "Linear";
    case EasingKind::ease_in: return "Ease In";
    case EasingKind::ease_out: return "Ease Out";
    case EasingKind::ease_in_out: return "Ease In-Out";
    case EasingKind::hold: return "Hold";
    // Leaves the switch for the formatting below, as the only kind whose label shows its numbers.
    case EasingKind::cubic_bezier: break;
    }
    char points[128];
    // Six significant digits hide the float's rounding: 0.68f widens to about 0.680000007 and
    // still prints as 0.68.
    std::snprintf(points, sizeof points, "Custom (%g, %g, %g, %g)", static_cast<double>(easing.x1),
                  static_cast<double>(easing.y1), static_cast<double>(easing.x2), static_cast<double>(easing.y2));
    return points;
}

void set_selected_key_easing(const Easing& wanted, bool typed_number) {
    const int object = editor_state.selected_object;
    if (refuse_without_selection(object)) return;
    const EasingKey key = selected_easing_key();
    if (key.slot < 0) return report_failure("Refused: " + object_name(object) + " has no key at or before frame " +
                                            std::to_string(editor_state.current_frame));
    Easing easing = wanted;
    if (easing.kind == EasingKind::cubic_bezier) {  // held to the ranges a scene file takes
        // x is the curve's time axis and stays within 0 to 1; y may go beyond that range, up to
        // the limit, so that the motion can overshoot.
        easing.x1 = std::clamp(easing.x1, 0.0f, 1.0f);
        easing.x2 = std::clamp(easing.x2, 0.0f, 1.0f);
        easing.y1 = std::clamp(easing.y1, -EASING_Y_LIMIT, EASING_Y_LIMIT);
        easing.y2 = std::clamp(easing.y2, -EASING_Y_LIMIT, EASING_Y_LIMIT);
    } else {
        // The four numbers belong to custom curves only, so any that came with another kind are
        // not stored.
        easing = Easing{easing.kind, 0.0f, 0.0f, 0.0f, 0.0f};
    }
    Keyframe& keyframe = the_scene.objects[object]->keyframes[key.slot];
    // Compared after the clamping: typing 1.5 for an x1 that is already 1 changes nothing and
    // makes no undo step.
    if (same_easing(keyframe.easing, easing)) return;
    SceneState before = capture_editor_state();
    const std::string where = object_name(object) + "'s key at frame " + std::to_string(key.frame);
    const std::string run = typed_number ? "easing " + where : "";
    const SceneState* joined = state_before_run(run);
    // Copied before the key changes. The snapshot keeps easings by slot, so the same index finds
    // the key's old timing, taken from the start of the run when numbers are being typed.
    const Easing was = (joined != nullptr ? *joined : before).objects[object].easings[key.slot];
    keyframe.easing = easing;
    request_redraw();
    commit_change(std::move(before), "Eased " + where + ": " + easing_label(easing), run,
                  "Eased " + where + " from " + easing_label(was) + " to " + easing_label(easing));
}

void move_selected_in_order(OrderMove move) {
    const int object = editor_state.selected_object;
    if (refuse_without_selection(object)) return;
    const int last = the_scene.object_count - 1;
    // A move past either end is clamped to that end. With three objects, object 1 goes forward to
    // 2, while object 2 stays at 2 and is caught by the test below.
    const int to = move == OrderMove::forward ? std::min(object + 1, last)
                   : move == OrderMove::back  ? std::max(object - 1, 0)
                   : move == OrderMove::to_front ? last
                                                 : 0;
    if (to == object) {
        report("Object " + std::to_string(object) + (to == last ? " is already in front" : " is already at the back"));
        return;
    }
    SceneState before = capture_editor_state();
    move_in_drawing_order(the_scene, object, to);
    // An object's number is its place in the order, so the selection takes the new number. It is
    // set before commit_change, so that a redo selects the moved object.
    editor_state.selected_object = to;
    editor_state.selected_set = 0;
    request_redraw();
    commit_change(std::move(before), "Moved " + object_name(object) + (to > object ? " forward" : " back") +
                                         " to place " + std::to_string(to) + " of the drawing order");
}

void delete_keyframes_at_frame(int) {
    const int frame = editor_state.current_frame;
    // Frame 1 is tested first, so its keys stay whichever objects have them. The keys deleted are
    // the whole scene's at this frame, not only the selected object's.
    if (frame == 1 || !frame_has_keyframe(frame)) {
        report_failure(frame == 1 ? "Refused: the keys at frame 1 stay"
                                  : "No keys at frame " + std::to_string(frame));
        return;
    }
    // The panel redraws the Edit Screen after a button's action; commit_change
    // refreshes Delete Keyframe.
    SceneState before = capture_editor_state();
    delete_keyframes_at_frame(the_scene, frame);
    commit_change(std::move(before), "Deleted the keys at frame " + std::to_string(frame));
}

bool pick_object_key(int frame) {
    EditorState& editor = editor_state;
    const int object = editor.selected_object;
    // The object is checked first because find_keyframe would index the table with -1 when nothing
    // is selected.
    const bool keyed = is_scene_object(object) && find_keyframe(object, frame) >= 0;
    editor.selected_key_object = keyed ? object : -1;
    editor.selected_key_frame = keyed ? frame : 0;
    return keyed;
}

int picked_key_frame() {
    const EditorState& editor = editor_state;
    const int object = editor.selected_object;
    // The pick is checked at each reading, since selecting another object or undoing a key can
    // leave it out of date. Frames start at 1, so 0 can stand for no pick.
    if (editor.selected_key_object != object || !is_scene_object(object)) return 0;
    return find_keyframe(object, editor.selected_key_frame) >= 0 ? editor.selected_key_frame : 0;
}

namespace {

// Why a key edit was refused, or "" when it was done.
std::string key_edit_refusal(KeyEdit result, int object, int frame) {
    switch (result) {
    case KeyEdit::done: return "";
    case KeyEdit::frame_one: return "Refused: the key at frame 1 stays";
    case KeyEdit::taken: return "Refused: " + object_name(object) + " already has a key at frame " + std::to_string(frame);
    case KeyEdit::only_key: return "Refused: it is " + object_name(object) + "'s only key";
    case KeyEdit::out_of_range: return "Refused: frames are 1 to 100";
    // Shares the final message, which thus also covers a command given with no key picked. Callers
    // take an empty string as success.
    case KeyEdit::no_key: break;
    }
    return "Pick a key of the selected object in the timeline first";
}

}  // namespace

void move_picked_key(int to_frame) {
    const int from = picked_key_frame();
    const int object = editor_state.selected_object;
    if (from == 0) return report_failure(key_edit_refusal(KeyEdit::no_key, object, to_frame));
    if (to_frame == from) return;
    SceneState before = capture_editor_state();
    // The move happens inside this call; the text only tells whether it was done. A refusal
    // returns before the pick and the spinner are touched.
    const std::string refused = key_edit_refusal(move_object_key(the_scene, object, from, to_frame), object, to_frame);
    if (!refused.empty()) return report_failure(refused);
    // The pick is stored by frame, so it must follow the key: after a move from 10 to 25, a pick
    // left at 10 would find no key and read as none.
    editor_state.selected_key_frame = to_frame;
    set_frame_spinner(to_frame);
    request_redraw();
    commit_change(std::move(before), "Moved " + object_name(object) + "'s key from frame " + std::to_string(from) +
                                         " to frame " + std::to_string(to_frame));
}

void delete_picked_key() {
    const int frame = picked_key_frame();
    const int object = editor_state.selected_object;
    SceneState before = capture_editor_state();
    // The core deletion runs only when a key is picked; a frame of 0 goes straight to the refusal.
    const std::string refused =
        key_edit_refusal(frame == 0 ? KeyEdit::no_key : delete_object_key(the_scene, object, frame), object, frame);
    if (!refused.empty()) return report_failure(refused);
    editor_state.selected_key_object = -1;
    editor_state.selected_key_frame = 0;
    request_redraw();
    commit_change(std::move(before), "Deleted " + object_name(object) + "'s key at frame " + std::to_string(frame));
}

void insert_vertex(int object, int after) {
    if (refuse_without_selection(object)) return;
    SceneState before = capture_editor_state();
    // The core makes the check and the change in one call. When it refuses, `before` is simply
    // dropped and no step is recorded.
    if (!insert_vertex(the_scene, object, after)) {
        report_failure("Refused: an object holds at most 100 vertices");
        return;
    }
    request_redraw();
    commit_change(std::move(before), "Inserted a vertex in " + object_name(object) + " (" +
                                         vertices(object) + ")");
}

void delete_vertex(int object, int vertex) {
    if (refuse_without_selection(object)) return;
    SceneState before = capture_editor_state();
    if (!delete_vertex(the_scene, object, vertex)) {
        report_failure("Refused: an object keeps at least 3 vertices");
        return;
    }
    request_redraw();
    commit_change(std::move(before), "Deleted a vertex of " + object_name(object) + " (" +
                                         vertices(object) + ")");
}

void scale_object(int object, float factor) {
    // The scale_object passed on is the core's: the parameter type of transform selects the
    // overload that takes a Scene.
    transform(object, factor >= 1 ? "Enlarged" : "Shrank", "scale", scale_object, factor);
}

void rotate_object(int object, float angle_radians) {
    transform(object, "Rotated", "rotate", rotate_object, angle_radians);
}

// Saving and loading pass straight through: no undo step, selection change or redraw happens here,
// and the result goes back to the caller to report.
Outcome save_scene(const char* path) { return save_scene(the_scene, path); }
LoadResult load_scene(const char* path) { return load_scene(the_scene, path); }
