// SPDX-License-Identifier: GPL-3.0-or-later
// reset_editor: whatever a session did, the editor is back as a new process starts it.
#include "app/editor_reset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/panel_controls.h"
#include "editor/current_scene.h"
#include "editor/edit_input.h"
#include "editor/edit_view.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/timeline.h"
#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;

class EditorReset : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        state = fs::temp_directory_path() / ("tweenly-reset-" + std::to_string(getpid()));
        fs::remove_all(state);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    void TearDown() override {
        EditorTest::TearDown();
        fs::remove_all(state);
    }
    // Three shift-clicks from (x, 100), and a plain click on empty ground ends the drawing.
    static void draw_triangle(int x) {
        for (auto [dx, y] : {std::pair{0, 100}, {40, 100}, {20, 140}}) {
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x + dx, y);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x + dx, y);
        }
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 550, 380);
        edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 550, 380);
    }
    fs::path state;
};

TEST_F(EditorReset, ASessionThatChangedEveryRecordEndsAsANewProcessStarts) {
    // A drawing given up: the colour cycle moves on all the same.
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, 50, 50);
    edit_key(ESCAPE);
    draw_triangle(100);  // object 0
    draw_triangle(300);  // object 1
    // Object 0 picked with the right button (anchoring a drag), then its vertex 1.
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 100, 100);
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 140, 100);
    edit_motion(141, 100);
    edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 141, 100);
    edit_key(CONTROL_Z);  // the drag of vertex 1 waits to be redone
    // A drawing under way, a colour chosen for the next object drawn, and the redo
    // brings back the drag with vertex 1 of object 0 selected.
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_CTRL, 400, 300);
    set_selected_or_next_color(1, 2, 3);
    edit_key(CONTROL_Z, MODIFIER_SHIFT);
    edit_motion(402, 300);  // too near the last point to draw: drags the vertex
    edit_key(CONTROL_C);    // object 0 on the clipboard
    undo_change();
    pick_object_key(1);
    panel_controls.frame_spinner->set_int_val(7);
    edit_key('o');
    edit_viewport = fit_edit_viewport(1200, 500);
    ASSERT_TRUE(write_recovery_now());

    // Every record is away from its start.
    ASSERT_EQ(the_scene.object_count, 2);
    ASSERT_NE(editor_state.pending_object, nullptr);
    ASSERT_EQ(editor_state.drag_drawing, 1);
    ASSERT_EQ(editor_state.last_drawn_x, 400);
    ASSERT_EQ(editor_state.drag_anchor_x, 100);
    ASSERT_TRUE(editor_state.drag_recorded);
    ASSERT_EQ(editor_state.selected_object, 0);
    ASSERT_EQ(editor_state.selected_vertex, 1);
    ASSERT_EQ(picked_key_frame(), 1);
    ASSERT_TRUE(editor_state.next_color_chosen);
    ASSERT_EQ(the_editor.clipboard.objects.size(), 1u);
    ASSERT_EQ(editor_state.current_frame, 7);
    ASSERT_EQ(onion_skin, 1);
    ASSERT_EQ(edit_viewport.left, 225);
    ASSERT_EQ(undo_steps(), 3u);
    ASSERT_EQ(redo_steps(), 1u);
    ASSERT_EQ(status_message(), "Undid: Moved vertex 1 of object 0 at frame 1");
    ASSERT_TRUE(has_unsaved_changes());
    ASSERT_FALSE(recovery_copies().own_copy_name().empty());

    reset_editor();

    EXPECT_EQ(the_scene.object_count, 0);
    for (const SceneObject* record : the_scene.objects) EXPECT_EQ(record, nullptr);
    const EditorState& editor = editor_state;
    EXPECT_EQ(editor.selected_object, -1);
    EXPECT_EQ(editor.selected_vertex, -1);
    EXPECT_EQ(editor.current_frame, 0);  // 1 once a panel is built
    EXPECT_EQ(editor.pending_object, nullptr);
    EXPECT_EQ(editor.drag_drawing, 0);
    EXPECT_EQ(editor.last_drawn_x, 0);
    EXPECT_EQ(editor.last_drawn_y, 0);
    EXPECT_EQ(editor.drag_anchor_x, 0);
    EXPECT_EQ(editor.drag_anchor_y, 0);
    EXPECT_FALSE(editor.drag_recorded);
    EXPECT_EQ(editor.selected_key_object, -1);
    EXPECT_EQ(editor.selected_key_frame, 0);
    EXPECT_FALSE(editor.next_color_chosen);
    EXPECT_EQ(the_editor.clipboard.holds, Clipboard::Holds::nothing);
    EXPECT_TRUE(the_editor.clipboard.objects.empty());
    EXPECT_EQ(editor.next_red + editor.next_green + editor.next_blue, 0);
    EXPECT_EQ(onion_skin, 0);
    EXPECT_EQ(edit_viewport.scale, 1.0);
    EXPECT_EQ(edit_viewport.left, 0);
    EXPECT_EQ(edit_viewport.top, 0);
    EXPECT_EQ(edit_viewport.width, 600);
    EXPECT_EQ(edit_viewport.height, 400);
    EXPECT_EQ(undo_steps(), 0u);
    EXPECT_EQ(redo_steps(), 0u);
    EXPECT_EQ(status_message(), "");
    EXPECT_FALSE(has_unsaved_changes());
    EXPECT_EQ(recovery_copies().own_copy_name(), "");  // no copy claimed yet

    // The next drawing is the first of the colour cycle: green.
    draw_triangle(100);
    ASSERT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(the_scene.objects[0]->green, 255);
    EXPECT_EQ(undo_steps(), 1u);
    EXPECT_EQ(status_message(), "Drew object 0 (3 points)");
}

// The colour cycle's other two components come from rand(), which is never seeded:
// after a reset they are the numbers a new process draws, as at a fresh start.
TEST_F(EditorReset, TheColourCycleStartsAgainWithTheRandomNumbersOfANewProcess) {
    std::srand(1);  // the state rand() starts in
    SceneObject fresh[2] = {};
    int cycle = 0;
    for (SceneObject& record : fresh) assign_object_color(record, cycle);

    draw_triangle(100);
    draw_triangle(300);
    reset_editor();
    draw_triangle(100);
    draw_triangle(300);
    ASSERT_EQ(the_scene.object_count, 2);
    for (int object = 0; object < 2; ++object) {
        const SceneObject& drawn = *the_scene.objects[object];
        EXPECT_EQ(drawn.red, fresh[object].red) << "object " << object;
        EXPECT_EQ(drawn.green, fresh[object].green) << "object " << object;
        EXPECT_EQ(drawn.blue, fresh[object].blue) << "object " << object;
    }
}

// The panel's controls hold pointers to their live variables in the editor's
// record: the reset re-initialises the record where it is.
TEST_F(EditorReset, ThePanelsLiveVariablesStayTheEditorsAcrossAReset) {
    reset_editor_records();
    panel_controls.frame_spinner->set_int_val(5);
    panel_controls.onion_skin_checkbox->toggle();
    EXPECT_EQ(editor_state.current_frame, 5);
    EXPECT_EQ(onion_skin, 1);
}

}  // namespace
