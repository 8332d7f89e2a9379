// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit Screen's input rules: drawing, picking, dragging and keying, keys.
#include "editor/edit_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor_fixture.h"

namespace {

using EditInput = EditorTest;

// A press without a matching release leaves the button held, so an edit_motion that follows it
// acts as a drag; tests that drag call this instead of click.
void press(int button, int modifiers, int x, int y) {
    edit_mouse(button, BUTTON_DOWN, modifiers, x, y);
}
// The release carries no modifiers whatever the press had, as if Shift or Control had been let go
// before the button.
void release(int button, int x, int y) { edit_mouse(button, BUTTON_UP, 0, x, y); }
void click(int button, int modifiers, int x, int y) {
    press(button, modifiers, x, y);
    release(button, x, y);
}
void shift_click(int x, int y) { click(LEFT_BUTTON, MODIFIER_SHIFT, x, y); }

// Gives -1 when no drawing is under way, so a test can tell a drawing that ended from one that
// merely gained no point.
int pending_points() {
    return editor_state.pending_object ? editor_state.pending_object->vertex_count : -1;
}

TEST_F(EditInput, ThreeShiftClicksAndAPlainClickMakeATriangleKeyedAtFrameOne) {
    // The spinner stands at 6 so that the key at frame 1 checked below cannot have come from the
    // current frame.
    panel_controls.frame_spinner->set_int_val(6);
    shift_click(100, 100);
    shift_click(300, 120);
    shift_click(200, 300);
    EXPECT_EQ(pending_points(), 3);
    EXPECT_EQ(the_scene.object_count, 0);
    // The point lies one pixel below vertex 1 at (300, 120). The polygon has to be in the scene
    // before the pick runs, or this same press would find nothing to select.
    click(LEFT_BUTTON, 0, 300, 121);  // ends the drawing and picks vertex 1 of it
    ASSERT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    EXPECT_EQ(key_frames(0), std::vector<int>{1});
    const Point2f* points = the_scene.objects[0]->keyframes[0].points;
    EXPECT_EQ(points[2].x, 200);
    EXPECT_EQ(points[2].y, 300);
    EXPECT_EQ(editor_state.selected_object, 0);
    EXPECT_EQ(editor_state.selected_vertex, 1);
    EXPECT_EQ(panel_controls.object_id_text->label, "Object ID: 0");
    EXPECT_EQ(panel_controls.vertices_text->label, "Vertices: 3");
}

TEST_F(EditInput, TheWheelNeitherEndsTheDrawingNorPicks) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    shift_click(300, 300);
    click(4, 0, 200, 100);  // over a vertex
    // A drawing ended by the wheel would give -1 here. The object count alone could not show it,
    // because a one-point drawing is dropped and adds no object.
    EXPECT_EQ(pending_points(), 1);
    EXPECT_EQ(the_scene.object_count, 1);
}

TEST_F(EditInput, TwoPointsAreThrownAwayWhenTheDrawingEnds) {
    shift_click(100, 100);
    shift_click(300, 120);
    // Two points are one short of a polygon, so ending the drawing frees them and the scene stays
    // empty.
    click(LEFT_BUTTON, 0, 10, 10);
    EXPECT_EQ(the_scene.object_count, 0);
    EXPECT_EQ(editor_state.pending_object, nullptr);
}

TEST_F(EditInput, OnlyAnExactShiftOrAControlLeftPressDraws) {
    struct Case {
        int button;
        int modifiers;
        bool draws;
    };
    // Shift draws with the left, middle and right buttons but must be the sole modifier, so Shift
    // with Control or Alt fails. Control draws with the left button alone.
    for (const Case& c : {Case{LEFT_BUTTON, MODIFIER_SHIFT, true},
                          Case{MIDDLE_BUTTON, MODIFIER_SHIFT, true},
                          Case{RIGHT_BUTTON, MODIFIER_SHIFT, true},
                          Case{LEFT_BUTTON, MODIFIER_CTRL, true},
                          Case{RIGHT_BUTTON, MODIFIER_CTRL, false},
                          Case{MIDDLE_BUTTON, MODIFIER_CTRL, false},
                          Case{LEFT_BUTTON, MODIFIER_SHIFT | MODIFIER_CTRL, false},
                          Case{LEFT_BUTTON, MODIFIER_SHIFT | MODIFIER_ALT, false},
                          Case{LEFT_BUTTON, MODIFIER_ALT, false}, Case{LEFT_BUTTON, 0, false},
                          Case{3, MODIFIER_SHIFT, false}}) {  // the wheel
        click(c.button, c.modifiers, 50, 60);
        EXPECT_EQ(pending_points(), c.draws ? 1 : -1)
            << "button " << c.button << " modifiers " << c.modifiers;
        // One point is too few for an object, so this leaves the scene empty and the next case
        // again starts from -1. After a case that drew nothing it is a plain pick on an empty
        // scene.
        click(LEFT_BUTTON, 0, 0, 0);  // ends (and throws away) the drawing
    }
}

TEST_F(EditInput, PickingNeedsBothDistancesStrictlyBelowFive) {
    struct Case {
        float x, y;
        bool hit;
    };
    // The distance is taken for x and y separately. 105 - 100 = 5 misses because the limit itself
    // is excluded, while (104.9, 104.9) hits with 4.9 on both axes although the straight-line
    // distance is about 6.9.
    for (const Case& c : {Case{105, 100, false}, Case{100, 95, false}, Case{104.9f, 104.9f, true},
                          Case{95.1f, 95.1f, true}, Case{100, 100, true}}) {
        // Clearing first makes the new object number 0 in each case; the other two vertices are
        // far from the click and cannot be the ones hit.
        clear_scene();
        add_object({{c.x, c.y}, {300, 300}, {300, 350}}, {1});
        click(LEFT_BUTTON, 0, 100, 100);
        EXPECT_EQ(editor_state.selected_object, c.hit ? 0 : -1) << c.x << ", " << c.y;
        EXPECT_EQ(editor_state.selected_vertex, c.hit ? 0 : -1) << c.x << ", " << c.y;
    }
}

TEST_F(EditInput, TheLastHitWins) {
    add_object({{100, 100}, {101, 101}, {300, 300}}, {1});
    add_object({{102, 102}, {99, 99}, {98, 98}, {400, 100}}, {1});
    add_object({{200, 200}, {250, 200}, {200, 250}}, {1});
    // Objects 0 and 1 both have vertices within reach. Vertex 0 of object 0 is exactly under the
    // mouse, yet the search goes on and each later hit replaces the earlier one, ending at object
    // 1, vertex 2, at (98, 98). The nearest vertex has no priority.
    click(LEFT_BUTTON, 0, 100, 100);
    EXPECT_EQ(editor_state.selected_object, 1);
    EXPECT_EQ(editor_state.selected_vertex, 2);
    // A right press picks the whole object and anchors the drag.
    click(RIGHT_BUTTON, 0, 101, 100);
    EXPECT_EQ(editor_state.selected_object, 1);
    // With an object selected, -1 as the vertex means the whole object, which is what a later drag
    // then moves.
    EXPECT_EQ(editor_state.selected_vertex, -1);
    // The anchor is the mouse position of the press, (101, 100), and not the position of the
    // vertex that was hit.
    EXPECT_EQ(editor_state.drag_anchor_x, 101);
    EXPECT_EQ(editor_state.drag_anchor_y, 100);
}

TEST_F(EditInput, PickingUsesThePositionsShownAtTheCurrentFrame) {
    SceneObject& record = *the_scene.objects[add_object({{100, 100}, {300, 300}, {100, 300}}, {1, 11})];
    // Only vertex 0 differs between the keys at 1 and 11. Frame 6 is halfway, so its x is 100 +
    // (200 - 100) * 5 / 10 = 150.
    record.keyframes[1].points[0] = {200, 100};
    panel_controls.frame_spinner->set_int_val(6);  // vertex 0 shows at (150, 100)
    press(LEFT_BUTTON, 0, 150, 100);
    EXPECT_EQ(editor_state.selected_vertex, 0);
    edit_motion(150, 110);  // keys frame 6 with the shown shape, then moves the vertex
    EXPECT_EQ(key_frames(0), (std::vector<int>{1, 6, 11}));
    // Index 1 is now the new key at frame 6, since the key at 11 has moved up to index 2. Its
    // vertex 0 is where the mouse went, and vertex 1 keeps its shown place because a left press
    // picks a single vertex.
    EXPECT_FLOAT_EQ(record.keyframes[1].points[0].x, 150);
    EXPECT_FLOAT_EQ(record.keyframes[1].points[0].y, 110);
    EXPECT_FLOAT_EQ(record.keyframes[1].points[1].x, 300);
    // The current frame has a key of its own now, so there is one to delete.
    EXPECT_TRUE(panel_controls.delete_keyframe_button->enabled);
}

TEST_F(EditInput, ClicksStopAtOneHundredPointsAndDragsAtNinetyNine) {
    press(LEFT_BUTTON, MODIFIER_CTRL, 0, 0);
    // The press placed the first point and these 97 motions, each 10 pixels on, add one apiece,
    // which makes 98.
    for (int i = 1; i < 98; ++i) edit_motion(10 * i, 0);
    EXPECT_EQ(pending_points(), 98);
    edit_motion(990, 0);
    EXPECT_EQ(pending_points(), 99);
    edit_motion(1000, 0);
    EXPECT_EQ(pending_points(), 99);  // a drag adds none from 99 on
    release(LEFT_BUTTON, 1000, 0);

    shift_click(5, 5);
    EXPECT_EQ(pending_points(), 100);  // a click still takes the 100th
    // Counting from zero shows that the refused press below asks for no redraw.
    window_log.edit_screen_redraws = 0;
    press(LEFT_BUTTON, MODIFIER_SHIFT, 7, 7);
    EXPECT_EQ(pending_points(), 100);
    EXPECT_EQ(window_log.edit_screen_redraws, 0);
}

TEST_F(EditInput, ADragAddsAPointOnlyBeyondFivePixels) {
    press(LEFT_BUTTON, MODIFIER_CTRL, 100, 100);
    // Both motions are measured from the last point placed, (100, 100), not from the previous
    // mouse position. They are 4 and then exactly 5 pixels away on each axis, and 5 is not enough.
    edit_motion(104, 104);
    edit_motion(105, 95);
    EXPECT_EQ(pending_points(), 1);
    // Six pixels in x are enough by themselves; y has not changed at all.
    edit_motion(106, 100);
    EXPECT_EQ(pending_points(), 2);
    release(LEFT_BUTTON, 106, 100);
    edit_motion(200, 200);  // no button held for drawing any more
    EXPECT_EQ(pending_points(), 2);
    // A new control press continues the same polygon from the new point.
    press(LEFT_BUTTON, MODIFIER_CTRL, 300, 300);
    edit_motion(310, 300);
    // The press added (300, 300) as the third point and the motion (310, 300) as the fourth.
    EXPECT_EQ(pending_points(), 4);
    EXPECT_EQ(editor_state.pending_object->keyframes[0].points[2].x, 300);
}

TEST_F(EditInput, AFullSceneStartsNoDrawingAndRefreshesNothing) {
    for (int i = 0; i < MAX_OBJECTS; ++i) add_object({{0, 0}, {10, 0}, {0, 10}}, {1});
    // All the objects have a vertex at (0, 0), so the last one in the table is picked, and the
    // panel shows its number.
    click(LEFT_BUTTON, 0, 0, 0);
    ASSERT_EQ(panel_controls.object_id_text->label, "Object ID: 9");
    window_log.edit_screen_redraws = 0;
    press(LEFT_BUTTON, MODIFIER_SHIFT, 300, 300);
    press(LEFT_BUTTON, MODIFIER_CTRL, 300, 300);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    // The refused press still clears the selection, but the panel is not refreshed, so its label
    // goes on naming object 9.
    EXPECT_EQ(editor_state.selected_object, -1);
    // A refused Control press must not leave the drawing flag set, or later motions would be taken
    // as drawing.
    EXPECT_EQ(editor_state.drag_drawing, 0);
    EXPECT_EQ(panel_controls.object_id_text->label, "Object ID: 9");
    EXPECT_EQ(window_log.edit_screen_redraws, 0);
}

TEST_F(EditInput, APendingPolygonMeetingAFullTableIsNotAdded) {
    shift_click(100, 100);
    shift_click(200, 100);
    shift_click(150, 200);
    // A load filled the table while the polygon was pending.
    for (int i = 0; i < MAX_OBJECTS; ++i) add_object({{0, 0}, {10, 0}, {0, 10}}, {1});
    // Three points would make a valid object, so the full table is the one thing that keeps it
    // out. The polygon is given up all the same and does not stay pending.
    click(LEFT_BUTTON, 0, 500, 500);
    EXPECT_EQ(the_scene.object_count, MAX_OBJECTS);
    EXPECT_EQ(editor_state.pending_object, nullptr);
}

TEST_F(EditInput, DraggingKeysTheObjectInFrameOrder) {
    const int object = add_object({{100, 100}, {200, 100}, {150, 200}}, {1, 10, 20});
    panel_controls.frame_spinner->set_int_val(5);
    // A right press on vertex 2 picks the whole object and anchors the drag at (150, 200). The
    // motion to (160, 190) then shifts all vertices by (+10, -10), taking vertex 0 from (100, 100)
    // to (110, 90).
    press(RIGHT_BUTTON, 0, 150, 200);
    edit_motion(160, 190);
    EXPECT_EQ(key_frames(object), (std::vector<int>{1, 5, 10, 20}));
    const Point2f* moved = the_scene.objects[object]->keyframes[1].points;
    EXPECT_FLOAT_EQ(moved[0].x, 110);
    EXPECT_FLOAT_EQ(moved[0].y, 90);
    // The new key at frame 5 went in at index 1, so the old key at frame 10 is now at index 2 and
    // must have kept its shape.
    const Point2f* unchanged = the_scene.objects[object]->keyframes[2].points;
    EXPECT_FLOAT_EQ(unchanged[0].x, 100);
    EXPECT_FLOAT_EQ(unchanged[0].y, 100);
}

TEST_F(EditInput, ADragAtAnUnkeyedFrameIsRefusedAtTenKeys) {
    const int object =
        add_object({{100, 100}, {200, 100}, {150, 200}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The object already has as many keys as it can hold, and frame 50 is not among them. The keys
    // share one shape, so vertex 0 is still shown at (100, 100) and can be picked.
    panel_controls.frame_spinner->set_int_val(50);
    press(LEFT_BUTTON, 0, 100, 100);
    ASSERT_EQ(editor_state.selected_object, object);
    window_log.edit_screen_redraws = 0;
    edit_motion(120, 120);
    EXPECT_EQ(the_scene.objects[object]->keyframe_count, MAX_KEYFRAMES);
    EXPECT_EQ(window_log.edit_screen_redraws, 0);
    // At a keyed frame the drag goes ahead.
    panel_controls.frame_spinner->set_int_val(10);
    // The selection outlives the change of frame. Frame 10 has a key at index 9, so the drag
    // changes that key and needs no new one.
    edit_motion(120, 120);
    EXPECT_FLOAT_EQ(the_scene.objects[object]->keyframes[9].points[0].x, 120);
}

TEST_F(EditInput, MotionWithDrawingFlagButNoPendingPolygonAddsNothing) {
    const int object = add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    press(LEFT_BUTTON, MODIFIER_CTRL, 10, 10);
    press(RIGHT_BUTTON, 0, 100, 100);  // ends the drawing (1 point: freed) and picks
    ASSERT_EQ(editor_state.drag_drawing, 1);
    // No release came between the two presses, so the drawing flag is still set while there is no
    // polygon to add to. The motion from the anchor (100, 100) moves the object by (20, 30), and
    // vertex 1 goes from x 200 to 220.
    edit_motion(120, 130);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    EXPECT_EQ(the_scene.object_count, 1);
    // The motion drags what the other press picked.
    EXPECT_FLOAT_EQ(the_scene.objects[object]->keyframes[0].points[1].x, 220);
}

TEST_F(EditInput, ASelectionNamingNoObjectIsNone) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    editor_state.selected_object = 3;  // as a load of a smaller scene can leave it
    editor_state.selected_vertex = 0;
    edit_motion(50, 50);
    // The scene has one object, so index 3 must be checked against the object count before the
    // table is read. Without that check a key would act on a slot that holds no object.
    for (unsigned char key : {'+', '-', 'a', 'd', 's', 'w'}) edit_key(key);
    EXPECT_EQ(the_scene.objects[0]->vertex_count, 3);
    EXPECT_FLOAT_EQ(the_scene.objects[0]->keyframes[0].points[0].x, 100);
    edit_key(8);
    EXPECT_EQ(the_scene.object_count, 1);
}

TEST_F(EditInput, KeysActOnTheSelectionAndTheObjectInfoFollows) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    click(RIGHT_BUTTON, 0, 200, 100);
    edit_key('+');
    EXPECT_EQ(the_scene.objects[0]->vertex_count, 4);
    edit_key('-');
    // The first "-" takes the polygon from four vertices back to three; this second one is
    // refused.
    edit_key('-');
    EXPECT_EQ(the_scene.objects[0]->vertex_count, 3);  // never below three
    edit_key('w');
    EXPECT_GT(the_scene.objects[0]->keyframes[0].points[1].x, 200);
    edit_key('s');
    // "s" undoes "w" only up to float rounding, hence a tolerance instead of an exact comparison.
    EXPECT_NEAR(the_scene.objects[0]->keyframes[0].points[1].x, 200, 1e-3);
    edit_key('A');  // upper case is not a command
    edit_key(127);
    EXPECT_EQ(the_scene.object_count, 0);
    EXPECT_EQ(editor_state.selected_object, -1);
    EXPECT_EQ(panel_controls.object_id_text->label, "Object ID:");  // the deleted object is no longer shown
}

TEST_F(EditInput, CommaAndPeriodStepTheFrameWithinItsRange) {
    edit_key(',');
    EXPECT_EQ(editor_state.current_frame, 1);
    // From frame 1, 99 steps reach 100 and the other 21 do nothing. The single step back to 99
    // below shows that the surplus was not stored up.
    for (int i = 0; i < 120; ++i) edit_key('.');
    EXPECT_EQ(editor_state.current_frame, 100);
    EXPECT_EQ(panel_controls.frame_spinner->int_value, 100);
    edit_key(',');
    EXPECT_EQ(editor_state.current_frame, 99);
}

// Deleting the selected last vertex leaves the selection one past the polygon; "+"
// then inserts after the new last vertex: a copy of it in every key, and nothing past
// the polygon is written. At 99 vertices the copy makes the hundredth; one more index
// would be past the array.
TEST_F(EditInput, PlusAfterDeletingTheSelectedLastVertexCopiesTheNewLastOne) {
    // Four is the smallest count from which "-" may still delete a vertex, as three must remain;
    // MAX_VERTICES is the largest a record holds.
    for (int vertices : {4, MAX_VERTICES}) {
        SCOPED_TRACE(vertices);
        clear_scene();
        SceneObject* record = new_scene_object();
        record->vertex_count = vertices;
        record->red = 10;
        record->green = 20;
        record->blue = 30;
        // Two keys with different points show that each key copies its own vertex and not one
        // taken from the other key.
        for (int frame : {1, 5}) {
            Keyframe& key = record->keyframes[record->keyframe_count++];
            key.frame = frame;
            // Every vertex more than PICK_RADIUS from the others; the keys differ.
            for (int j = 0; j < vertices; ++j)
                key.points[j] = {20.0f + 5.0f * j + frame, j % 2 == 0 ? 300.0f : 100.0f + frame};
        }
        the_scene.objects[the_scene.object_count++] = record;
        const int last = vertices - 1;
        // The current frame is 1, so the first key is what the screen shows. With four vertices,
        // vertex 3 is at (20 + 15 + 1, 100 + 1) = (36, 101); the coordinates are whole numbers, so
        // the casts below lose nothing.
        const Point2f shown = record->keyframes[0].points[last];
        click(LEFT_BUTTON, 0, static_cast<int>(shown.x), static_cast<int>(shown.y));
        ASSERT_EQ(editor_state.selected_object, 0);
        ASSERT_EQ(editor_state.selected_vertex, last);

        edit_key('-');
        ASSERT_EQ(record->vertex_count, last);
        ASSERT_EQ(editor_state.selected_vertex, record->vertex_count);  // one past the polygon

        // The copy is taken after the deletion, so it includes whatever the unused slots hold at
        // that moment. With the new vertex and the count filled in, it is the exact record that
        // "+" should produce.
        SceneObject expected = *record;
        for (int k = 0; k < expected.keyframe_count; ++k)
            expected.keyframes[k].points[last] = expected.keyframes[k].points[last - 1];
        expected.vertex_count = vertices;
        edit_key('+');
        EXPECT_EQ(record->vertex_count, vertices);
        for (int k = 0; k < record->keyframe_count; ++k) {
            EXPECT_EQ(record->keyframes[k].points[last].x, record->keyframes[k].points[last - 1].x) << "key " << k;
            EXPECT_EQ(record->keyframes[k].points[last].y, record->keyframes[k].points[last - 1].y) << "key " << k;
        }
        // Comparing the whole record also catches a write to an unused slot or another field,
        // which the checks on single points above would miss.
        EXPECT_EQ(std::memcmp(record, &expected, sizeof expected), 0) << "the record holds only the new vertex";
    }
}

}  // namespace
