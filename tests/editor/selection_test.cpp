// SPDX-License-Identifier: GPL-3.0-or-later
// Several objects at once: Alt+right adds and takes out, a right-drag from empty
// space selects what lies inside, and a drag, the keys, Colour and Drawing Order
// act on every selected object, each one undo step.
#include "editor/selection.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editor/edit_input.h"
#include "editor_fixture.h"

namespace {

class Selection : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        add_object({{100, 100}, {140, 100}, {120, 140}}, {1});  // 0
        add_object({{200, 100}, {240, 100}, {220, 140}}, {1});  // 1
        add_object({{300, 100}, {340, 100}, {320, 140}}, {1});  // 2
        add_object({{400, 100}, {440, 100}, {420, 300}}, {1});  // 3, taller than the others
    }

    static void press(int button, int modifiers, int x, int y) { edit_mouse(button, BUTTON_DOWN, modifiers, x, y); }
    static void release(int button, int x, int y) { edit_mouse(button, BUTTON_UP, 0, x, y); }
    static void click(int button, int modifiers, int x, int y) {
        press(button, modifiers, x, y);
        release(button, x, y);
    }
    static void alt_right_click(int x, int y) { click(RIGHT_BUTTON, MODIFIER_ALT, x, y); }
    // A right-drag from (x0, y0) through the middle to (x1, y1).
    static void right_drag(int modifiers, int x0, int y0, int x1, int y1) {
        press(RIGHT_BUTTON, modifiers, x0, y0);
        edit_motion((x0 + x1) / 2, (y0 + y1) / 2);
        edit_motion(x1, y1);
        release(RIGHT_BUTTON, x1, y1);
    }
    static Point2f point(int object, int key, int vertex) {
        return the_scene.objects[object]->keyframes[key].points[vertex];
    }
    static std::string info() {
        return panel_controls.object_id_text->label + " / " + panel_controls.vertices_text->label;
    }
};

TEST_F(Selection, AltRightAddsAnObjectOrTakesItOut) {
    click(RIGHT_BUTTON, 0, 100, 100);
    EXPECT_EQ(info(), "Object ID: 0 / Vertices: 3");
    alt_right_click(240, 100);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 1}));
    EXPECT_EQ(editor_state.selected_object, 1);  // the one added is the one shown
    EXPECT_EQ(status_message(), "Added object 1 to the selection (2 selected)");
    EXPECT_EQ(info(), "Objects: 2 selected / Vertices: 6 in all");
    alt_right_click(420, 300);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 1, 3}));
    alt_right_click(100, 100);
    EXPECT_EQ(selected_objects(), (std::vector<int>{1, 3}));
    EXPECT_EQ(status_message(), "Took object 0 out of the selection (2 selected)");
    alt_right_click(240, 100);
    // One left: selected as a right-button pick selects it.
    EXPECT_EQ(selected_objects(), std::vector<int>{3});
    EXPECT_EQ(editor_state.selected_set, 0u);
    EXPECT_EQ(info(), "Object ID: 3 / Vertices: 3");
    alt_right_click(420, 300);
    EXPECT_EQ(selected_objects(), std::vector<int>{});
    EXPECT_EQ(info(), "Object ID: / Vertices:");
    // Nothing of this is a change of the scene.
    EXPECT_EQ(undo_steps(), 0u);
}

// Alt+right ends a drawing as any other press does; the new object does not join
// the selection that the drawing's presses cleared.
TEST_F(Selection, AltRightAfterADrawingSelectsOnlyTheObjectClicked) {
    click(RIGHT_BUTTON, 0, 100, 100);
    for (const auto& [x, y] : {std::pair{50, 350}, {90, 350}, {70, 390}}) click(LEFT_BUTTON, MODIFIER_SHIFT, x, y);
    alt_right_click(240, 100);
    EXPECT_EQ(the_scene.object_count, 5);
    EXPECT_EQ(selected_objects(), std::vector<int>{1});
}

TEST_F(Selection, AltRightMovesNothingWhenDragged) {
    click(RIGHT_BUTTON, 0, 100, 100);
    press(RIGHT_BUTTON, MODIFIER_ALT, 200, 100);
    edit_motion(250, 150);
    release(RIGHT_BUTTON, 250, 150);
    EXPECT_EQ(point(0, 0, 0).x, 100.0f);
    EXPECT_EQ(point(1, 0, 0).x, 200.0f);
    EXPECT_EQ(the_scene.objects[1]->keyframe_count, 1);
}

TEST_F(Selection, ARightDragFromEmptySpaceSelectsTheObjectsWhollyInside) {
    right_drag(0, 90, 90, 350, 150);  // object 3 reaches below the rectangle
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(status_message(), "Selected objects 0, 1 and 2");
    EXPECT_EQ(info(), "Objects: 3 selected / Vertices: 9 in all");
    EXPECT_FALSE(editor_state.band_active);

    // The edges count as inside, and the corners may come in any order; one object
    // alone is selected as a right-button pick selects it.
    right_drag(0, 140, 140, 100, 100);
    EXPECT_EQ(selected_objects(), std::vector<int>{0});
    EXPECT_EQ(editor_state.selected_set, 0u);
    EXPECT_EQ(info(), "Object ID: 0 / Vertices: 3");

    // With Alt the rectangle's objects join the selection.
    right_drag(MODIFIER_ALT, 290, 90, 450, 310);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 2, 3}));

    // The plain right press on empty space still clears the selection; without a
    // drag it selects nothing.
    click(RIGHT_BUTTON, 0, 50, 350);
    EXPECT_EQ(selected_objects(), std::vector<int>{});
    right_drag(0, 50, 350, 60, 390);
    EXPECT_EQ(status_message(), "No object lies wholly inside the rectangle");
    EXPECT_EQ(selected_objects(), std::vector<int>{});
    EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(Selection, TheRectangleUsesTheShapesShownAtTheFrame) {
    the_scene.objects[0]->keyframes[0].frame = 1;
    SceneObject& moving = *the_scene.objects[0];
    moving.keyframes[1] = moving.keyframes[0];
    moving.keyframes[1].frame = 21;
    for (int v = 0; v < 3; ++v) moving.keyframes[1].points[v].y += 200;  // 100 pixels lower at frame 11
    moving.keyframe_count = 2;
    panel_controls.frame_spinner->set_int_val(11);
    right_drag(0, 90, 190, 150, 250);
    EXPECT_EQ(selected_objects(), std::vector<int>{0});
}

TEST_F(Selection, DraggingOneOfSeveralMovesThemAllAndKeysEachAtTheFrame) {
    panel_controls.frame_spinner->set_int_val(10);
    the_scene.objects[2]->keyframes[1] = the_scene.objects[2]->keyframes[0];  // object 2 keyed at 10 already
    the_scene.objects[2]->keyframes[1].frame = 10;
    the_scene.objects[2]->keyframe_count = 2;
    right_drag(0, 90, 90, 350, 150);
    ASSERT_EQ(selection_count(), 3);

    press(RIGHT_BUTTON, 0, 200, 100);  // a vertex of object 1
    edit_motion(210, 105);
    edit_motion(215, 110);
    release(RIGHT_BUTTON, 215, 110);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(status_message(), "Moved objects 0, 1 and 2 at frame 10");
    EXPECT_EQ(undo_steps(), 1u);
    for (int object = 0; object < 3; ++object) {
        EXPECT_EQ(key_frames(object), (std::vector<int>{1, 10})) << object;
        EXPECT_EQ(point(object, 1, 2).x, 120.0f + 100 * object + 15) << object;
        EXPECT_EQ(point(object, 1, 2).y, 150.0f) << object;
        EXPECT_EQ(point(object, 0, 2).x, 120.0f + 100 * object) << object;  // frame 1 as it was
    }
    EXPECT_EQ(key_frames(3), std::vector<int>{1});
    EXPECT_TRUE(panel_controls.delete_keyframe_button->enabled);

    edit_key(CONTROL_Z, MODIFIER_CTRL);
    EXPECT_EQ(key_frames(0), std::vector<int>{1});
    EXPECT_EQ(point(2, 1, 2).x, 320.0f);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 1, 2}));  // undo brings the selection back

    // A right press on an object outside the selection picks it alone, as always; a
    // left press on one of the selected picks that vertex alone.
    click(RIGHT_BUTTON, 0, 420, 300);
    EXPECT_EQ(selected_objects(), std::vector<int>{3});
    right_drag(0, 90, 90, 350, 150);
    click(LEFT_BUTTON, 0, 240, 100);
    EXPECT_EQ(selected_objects(), std::vector<int>{1});
    EXPECT_EQ(editor_state.selected_vertex, 1);
}

TEST_F(Selection, AGroupDragIsRefusedWholeWhenOneObjectHasNoRoomForAKey) {
    SceneObject& full = *the_scene.objects[1];
    for (int frame = 20; full.keyframe_count < MAX_KEYFRAMES; frame += 5) insert_keyframe_at(full, frame);
    panel_controls.frame_spinner->set_int_val(10);
    select_objects({0, 1});
    press(RIGHT_BUTTON, 0, 100, 100);
    edit_motion(130, 130);
    release(RIGHT_BUTTON, 130, 130);
    EXPECT_EQ(status_message(), "Refused: an object holds at most 10 keys (object 1 has 10 and none at frame 10)");
    EXPECT_EQ(key_frames(0), std::vector<int>{1});
    EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(Selection, TheKeysActOnEverySelectedObjectOneStepEach) {
    select_objects({0, 2});
    edit_key('w');
    EXPECT_EQ(status_message(), "Enlarged objects 0 and 2 at frame 1");
    // About the two triangles' common centre, (220, 113.3): the gap between them doubles.
    EXPECT_NEAR(point(2, 0, 0).x - point(0, 0, 0).x, 400.0, 1e-3);
    EXPECT_EQ(point(1, 0, 0).x, 200.0f);
    edit_key('d');
    edit_key('d');
    EXPECT_EQ(undo_steps(), 2u);  // held "d": one step
    edit_key('s');
    EXPECT_EQ(status_message(), "Shrank objects 0 and 2 at frame 1");

    edit_key(8);
    EXPECT_EQ(the_scene.object_count, 2);
    EXPECT_EQ(status_message(), "Deleted objects 0 and 2");
    EXPECT_EQ(selected_objects(), std::vector<int>{});
    EXPECT_EQ(point(0, 0, 0).x, 200.0f);  // objects 1 and 3 are left
    EXPECT_EQ(point(1, 0, 0).x, 400.0f);
    edit_key(CONTROL_Z, MODIFIER_CTRL);
    EXPECT_EQ(the_scene.object_count, 4);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 2}));
}

TEST_F(Selection, WithOneObjectLeftTheKeysAreTheSingleObjectsAgain) {
    select_objects({0, 2});
    alt_right_click(100, 100);  // object 0 goes: object 2 alone
    edit_key('w');
    EXPECT_EQ(status_message(), "Enlarged object 2 at frame 1");
    EXPECT_EQ(point(0, 0, 0).x, 100.0f);
    edit_key(8);
    EXPECT_EQ(status_message(), "Deleted object 2");
}

TEST_F(Selection, ColourFieldsColourEverySelectedObjectInOneStep) {
    select_objects({1, 3});
    refresh_panel();  // as the press that selected them does: the fields show object 3's colour
    panel_controls.red_field->commit_number("10");
    panel_controls.green_field->commit_number("20");
    for (int object : {1, 3}) {
        EXPECT_EQ(the_scene.objects[object]->red, 10) << object;
        EXPECT_EQ(the_scene.objects[object]->green, 20) << object;
        EXPECT_EQ(the_scene.objects[object]->blue, 17) << object;
    }
    EXPECT_EQ(the_scene.objects[0]->red, 200);
    EXPECT_EQ(status_message(), "Coloured objects 1 and 3 (10, 20, 17)");
    EXPECT_EQ(undo_steps(), 1u);
    edit_key(CONTROL_Z, MODIFIER_CTRL);
    EXPECT_EQ(the_scene.objects[3]->red, 200);
    EXPECT_EQ(the_scene.objects[3]->green, 41);
}

TEST_F(Selection, TheDrawingOrderMovesTheSelectedObjectsTogether) {
    add_object({{10, 10}, {20, 10}, {15, 20}}, {1});  // 4
    SceneObject* records[5];
    for (int i = 0; i < 5; ++i) records[i] = the_scene.objects[i];
    struct Case {
        OrderMove move;
        unsigned set;
        std::vector<int> order;  // the records, by their first places
        unsigned moved;
    };
    const Case cases[] = {
        {OrderMove::forward, 0b01010, {0, 2, 1, 4, 3}, 0b10100},
        {OrderMove::back, 0b01010, {1, 0, 3, 2, 4}, 0b00101},
        {OrderMove::to_front, 0b01010, {0, 2, 4, 1, 3}, 0b11000},
        {OrderMove::to_back, 0b01010, {1, 3, 0, 2, 4}, 0b00011},
        {OrderMove::forward, 0b11001, {1, 0, 2, 3, 4}, 0b11010},  // the front two stay, object 0 steps on
        {OrderMove::back, 0b00011, {0, 1, 2, 3, 4}, 0b00011},
    };
    for (const Case& test : cases) {
        for (int i = 0; i < 5; ++i) the_scene.objects[i] = records[i];
        EXPECT_EQ(move_set_in_drawing_order(the_scene, test.set, test.move), test.moved) << test.set;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(the_scene.objects[i], records[test.order[i]]) << test.set << " " << i;
    }
    for (int i = 0; i < 5; ++i) the_scene.objects[i] = records[i];

    // Through the panel's buttons: the selection follows, one step each.
    select_objects({1, 3});
    move_selection_in_order(OrderMove::to_front);
    EXPECT_EQ(selected_objects(), (std::vector<int>{3, 4}));
    EXPECT_EQ(the_scene.objects[editor_state.selected_object], records[3]);
    EXPECT_EQ(status_message(), "Moved objects 1 and 3 forward to places 3 and 4 of the drawing order");
    move_selection_in_order(OrderMove::forward);
    EXPECT_EQ(status_message(), "The selected objects are already in front");
    EXPECT_EQ(undo_steps(), 1u);
    edit_key(CONTROL_Z, MODIFIER_CTRL);  // the undo makes the records afresh: known by their first points
    for (int i = 0; i < 4; ++i) EXPECT_EQ(point(i, 0, 0).x, 100.0f * (i + 1)) << i;
    EXPECT_EQ(point(4, 0, 0).x, 10.0f);
    EXPECT_EQ(selected_objects(), (std::vector<int>{1, 3}));
}

TEST(SelectionNames, ObjectsAreNamedAsAList) {
    EXPECT_EQ(objects_name({4}), "object 4");
    EXPECT_EQ(objects_name({1, 3}), "objects 1 and 3");
    EXPECT_EQ(objects_name({0, 2, 9}), "objects 0, 2 and 9");
}

}  // namespace
