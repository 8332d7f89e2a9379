// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing order: the selected object moves forward, back, to the front or to
// the back of the table (later objects are painted over earlier ones), the others
// keep their order, the selection and Object Info follow it, and each move is one
// undo step. And colour: the selected object's, or the next drawing's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/current_scene.h"
#include "editor/edit_input.h"
#include "editor/editor_session.h"
#include "editor_fixture.h"

namespace {

class DrawingOrder : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Four objects told apart by their first vertex's x: 0, 10, 20, 30.
        for (int i = 0; i < 4; ++i) add_object({{10.0f * i, 0}, {10.0f * i + 5, 0}, {10.0f * i, 5}}, {1});
    }
    static std::vector<int> order() {
        std::vector<int> xs;
        for (int i = 0; i < the_scene.object_count; ++i)
            xs.push_back(static_cast<int>(the_scene.objects[i]->keyframes[0].points[0].x) / 10);
        return xs;
    }
    static std::vector<int> colour_of_pending() {
        const SceneObject& record = *editor_state.pending_object;
        return {record.red, record.green, record.blue};
    }
    static void press(const char* button) {
        for (const auto& control : control_panel->controls)
            if (control->label == button) return control->click();
        FAIL() << "no button " << button;
    }
};

TEST_F(DrawingOrder, TheSelectedObjectMovesAndTheSelectionFollows) {
    struct Case {
        int selected;
        const char* button;
        std::vector<int> order;
        int now_selected;
    };
    const std::vector<Case> cases = {
        {1, "Forward", {0, 2, 1, 3}, 2},
        {1, "Back", {1, 0, 2, 3}, 0},
        {1, "To Front", {0, 2, 3, 1}, 3},
        {2, "To Back", {2, 0, 1, 3}, 0},
        {0, "To Front", {1, 2, 3, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.selected));
        editor_state.selected_object = c.selected;
        editor_state.selected_vertex = -1;
        const std::size_t steps = undo_steps();
        press(c.button);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(editor_state.selected_object, c.now_selected);
        EXPECT_EQ(panel_controls.object_id_text->label, "Object ID: " + std::to_string(c.now_selected));
        EXPECT_EQ(undo_steps(), steps + 1);
        edit_key(CONTROL_Z);
        EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(editor_state.selected_object, c.selected);
    }
}

TEST_F(DrawingOrder, AMoveThatChangesNothingIsSaidAndIsNoStep) {
    editor_state.selected_object = 3;
    press("Forward");
    EXPECT_EQ(status_message(), "Object 3 is already in front");
    editor_state.selected_object = 0;
    press("To Back");
    EXPECT_EQ(status_message(), "Object 0 is already at the back");
    editor_state.selected_object = -1;
    press("To Front");
    EXPECT_EQ(status_message(), "Select an object first");
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(DrawingOrder, ColourFieldsColourTheSelectedObjectInOneStepAndShowItsColour) {
    editor_state.selected_object = 2;
    refresh_panel();
    EXPECT_EQ(panel_controls.red_field->int_value, 200);  // the fixture's colour
    panel_controls.red_field->commit_number("10");
    panel_controls.green_field->commit_number("20");
    panel_controls.blue_field->commit_number("300");  // held to 255
    const SceneObject& record = *the_scene.objects[2];
    EXPECT_EQ(record.red, 10);
    EXPECT_EQ(record.green, 20);
    EXPECT_EQ(record.blue, 255);
    EXPECT_EQ(status_message(), "Coloured object 2 (10, 20, 255)");
    EXPECT_EQ(undo_steps(), 1u);  // one object's colour typed field by field: one step
    editor_state.selected_object = 1;
    refresh_panel();  // the fields show the newly selected object's colour
    EXPECT_EQ(panel_controls.blue_field->int_value, the_scene.objects[1]->blue);
    edit_key(CONTROL_Z);
    EXPECT_EQ(the_scene.objects[2]->red, 200);
    EXPECT_EQ(the_scene.objects[2]->blue, 17);
}

TEST_F(DrawingOrder, WithNothingSelectedTheColourIsTheNextDrawingsOnly) {
    editor_state.selected_object = -1;
    panel_controls.red_field->commit_number("1");
    panel_controls.green_field->commit_number("2");
    panel_controls.blue_field->commit_number("3");
    EXPECT_EQ(status_message(), "The next object drawn will be (1, 2, 3)");
    EXPECT_EQ(undo_steps(), 0u);
    auto draw = [](int x) {
        for (auto [dx, dy] : {std::pair{0, 0}, {40, 0}, {0, 40}}) {
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x + dx, 200 + dy);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x + dx, 200 + dy);
        }
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 550, 380);
        edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 550, 380);
    };
    draw(100);
    ASSERT_EQ(the_scene.object_count, 5);
    const SceneObject& chosen = *the_scene.objects[4];
    EXPECT_EQ(std::vector<int>({chosen.red, chosen.green, chosen.blue}), std::vector<int>({1, 2, 3}));
    draw(300);  // the next one takes the cycle's colour again
    ASSERT_EQ(the_scene.object_count, 6);
    const SceneObject& cycled = *the_scene.objects[5];
    EXPECT_NE(std::vector<int>({cycled.red, cycled.green, cycled.blue}), std::vector<int>({1, 2, 3}));
}

std::vector<int> fields() {
    return {panel_controls.red_field->int_value, panel_controls.green_field->int_value,
            panel_controls.blue_field->int_value};
}

std::vector<int> colour_of(int object) {
    const SceneObject& record = *the_scene.objects[object];
    return {record.red, record.green, record.blue};
}

void shift_click(int x, int y) {
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x, y);
    edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x, y);
}

void plain_click(int x, int y) {
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, x, y);
    edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, x, y);
}

void type_colour(const char* red, const char* green, const char* blue) {
    panel_controls.red_field->commit_number(red);
    panel_controls.green_field->commit_number(green);
    panel_controls.blue_field->commit_number(blue);
}

// A colour typed while a polygon is drawn is that polygon's: it is the next object
// drawn. A drawing cancelled keeps the choice for the one after.
TEST_F(DrawingOrder, AColourTypedWhileDrawingGoesToThePolygonBeingDrawn) {
    shift_click(100, 200);
    shift_click(140, 200);
    type_colour("0", "0", "255");
    EXPECT_EQ(status_message(), "The next object drawn will be (0, 0, 255)");
    EXPECT_EQ(colour_of_pending(), (std::vector<int>{0, 0, 255}));  // drawn so at once
    shift_click(100, 240);
    EXPECT_EQ(fields(), (std::vector<int>{0, 0, 255}));
    plain_click(550, 380);
    ASSERT_EQ(the_scene.object_count, 5);
    EXPECT_EQ(colour_of(4), (std::vector<int>{0, 0, 255}));

    shift_click(300, 200);  // the next one takes the cycle's colour again
    EXPECT_NE(colour_of_pending(), (std::vector<int>{0, 0, 255}));
    type_colour("9", "8", "7");
    edit_key(ESCAPE);
    for (auto [x, y] : {std::pair{300, 200}, {340, 200}, {300, 240}}) shift_click(x, y);
    plain_click(550, 380);
    ASSERT_EQ(the_scene.object_count, 6);
    EXPECT_EQ(colour_of(5), (std::vector<int>{9, 8, 7}));
    EXPECT_EQ(undo_steps(), 2u);  // the two drawings; choosing a colour is no step
}

// With nothing selected the Colour fields show the colour the next drawing gets,
// whether it comes from the cycle or was chosen; a deselect shows it again.
TEST_F(DrawingOrder, WithNothingSelectedTheFieldsShowTheNextDrawingsColour) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("drawing " + std::to_string(round));
        const std::vector<int> shown = fields();
        for (auto [x, y] : {std::pair{100 + 30 * round, 200}, {120 + 30 * round, 200}, {100 + 30 * round, 230}})
            shift_click(x, y);
        EXPECT_EQ(fields(), shown);  // the polygon being drawn is the next object
        plain_click(550, 380);
        EXPECT_EQ(colour_of(the_scene.object_count - 1), shown);
        plain_click(0, 0);  // selects object 0, the fixture's colour
        EXPECT_EQ(fields(), colour_of(0));
        plain_click(550, 380);  // deselects
        EXPECT_NE(fields(), colour_of(0));
    }
    type_colour("1", "2", "3");
    plain_click(0, 0);
    plain_click(550, 380);
    EXPECT_EQ(fields(), (std::vector<int>{1, 2, 3}));
}

}  // namespace
