// SPDX-License-Identifier: GPL-3.0-or-later
// Several objects at once: the selection's rules, and the commands that act on
// every selected object.
//
//   [SECTION] The core: rectangles, names, the drawing order of a set
//   [SECTION] The editor's selection
//   [SECTION] Commands on the selection
#include "editor/selection.h"

#include <algorithm>
#include <utility>

#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "files/scene_file.h"
#include "scene/shape_edits.h"

// ---- [SECTION] The core: rectangles, names, the drawing order of a set ----

std::vector<int> objects_inside(const Scene& scene, int frame, int x0, int y0, int x1, int y1) {
    // The corners may come in any order: a drag from (200, 150) to (50, 80) gives left 50, right
    // 200, top 80 and bottom 150.
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    std::vector<int> inside;
    Point2f positions[MAX_VERTICES];
    for (int object = 0; object < scene.object_count; ++object) {
        const SceneObject& record = *scene.objects[object];
        // The test uses the shape as it stands at this frame, worked out from its keys, so the
        // same rectangle can take in an object at one frame and miss it at another.
        interpolate_object(record, static_cast<float>(frame), positions);
        // An object without vertices is not inside; the loop below would never run for it and so
        // could not rule it out.
        bool all_in = record.vertex_count > 0;
        for (int vertex = 0; vertex < record.vertex_count && all_in; ++vertex) {
            const double x = positions[vertex].x, y = positions[vertex].y;
            // The edges belong to the rectangle: a vertex exactly on a side counts as inside.
            all_in = x >= left && x <= right && y >= top && y <= bottom;
        }
        if (all_in) inside.push_back(object);
    }
    return inside;
}

namespace {

// "2", "1 and 3", "1, 3 and 4".
std::string number_list(const std::vector<int>& numbers) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The separator is chosen before each number but the first. For 1, 3 and 4 it is a comma
        // before the 3 and "and" before the 4, the last.
        if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
        list += std::to_string(numbers[i]);
    }
    return list;
}

}  // namespace

std::string objects_name(const std::vector<int>& objects) {
    return (objects.size() == 1 ? "object " : "objects ") + number_list(objects);
}

namespace {

// The range is tested before the shift, because shifting by a negative number or by too many bits
// is undefined. With set 10 (binary 1010), objects 1 and 3 are in, and object -1 is simply not.
bool in_set(unsigned set, int object) { return object >= 0 && object < MAX_OBJECTS && (set >> object & 1u) != 0; }
// No range test here: the caller must pass the number of an object in the table.
unsigned bit(int object) { return 1u << object; }

}  // namespace

// The order is worked out on the records and their membership together, then the
// table is rewritten once.
unsigned move_set_in_drawing_order(Scene& scene, unsigned set, OrderMove move) {
    struct Place {
        SceneObject* record;
        bool selected;
    };
    std::vector<Place> places;
    for (int i = 0; i < scene.object_count; ++i) places.push_back({scene.objects[i], in_set(set, i)});
    const auto selected_first = [](const Place& a, const Place& b) { return a.selected && !b.selected; };
    const auto selected_last = [](const Place& a, const Place& b) { return !a.selected && b.selected; };
    const int count = static_cast<int>(places.size());
    switch (move) {
    // The end of the table is the front. Stable sorting keeps the order within each group: A B C D
    // with A and C selected becomes B D A C, and the result is bits 2 and 3, which is 12.
    case OrderMove::to_front: std::stable_sort(places.begin(), places.end(), selected_last); break;
    case OrderMove::to_back: std::stable_sort(places.begin(), places.end(), selected_first); break;
    case OrderMove::forward:  // from the front down, so that a run of selected objects moves together
        // With A and B selected in A B C D, B passes C first and then A does, giving C A B D.
        // Going upwards instead would meet B again after each swap and carry it to the very end.
        for (int i = count - 2; i >= 0; --i)
            if (places[i].selected && !places[i + 1].selected) std::swap(places[i], places[i + 1]);
        break;
    case OrderMove::back:
        // The mirror image, from the back up. An object already at place 0 stays, and so does a
        // selected one right after it, since two selected neighbours never swap.
        for (int i = 1; i < count; ++i)
            if (places[i].selected && !places[i - 1].selected) std::swap(places[i], places[i - 1]);
        break;
    }
    unsigned moved = 0;
    for (int i = 0; i < count; ++i) {
        // Only the pointers change places. Each record stays at its address, which lets
        // move_selection_in_order find the shown object again afterwards.
        scene.objects[i] = places[i].record;
        if (places[i].selected) moved |= bit(i);
    }
    return moved;
}

// ---- [SECTION] The editor's selection ----

std::vector<int> selected_objects() {
    const EditorState& editor = editor_state;
    std::vector<int> objects;
    // A set that has lost the object the panel shows is no selection of several.
    if (editor.selected_set == 0 || !in_set(editor.selected_set, editor.selected_object)) {
        // A set of 0 ends here as well. The number is checked against the scene, so a selection of
        // -1 gives an empty list.
        if (is_scene_object(editor.selected_object)) objects.push_back(editor.selected_object);
        return objects;
    }
    // The list comes out in ascending order, which delete_selection and the messages rely on, and
    // bits past the last object are left out.
    for (int object = 0; object < the_scene.object_count; ++object)
        if (in_set(editor.selected_set, object)) objects.push_back(object);
    return objects;
}

// Counted through selected_objects(), so a set that no longer includes the shown object counts as
// one object at most.
int selection_count() { return static_cast<int>(selected_objects().size()); }

bool is_selected(int object) {
    const std::vector<int> objects = selected_objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

void select_only(int object, int vertex) {
    editor_state.selected_object = object;
    // Without an object there can be no selected vertex, whatever was passed.
    editor_state.selected_vertex = object < 0 ? -1 : vertex;
    editor_state.selected_set = 0;
}

void select_objects(const std::vector<int>& objects) {
    // One object or none is stored without a set, which keeps the rule that selected_set is 0
    // unless several are selected.
    if (objects.size() <= 1) return select_only(objects.empty() ? -1 : objects[0], -1);
    unsigned set = 0;
    for (int object : objects) set |= bit(object);
    // The last object in the list becomes the one the panel shows; with an ascending list that is
    // the highest number.
    editor_state.selected_object = objects.back();
    editor_state.selected_vertex = -1;
    editor_state.selected_set = set;
}

void toggle_selected(int object) {
    std::vector<int> objects = selected_objects();
    const auto found = std::find(objects.begin(), objects.end(), object);
    if (found != objects.end()) {
        objects.erase(found);
        // The panel may change object here: taking 4 out of 1, 3 and 4 leaves 1 and 3 and shows 3.
        select_objects(objects);
        report("Took " + objects_name({object}) + " out of the selection (" + std::to_string(objects.size()) +
               " selected)");
        return;
    }
    objects.push_back(object);  // last: the one the panel shows
    std::sort(objects.begin(), objects.end());
    select_objects(objects);
    // After the sort the new object need not be last. Adding 2 to 1 and 4 makes select_objects
    // show 4, and this line then sets the shown object to 2.
    editor_state.selected_object = object;
    report("Added " + objects_name({object}) + " to the selection (" + std::to_string(objects.size()) +
           " selected)");
}

std::string selection_info_count() { return "Objects: " + std::to_string(selection_count()) + " selected"; }

std::string selection_info_vertices() {
    int vertices = 0;
    for (int object : selected_objects()) vertices += the_scene.objects[object]->vertex_count;
    return "Vertices: " + std::to_string(vertices) + " in all";
}

// ---- [SECTION] Commands on the selection ----

namespace {

std::string at_frame() { return " at frame " + std::to_string(editor_state.current_frame); }

void report_full_object(int object) {
    report_failure("Refused: an object holds at most 10 keys (" + objects_name({object}) + " has 10 and none at frame " +
                   std::to_string(editor_state.current_frame) + ")");
}

// Scaling and rotating several: one undo step, or nothing when the result could
// not be saved; holding the key joins one step, as for one object.
void transform_set(const std::string& done, const char* verb,
                   GroupEdit (*edit)(Scene&, const std::vector<int>&, int, float), float amount) {
    const std::vector<int> objects = selected_objects();
    // Captured before the edit, because it serves twice: to put the scene back when the result is
    // refused, and as the state the undo step returns to.
    SceneState before = capture_editor_state();
    const GroupEdit result = edit(the_scene, objects, editor_state.current_frame, amount);
    // This refusal and the next return before commit_change, so neither leaves an undo step.
    if (result.full_object >= 0) return report_full_object(result.full_object);
    if (!result.changed) {
        return report_failure(std::string("Cannot ") + verb + " " + objects_name(objects) + ": they have no area");
    }
    // Whether the result can be saved is known only once the edit is made, so it is made first and
    // taken back if need be.
    const std::string unsaveable = unsaveable_part(the_scene);
    if (!unsaveable.empty()) {
        restore_scene_state(before, the_scene);
        return report_failure("Refused: the scene could not be saved any more (" + unsaveable + ")");
    }
    request_redraw();
    const std::string where = objects_name(objects) + at_frame();
    // The last text is the same only for the same verb, amount, objects and frame. Repeats of one
    // key press match, while another factor or another frame gives a different text.
    commit_change(std::move(before), done + " " + where, std::string(verb) + " " + std::to_string(amount) + " " + where);
}

}  // namespace

void delete_selection() {
    const std::vector<int> objects = selected_objects();
    if (objects.size() <= 1) {
        // One object or none goes the way of the single-object command, which is handed the
        // selected number as it is.
        delete_object(editor_state.selected_object);
        editor_state.selected_object = -1;  // the vertex stays, as it always has
        editor_state.selected_set = 0;
        return;
    }
    SceneState before = capture_editor_state();
    // Highest number first: when a deletion closes the gap in the table, only numbers above it
    // shift, and those have been dealt with.
    for (auto object = objects.rbegin(); object != objects.rend(); ++object) delete_object(the_scene, *object);
    select_only(-1);  // a redo selects nothing
    request_redraw();
    commit_change(std::move(before), "Deleted " + objects_name(objects));
}

void rotate_selection(float angle_radians) {
    // One object or none is left to the single-object command; transform_set is for a real set.
    if (selection_count() <= 1) return rotate_object(editor_state.selected_object, angle_radians);
    transform_set("Rotated", "rotate", rotate_objects, angle_radians);
}

void scale_selection(float factor) {
    if (selection_count() <= 1) return scale_object(editor_state.selected_object, factor);
    // The factor picks only the word in the message; a factor of exactly 1 counts as enlarging.
    transform_set(factor >= 1 ? "Enlarged" : "Shrank", "scale", scale_objects, factor);
}

void move_selection_in_order(OrderMove move) {
    const std::vector<int> objects = selected_objects();
    if (objects.size() <= 1) return move_selected_in_order(move);
    const bool forward = move == OrderMove::forward || move == OrderMove::to_front;
    SceneState before = capture_editor_state();
    // The move changes the objects' numbers, so the shown one is remembered by its record and
    // looked up again below.
    const SceneObject* shown = the_scene.objects[editor_state.selected_object];
    const unsigned set = move_set_in_drawing_order(the_scene, editor_state.selected_set, move);
    // The same places after the move mean that nothing moved: places 2 and 3 of four are already
    // in front. The captured state is dropped and no undo step is made.
    if (set == editor_state.selected_set) {
        return report(std::string("The selected objects are already ") + (forward ? "in front" : "at the back"));
    }
    // The set and the shown object must both be renewed before the message is built, as
    // selected_objects() accepts the set only when it includes the shown object.
    editor_state.selected_set = set;
    for (int object = 0; object < the_scene.object_count; ++object)
        if (the_scene.objects[object] == shown) editor_state.selected_object = object;
    request_redraw();
    // The first numbers are the old ones, the second the new: 0 and 2 of four objects sent to the
    // front read "objects 0 and 2 forward to places 2 and 3".
    commit_change(std::move(before), "Moved " + objects_name(objects) + (forward ? " forward" : " back") +
                                         " to places " + number_list(selected_objects()) + " of the drawing order");
}

void color_selection(int red, int green, int blue) {
    const std::vector<int> objects = selected_objects();
    if (objects.size() <= 1) return set_selected_or_next_color(red, green, blue);
    // Limited before the comparison below, so that 300 typed over a red of 255 counts as no
    // change.
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    const bool unchanged = std::all_of(objects.begin(), objects.end(), [&](int object) {
        const SceneObject& record = *the_scene.objects[object];
        return record.red == red && record.green == green && record.blue == blue;
    });
    // When every selected object has this colour already, no undo step is made.
    if (unchanged) return;
    SceneState before = capture_editor_state();
    for (int object : objects) {
        SceneObject& record = *the_scene.objects[object];
        record.red = red;
        record.green = green;
        record.blue = blue;
    }
    request_redraw();
    // Red, Green and Blue typed one after another are one step.
    const std::string colour =
        "(" + std::to_string(red) + ", " + std::to_string(green) + ", " + std::to_string(blue) + ")";
    // The last text leaves the colour out, unlike the message, so that it stays the same while the
    // components change one by one on the same objects.
    commit_change(std::move(before), "Coloured " + objects_name(objects) + " " + colour,
                  "colour " + objects_name(objects));
}

void drag_selected_set(int x, int y) {
    EditorState& editor = editor_state;
    const std::vector<int> objects = selected_objects();
    SceneState before;
    // Only the first motion of a drag needs the state before it; later ones leave `before` empty
    // and return without using it.
    if (!editor.drag_recorded) before = capture_editor_state();
    // The distance is measured from the last motion, not from the press: from 100 to 103 and then
    // to 107 the set moves by 3 and by 4, together 7.
    const GroupEdit result = move_objects(the_scene, objects, editor.current_frame, x - editor.drag_anchor_x,
                                          y - editor.drag_anchor_y);
    // A refused motion leaves the anchor where it was, so the next one is measured from the same
    // point.
    if (result.full_object >= 0) return report_full_object(result.full_object);
    editor.drag_anchor_x = x;
    editor.drag_anchor_y = y;
    refresh_delete_keyframe_button();
    request_redraw();
    if (editor.drag_recorded) return continue_change();
    // Set once the first motion has succeeded, so the motions after it take the branch above and
    // the drag stays one undo step.
    editor.drag_recorded = true;
    commit_change(std::move(before), "Moved " + objects_name(objects) + at_frame());
}
