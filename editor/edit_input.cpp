// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen's mouse and keyboard rules.
//
// The pending object is the polygon being drawn: a full record with one key, at
// frame 1, whose points arrive in drawing order. It belongs to the editor until the
// next press of another kind ends the drawing, which adds it to the scene (3 points
// or more, and room in the table) or frees it.
#include "editor/edit_input.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "editor/clipboard.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/timeline.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/selection.h"

namespace {

constexpr float ONE_DEGREE = 0.0174532924f;  // the float nearest to pi / 180

void clear_selection() { select_only(-1); }

// Adds (x, y) to the pending object, starting one if needed. False when the press
// is refused: the table is full and nothing is pending, or the polygon already
// has MAX_VERTICES points.
bool add_drawn_point(int x, int y) {
    EditorState& editor = editor_state;
    if (!editor.pending_object) {
        if (the_scene.object_count >= MAX_OBJECTS) {
            report_failure("Refused: a scene holds at most 10 objects");
            return false;
        }
        SceneObject* record = new_scene_object();
        record->vertex_count = 0;
        record->keyframe_count = 1;
        record->keyframes[0].frame = 1;
        assign_object_color(*record);
        editor.pending_object = record;
    }
    SceneObject& pending = *editor.pending_object;
    if (pending.vertex_count >= MAX_VERTICES) {
        report_failure("Refused: a polygon holds at most 100 points");
        return false;
    }
    pending.keyframes[0].points[pending.vertex_count] = {static_cast<float>(x),
                                                         static_cast<float>(y)};
    ++pending.vertex_count;
    return true;
}

// The drawing ends with any press that neither draws nor adds a point.
void end_drawing() {
    SceneObject* pending = editor_state.pending_object;
    if (!pending) return;
    editor_state.pending_object = nullptr;
    // A load may have filled the table while the polygon was pending.
    if (pending->vertex_count >= MIN_VERTICES && the_scene.object_count < MAX_OBJECTS) {
        SceneState before = capture_editor_state();
        const int object = the_scene.object_count;
        the_scene.objects[the_scene.object_count++] = pending;
        editor_state.next_color_chosen = false;  // a chosen colour served this drawing
        // A redo selects the new object, whole; the press that ended the drawing picks next.
        select_only(object, -1);
        commit_change(std::move(before), "Drew object " + std::to_string(object) + " (" +
                                             std::to_string(pending->vertex_count) + " points)");
        return;
    }
    if (pending->vertex_count < MIN_VERTICES) {
        report("Dropped a drawing of " + std::to_string(pending->vertex_count) +
               (pending->vertex_count == 1 ? " point" : " points") + ": an object needs 3");
    } else {
        report_failure("Refused: a scene holds at most 10 objects");
    }
    free_scene_object(pending);
}

// The object and vertex under (x, y) at the positions shown at the current frame,
// or -1. Every vertex of every object is tested and the last hit wins: the highest
// object index, then the highest vertex.
struct Hit {
    int object = -1;
    int vertex = -1;
};

Hit hit_at(int x, int y) {
    Hit hit;
    Point2f positions[MAX_VERTICES];
    for (int object = 0; object < the_scene.object_count; ++object) {
        interpolate_object(object, static_cast<float>(editor_state.current_frame), positions);
        const int vertex_count = the_scene.objects[object]->vertex_count;
        for (int vertex = 0; vertex < vertex_count; ++vertex) {
            if (std::abs(static_cast<double>(positions[vertex].x) - x) < PICK_RADIUS &&
                std::abs(static_cast<double>(positions[vertex].y) - y) < PICK_RADIUS)
                hit = {object, vertex};
        }
    }
    return hit;
}

// The right button picks the whole object and anchors its drag; another button
// picks the vertex. A right press on one of several selected objects keeps them
// all selected, so that the drag moves them together.
void pick(int button, int x, int y) {
    EditorState& editor = editor_state;
    const Hit hit = hit_at(x, y);
    if (hit.object < 0) return select_only(-1);
    if (button != RIGHT_BUTTON) return select_only(hit.object, hit.vertex);
    editor.drag_anchor_x = x;
    editor.drag_anchor_y = y;
    if (selection_count() > 1 && is_selected(hit.object)) {
        editor.selected_object = hit.object;
        editor.selected_vertex = -1;
        return;
    }
    select_only(hit.object, -1);
}

void start_band(int x, int y, bool adds) {
    EditorState& editor = editor_state;
    editor.band_active = true;
    editor.band_adds = adds;
    editor.band_x0 = editor.band_x1 = x;
    editor.band_y0 = editor.band_y1 = y;
}

// Alt+right: the object under the mouse joins the selection or leaves it; on empty
// space a rectangle starts whose objects join it.
void alt_pick(int x, int y) {
    const Hit hit = hit_at(x, y);
    if (hit.object < 0) return start_band(x, y, true);
    toggle_selected(hit.object);
    editor_state.motion_ignored = true;
}

// The release of a rectangle's drag: every object wholly inside it is selected
// (with Alt, added). A press without a drag selects nothing.
void finish_band() {
    EditorState& editor = editor_state;
    editor.band_active = false;
    if (editor.band_x0 == editor.band_x1 && editor.band_y0 == editor.band_y1) return;
    std::vector<int> objects = objects_inside(the_scene, editor.current_frame, editor.band_x0, editor.band_y0,
                                              editor.band_x1, editor.band_y1);
    if (objects.empty()) return report("No object lies wholly inside the rectangle");
    if (editor.band_adds) {
        for (int object : selected_objects())
            if (std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
        std::sort(objects.begin(), objects.end());
    }
    select_objects(objects);
    report("Selected " + objects_name(objects));
}

// A step of a control+left drag: a new point once the mouse is more than
// DRAW_STEP pixels from the last one in either direction. True when the motion
// belongs to the drawing; false when it drags the selection instead.
bool continue_drawing(int x, int y) {
    EditorState& editor = editor_state;
    if (!editor.drag_drawing) return false;
    if (std::abs(x - editor.last_drawn_x) <= DRAW_STEP &&
        std::abs(y - editor.last_drawn_y) <= DRAW_STEP) {
        return false;
    }
    // Another button's press ended the drawing while the left button stayed down:
    // there is nothing to add to, and the motion drags what that press picked.
    if (!editor.pending_object) return false;
    SceneObject& pending = *editor.pending_object;
    if (pending.vertex_count >= MAX_VERTICES - 1) {  // a drag stops at 99 points
        report_failure("Refused: a freehand polygon holds at most 99 points");
        return true;
    }
    pending.keyframes[0].points[pending.vertex_count] = {static_cast<float>(x),
                                                         static_cast<float>(y)};
    ++pending.vertex_count;
    editor.last_drawn_x = x;
    editor.last_drawn_y = y;
    request_redraw();
    return true;
}

// Moves the selected vertex to the mouse, or the whole object by the mouse's
// movement, in the key at the current frame, which is created first (holding the
// shape shown there) when the object has none.
void drag_selection(int x, int y) {
    EditorState& editor = editor_state;
    if (!is_scene_object(editor.selected_object)) return;
    if (selection_count() > 1) return drag_selected_set(x, y);
    SceneObject& record = *the_scene.objects[editor.selected_object];
    SceneState before;
    if (!editor_state.drag_recorded) before = capture_editor_state();
    const int key = insert_keyframe_at(record, editor.current_frame);
    if (key < 0) {  // MAX_KEYFRAMES keys and none at this frame
        report_failure("Refused: an object holds at most 10 keys");
        return;
    }
    Point2f* points = record.keyframes[key].points;
    if (editor.selected_vertex != -1) {
        points[editor.selected_vertex] = {static_cast<float>(x), static_cast<float>(y)};
    } else {
        const int dx = x - editor.drag_anchor_x;
        const int dy = y - editor.drag_anchor_y;
        for (int vertex = 0; vertex < record.vertex_count; ++vertex) {
            points[vertex].x = static_cast<float>(points[vertex].x + static_cast<double>(dx));
            points[vertex].y = static_cast<float>(points[vertex].y + static_cast<double>(dy));
        }
        editor.drag_anchor_x = x;
        editor.drag_anchor_y = y;
    }
    refresh_delete_keyframe_button();
    request_redraw();
    if (editor_state.drag_recorded) {
        continue_change();
        return;
    }
    editor_state.drag_recorded = true;
    const std::string what = editor.selected_vertex != -1
                                 ? "vertex " + std::to_string(editor.selected_vertex) + " of object "
                                 : std::string("object ");
    commit_change(std::move(before), "Moved " + what + std::to_string(editor.selected_object) +
                                         " at frame " + std::to_string(editor.current_frame));
}

// ',' and '.': the spinner's value without its callback, so the panel is
// refreshed here.
// Control+Z during a drawing takes back its last point, and the last point the
// drawing itself; Escape drops it whole. The scene's history is not touched: the
// drawing is not part of the scene until it ends.
void take_back_drawn_point() {
    SceneObject* pending = editor_state.pending_object;
    if (pending->vertex_count > 1) {
        --pending->vertex_count;
        report("Took back the drawing's last point (" + std::to_string(pending->vertex_count) +
               (pending->vertex_count == 1 ? " point left)" : " points left)"));
    } else {
        free_scene_object(pending);
        editor_state.pending_object = nullptr;
        report("Cancelled the drawing");
    }
    request_redraw();
}

void cancel_drawing() {
    if (!editor_state.pending_object) return;
    free_scene_object(editor_state.pending_object);
    editor_state.pending_object = nullptr;
    report("Cancelled the drawing");
    request_redraw();
}

void step_frame(int step) {
    set_frame_spinner(editor_state.current_frame + step);
    report("Frame " + std::to_string(editor_state.current_frame));
}

}  // namespace

void edit_mouse(int button, int state, int modifiers, int x, int y) {
    EditorState& editor = editor_state;
    // freeglut reports the wheel as buttons 3 and 4: scrolling neither draws nor picks.
    if (button != LEFT_BUTTON && button != MIDDLE_BUTTON && button != RIGHT_BUTTON) return;
    if (state == BUTTON_DOWN) {
        editor.drag_recorded = false;
        editor.motion_ignored = false;
        // The key picked in the timeline goes: after a press here, Control+C copies
        // what the press selected.
        editor.selected_key_object = -1;
        editor.selected_key_frame = 0;
    }
    if (state == BUTTON_UP) {
        editor.drag_drawing = 0;
        if (editor.band_active) finish_band();
    } else if (button == LEFT_BUTTON && modifiers == MODIFIER_CTRL) {
        clear_selection();
        if (!add_drawn_point(x, y)) return;
        editor.last_drawn_x = x;
        editor.last_drawn_y = y;
        editor.drag_drawing = 1;
    } else if (modifiers == MODIFIER_SHIFT) {
        clear_selection();
        if (!add_drawn_point(x, y)) return;
    } else if (button == RIGHT_BUTTON && modifiers == MODIFIER_ALT) {
        // The drawing's presses cleared the selection: the new object joins none.
        const bool drawing = editor.pending_object != nullptr;
        end_drawing();
        if (drawing) select_only(-1);
        alt_pick(x, y);
    } else {
        end_drawing();
        pick(button, x, y);
        // The right button on empty space clears the selection, and its drag draws
        // a rectangle that selects.
        if (button == RIGHT_BUTTON && modifiers == 0 && editor.selected_object == -1) start_band(x, y, false);
    }
    refresh_panel();
    request_redraw();
}

void edit_motion(int x, int y) {
    if (continue_drawing(x, y)) return;
    EditorState& editor = editor_state;
    if (editor.band_active) {
        editor.band_x1 = x;
        editor.band_y1 = y;
        request_redraw();
        return;
    }
    if (editor.motion_ignored) return;
    drag_selection(x, y);
}

// Only the shape edits, undo and redo and the Frame spinner redraw; the panel
// follows every key.
void edit_key(unsigned char key, int modifiers) {
    EditorState& editor = editor_state;
    switch (key) {
    case CONTROL_Z:
        if (modifiers & MODIFIER_SHIFT) {
            redo_change();
        } else if (editor.pending_object) {
            take_back_drawn_point();
        } else {
            undo_change();
        }
        break;
    case ESCAPE: cancel_drawing(); break;
    case CONTROL_Y: redo_change(); break;
    case CONTROL_C: copy_selection(); break;
    case CONTROL_V: paste_clipboard(); break;
    case CONTROL_D: duplicate_selection(); break;
    case 8:
    case 127: delete_selection(); break;
    case '+': insert_vertex(editor.selected_object, editor.selected_vertex); break;
    case '-': delete_vertex(editor.selected_object, editor.selected_vertex); break;
    case ',': step_frame(-1); break;
    case '.': step_frame(1); break;
    case 'a': rotate_selection(-ONE_DEGREE); break;
    case 'd': rotate_selection(ONE_DEGREE); break;
    case 's': scale_selection(0.5f); break;
    case 'w': scale_selection(2.0f); break;
    case 'o': toggle_onion_skin(); break;
    default: return;
    }
    refresh_panel();
}
