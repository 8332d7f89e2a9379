// The drawing order: the selected object moves forward, back, to the front or to
// the back of the table (later objects are painted over earlier ones), the others
// keep their order, the selection and Object Info follow it, and each move is one
// undo step.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
