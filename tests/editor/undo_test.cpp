// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo: the history's own rules, and every kind of change made through
// the editor taken back and done again, with the frame, selection, panel and the
// unsaved-changes mark following.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/edit_input.h"
#include "editor/editor_session.h"
#include "editor/selection.h"
#include "editor/undo_history.h"
#include "editor_fixture.h"
#include "files/scene_file.h"

namespace {

Control* find_control(const std::string& label) {
    for (const auto& control : control_panel->controls)
        if (control->label == label) return control.get();
    return nullptr;
}

SceneState state_with_objects(int count) {
    Scene scene{};
    for (int i = 0; i < count; ++i) {
        SceneObject* record = new_scene_object();
        record->vertex_count = 3;
        record->keyframe_count = 1;
        record->keyframes[0].frame = 1;
        record->keyframes[0].points[0] = {float(i), 0};
        scene.objects[scene.object_count++] = record;
    }
    SceneState state = capture_scene_state(scene, EditorView{}, count);
    clear_scene(scene);
    return state;
}

TEST(UndoHistory, UndoAndRedoTradeTheCurrentStateAndANewChangeEmptiesRedo) {
    UndoHistory history;
    history.record(state_with_objects(0), "first");
    history.record(state_with_objects(1), "second");
    SceneState current = state_with_objects(2);
    std::string what;
    ASSERT_TRUE(history.undo(current, what));
    EXPECT_EQ(what, "second");
    EXPECT_EQ(current.objects.size(), 1u);
    ASSERT_TRUE(history.undo(current, what));
    EXPECT_EQ(current.objects.size(), 0u);
    EXPECT_FALSE(history.undo(current, what));
    EXPECT_EQ(current.objects.size(), 0u);  // untouched by a refused undo
    ASSERT_TRUE(history.redo(current, what));
    EXPECT_EQ(what, "first");
    EXPECT_EQ(current.objects.size(), 1u);
    EXPECT_EQ(history.redo_steps(), 1u);
    history.record(state_with_objects(1), "third");
    EXPECT_EQ(history.redo_steps(), 0u);
    EXPECT_FALSE(history.redo(current, what));
}

// The largest scene (10 objects x 10 keys x 100 points) kept far more often than
// the history holds: the oldest steps go, the newest 128 stay, memory is bounded.
TEST(UndoHistory, KeepsTheNewestStepsOfTheLargestScenesInBoundedMemory) {
    Scene scene{};
    for (int i = 0; i < MAX_OBJECTS; ++i) {
        SceneObject* record = new_scene_object();
        record->vertex_count = MAX_VERTICES;
        record->keyframe_count = MAX_KEYFRAMES;
        for (int k = 0; k < MAX_KEYFRAMES; ++k) record->keyframes[k].frame = 1 + k;
        scene.objects[scene.object_count++] = record;
    }
    UndoHistory history;
    for (int step = 0; step < 300; ++step) {
        scene.objects[0]->keyframes[0].points[0].x = float(step);
        history.record(capture_scene_state(scene, EditorView{}, step), "step " + std::to_string(step));
    }
    EXPECT_EQ(history.undo_steps(), UndoHistory::DEFAULT_CAPACITY);
    EXPECT_GE(UndoHistory::DEFAULT_CAPACITY, 100u);
    EXPECT_LT(history.bytes(), 12u * 1024 * 1024);
    SceneState current = capture_scene_state(scene, EditorView{}, 300);
    std::string what;
    for (std::size_t i = 0; i < UndoHistory::DEFAULT_CAPACITY; ++i) ASSERT_TRUE(history.undo(current, what));
    EXPECT_EQ(what, "step 172");  // 300 - 128: the oldest step still kept
    EXPECT_EQ(current.objects[0].points[0].x, 172.0f);
    restore_scene_state(current, scene);
    EXPECT_EQ(scene.object_count, MAX_OBJECTS);
    EXPECT_EQ(scene.objects[9]->keyframe_count, MAX_KEYFRAMES);
    clear_scene(scene);
}

class Undo : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        directory = std::filesystem::temp_directory_path() / ("tweenly-undo-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        old_directory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        setenv("XDG_STATE_HOME", (directory / "state").c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::current_path(old_directory);
        std::filesystem::remove_all(directory);
        EditorTest::TearDown();
    }
    static void click(int button, int modifiers, int x, int y) {
        edit_mouse(button, BUTTON_DOWN, modifiers, x, y);
        edit_mouse(button, BUTTON_UP, modifiers, x, y);
    }
    // Object Info shows the selection, Delete Keyframe the current frame's keys.
    static void expect_panel_follows() {
        const int object = editor_state.selected_object;
        EXPECT_EQ(panel_controls.object_id_text->label,
                  is_scene_object(object) ? "Object ID: " + std::to_string(object) : "Object ID:");
        EXPECT_EQ(panel_controls.delete_keyframe_button->enabled,
                  editor_state.current_frame != 1 && frame_has_keyframe(editor_state.current_frame));
    }
    std::filesystem::path directory;
    std::filesystem::path old_directory;
};

// Every kind of change, one after another; then all undone back to the empty
// scene and all redone, each step restoring exactly the scene, frame and
// selection it was made at.
TEST_F(Undo, EveryKindOfChangeIsOneStepBackAndForth) {
    {
        Scene other{};
        SceneObject* record = new_scene_object();
        record->vertex_count = 4;
        record->keyframe_count = 1;
        record->keyframes[0].frame = 1;
        record->keyframes[0].points[0] = {10, 10};
        record->keyframes[0].points[1] = {60, 10};
        record->keyframes[0].points[2] = {60, 60};
        record->keyframes[0].points[3] = {10, 60};
        other.objects[other.object_count++] = record;
        ASSERT_TRUE(save_scene(other, "square.obs").ok);
        clear_scene(other);
    }
    struct Step {
        const char* name;
        void (*act)();
    };
    static auto press_key = [](unsigned char key) { edit_key(key); };
    const std::vector<Step> steps = {
        {"draw", [] {
             for (auto [x, y] : {std::pair{100, 100}, {300, 120}, {200, 300}}) click(LEFT_BUTTON, MODIFIER_SHIFT, x, y);
             click(LEFT_BUTTON, 0, 500, 380);  // commits
         }},
        {"drag a vertex at frame 10", [] {
             for (int i = 0; i < 9; ++i) press_key('.');
             edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 300, 120);
             edit_motion(310, 125);
             edit_motion(320, 130);  // the same drag: still one step
             edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 320, 130);
         }},
        {"drag the object", [] {
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
             edit_motion(110, 100);
             edit_motion(120, 105);
             edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 120, 105);
         }},
        {"rotate", [] { press_key('d'); }},
        {"scale", [] { press_key('w'); }},
        {"insert a vertex", [] { press_key('+'); }},
        {"delete a vertex", [] { press_key('-'); }},
        {"delete the keys at frame 10", [] { delete_keyframes_at_frame(0); }},
        {"delete the object", [] { click(LEFT_BUTTON, 0, 100, 100); press_key(127); }},
        {"load", [] { find_control("Filename")->edit_text("square"); find_control("Load Object Data")->click(); }},
    };
    struct Seen {
        std::string scene;
        int frame, object, vertex;
        std::string status;
    };
    auto seen = [] {
        return Seen{scene_file_text(the_scene), editor_state.current_frame, editor_state.selected_object,
                    editor_state.selected_vertex, status_message()};
    };
    std::vector<Seen> before;
    for (const Step& step : steps) {
        const std::string text = scene_file_text(the_scene);
        step.act();
        SCOPED_TRACE(step.name);
        ASSERT_NE(scene_file_text(the_scene), text);  // each step changed the scene
        before.push_back(seen());
    }
    ASSERT_EQ(undo_steps(), steps.size());
    const Seen last = seen();
    // Undo goes back to the frame and selection the change was made at, and redo
    // goes to the same frame.
    std::vector<Seen> made_at(steps.size());
    for (std::size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(steps[i].name);
        edit_key(CONTROL_Z);
        made_at[i] = seen();
        EXPECT_EQ(status_message(), "Undid: " + before[i].status);
        const std::string expected = i == 0 ? scene_file_text(Scene{}) : before[i - 1].scene;
        EXPECT_EQ(scene_file_text(the_scene), expected);
        if (i == 1) {
            EXPECT_EQ(editor_state.current_frame, 10);  // the drag was made there
        }
        expect_panel_follows();
        EXPECT_TRUE(has_unsaved_changes());  // only the loaded scene matches a file
    }
    EXPECT_EQ(the_scene.object_count, 0);
    EXPECT_EQ(editor_state.current_frame, 1);  // where the drawing was made
    edit_key(CONTROL_Z);
    EXPECT_EQ(status_message(), "Nothing to undo");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        // Control+Y and Control+Shift+Z both redo.
        if (i % 2) edit_key(CONTROL_Y); else edit_key(CONTROL_Z, MODIFIER_CTRL | MODIFIER_SHIFT);
        EXPECT_EQ(scene_file_text(the_scene), before[i].scene);
        EXPECT_EQ(editor_state.current_frame, made_at[i].frame);
        EXPECT_EQ(panel_controls.frame_spinner->int_value, made_at[i].frame);
        EXPECT_EQ(status_message(), "Redid: " + before[i].status);
        expect_panel_follows();
    }
    EXPECT_EQ(seen().scene, last.scene);
    EXPECT_FALSE(has_unsaved_changes());  // back at the loaded file
    EXPECT_EQ(redo_steps(), 0u);
}

// Undo goes back through the changes at the frames they were made at, and redo
// forward through the same frames, whatever frame each state was taken at.
TEST_F(Undo, RedoLandsOnTheFrameEachChangeWasMadeAt) {
    for (auto [x, y] : {std::pair{100, 100}, {300, 120}, {200, 300}}) click(LEFT_BUTTON, MODIFIER_SHIFT, x, y);
    click(LEFT_BUTTON, 0, 550, 380);  // drew object 0 at frame 1
    for (int frame : {10, 15}) {
        panel_controls.frame_spinner->commit_number(std::to_string(frame));
        const int x = frame == 10 ? 300 : 200, y = frame == 10 ? 120 : 300;
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, x, y);
        edit_motion(x + 20, y + 5);
        edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, x + 20, y + 5);
    }
    for (int frame : {15, 10, 1}) {
        edit_key(CONTROL_Z);
        EXPECT_EQ(editor_state.current_frame, frame) << status_message();
    }
    struct Expected {
        int frame;
        const char* status;
    };
    for (const Expected& e : {Expected{1, "Redid: Drew object 0 (3 points)"}, Expected{10, nullptr},
                              Expected{15, nullptr}}) {
        edit_key(CONTROL_Y);
        EXPECT_EQ(editor_state.current_frame, e.frame) << status_message();
        EXPECT_EQ(panel_controls.frame_spinner->int_value, e.frame);
        if (e.status) {
            EXPECT_EQ(status_message(), e.status);
        }
    }
    for (int frame : {15, 10, 1}) {  // and back once more, as the first time
        edit_key(CONTROL_Z);
        EXPECT_EQ(editor_state.current_frame, frame) << status_message();
    }
}

// Control+Z during a drawing takes back its points and then the drawing, never a
// change of the scene made elsewhere; Escape drops the drawing at once.
TEST_F(Undo, ControlZWhileDrawingTakesBackPointsAndEscapeCancelsTheDrawing) {
    add_object({{400, 300}, {450, 300}, {420, 350}}, {1});
    panel_controls.frame_spinner->commit_number("35");
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 400, 300);
    edit_motion(410, 310);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 410, 310);  // moved object 0 at frame 35
    ASSERT_EQ(undo_steps(), 1u);
    panel_controls.frame_spinner->commit_number("1");
    click(LEFT_BUTTON, MODIFIER_SHIFT, 100, 100);
    click(LEFT_BUTTON, MODIFIER_SHIFT, 200, 100);

    edit_key(CONTROL_Z);
    ASSERT_NE(editor_state.pending_object, nullptr);
    EXPECT_EQ(editor_state.pending_object->vertex_count, 1);
    EXPECT_EQ(status_message(), "Took back the drawing's last point (1 point left)");
    edit_key(CONTROL_Z);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    EXPECT_EQ(status_message(), "Cancelled the drawing");
    EXPECT_EQ(editor_state.current_frame, 1);
    EXPECT_EQ(undo_steps(), 1u);  // the move at frame 35 is still there to undo
    click(LEFT_BUTTON, 0, 550, 380);  // a plain click now draws nothing
    EXPECT_EQ(the_scene.object_count, 1);

    click(LEFT_BUTTON, MODIFIER_SHIFT, 100, 100);
    click(LEFT_BUTTON, MODIFIER_SHIFT, 200, 100);
    click(LEFT_BUTTON, MODIFIER_SHIFT, 150, 200);
    edit_key(ESCAPE);
    EXPECT_EQ(editor_state.pending_object, nullptr);
    EXPECT_EQ(status_message(), "Cancelled the drawing");
    click(LEFT_BUTTON, 0, 550, 380);
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(undo_steps(), 1u);

    edit_key(CONTROL_Z);  // with no drawing, the scene's last change
    EXPECT_EQ(editor_state.current_frame, 35);
    EXPECT_EQ(status_message().rfind("Undid: ", 0), 0u) << status_message();
}

// The status line's "Frame N" follows the frame however it is changed.
TEST_F(Undo, TheStatusLineNamesTheFrameAfterEveryWayOfChangingIt) {
    edit_key('.');
    EXPECT_EQ(status_message(), "Frame 2");
    panel_controls.frame_spinner->commit_number("40");
    EXPECT_EQ(status_message(), "Frame 40");
    panel_controls.timeline_strip->pick_frame(16);
    EXPECT_EQ(status_message(), "Frame 16");
    panel_controls.frame_spinner->spin(-1);
    EXPECT_EQ(status_message(), "Frame 15");
}

// A run of one rotation or scale key on one object is one undo step, as typing is
// in a text editor; another key, object or change starts a new one.
TEST_F(Undo, ARunOfOneRotationOrScaleKeyIsOneStep) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    add_object({{300, 300}, {400, 300}, {350, 380}}, {1});
    const std::string start = scene_file_text(the_scene);
    click(RIGHT_BUTTON, 0, 100, 100);  // selects object 0 whole
    ASSERT_EQ(editor_state.selected_object, 0);
    for (int press = 0; press < 5; ++press) edit_key('d');
    EXPECT_EQ(undo_steps(), 1u);
    const std::string rotated = scene_file_text(the_scene);
    edit_key('a');  // the other direction: a step of its own
    edit_key('a');
    EXPECT_EQ(undo_steps(), 2u);
    edit_key('w');
    edit_key('w');
    EXPECT_EQ(undo_steps(), 3u);
    edit_key('.');  // another frame: a new run
    edit_key('w');
    EXPECT_EQ(undo_steps(), 4u);
    edit_key(',');
    click(RIGHT_BUTTON, 0, 300, 300);  // another object
    ASSERT_EQ(editor_state.selected_object, 1);
    edit_key('w');
    EXPECT_EQ(undo_steps(), 5u);
    edit_key(CONTROL_Z);
    edit_key('w');  // after an undo the run does not continue across it
    EXPECT_EQ(undo_steps(), 5u);
    EXPECT_EQ(redo_steps(), 0u);
    for (int step = 0; step < 4; ++step) edit_key(CONTROL_Z);
    EXPECT_EQ(scene_file_text(the_scene), rotated);  // the five "d" presses are left, one step
    edit_key(CONTROL_Z);
    EXPECT_EQ(scene_file_text(the_scene), start);
}

// Red, Green and Blue typed one after another are one step; undo and redo name the
// colours before and after the whole step, not a colour in between.
TEST_F(Undo, AColourStepNamesTheColoursBeforeAndAfterIt) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});  // coloured (200, 41, 17)
    click(RIGHT_BUTTON, 0, 100, 100);
    panel_controls.red_field->commit_number("10");
    panel_controls.green_field->commit_number("20");
    panel_controls.blue_field->commit_number("30");
    EXPECT_EQ(status_message(), "Coloured object 0 (10, 20, 30)");
    EXPECT_EQ(undo_steps(), 1u);
    edit_key(CONTROL_Z);
    EXPECT_EQ(status_message(), "Undid: Coloured object 0 from (200, 41, 17) to (10, 20, 30)");
    EXPECT_EQ(the_scene.objects[0]->green, 41);
    EXPECT_EQ(panel_controls.green_field->int_value, 41);
    edit_key(CONTROL_Y);
    EXPECT_EQ(status_message(), "Redid: Coloured object 0 from (200, 41, 17) to (10, 20, 30)");
    panel_controls.red_field->commit_number("99");  // after a redo: a step of its own
    edit_key(CONTROL_Z);
    EXPECT_EQ(status_message(), "Undid: Coloured object 0 from (10, 20, 30) to (99, 20, 30)");
}

// Undo selects what the change was made on; redo what the change left selected:
// the object moved or coloured, the object drawn, nothing for an object deleted;
// whatever the user selected in between.
TEST_F(Undo, UndoAndRedoSelectTheObjectOfTheirChange) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    add_object({{300, 300}, {400, 300}, {350, 380}}, {1});
    struct Case {
        const char* name;
        void (*act)();
        int undone_object, undone_vertex;  // vertex: only where an object is selected
        int redone_object, redone_vertex;
    };
    const Case cases[] = {
        {"the object dragged at frame 40", [] {
             panel_controls.frame_spinner->set_int_val(40);
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
             edit_motion(110, 100);
             edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 110, 100);
         }, 0, -1, 0, -1},
        {"a vertex dragged", [] {
             edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 150, 200);
             edit_motion(150, 210);
             edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 150, 210);
         }, 0, 2, 0, 2},
        {"a triangle drawn", [] {
             for (auto [x, y] : {std::pair{450, 50}, {550, 50}, {500, 120}}) click(LEFT_BUTTON, MODIFIER_SHIFT, x, y);
             click(LEFT_BUTTON, 0, 590, 390);
         }, -1, 0, 2, -1},
        {"the object deleted", [] { click(LEFT_BUTTON, 0, 100, 100); edit_key(127); }, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_controls.frame_spinner->set_int_val(1);
        c.act();
        const std::string change = status_message();
        const auto expect_selected = [](int object, int vertex) {
            EXPECT_EQ(editor_state.selected_object, object);
            if (object >= 0) {
                EXPECT_EQ(editor_state.selected_vertex, vertex);
            }
            expect_panel_follows();
        };
        click(LEFT_BUTTON, 0, 300, 300);  // object 1 selected in between
        edit_key(CONTROL_Z);
        EXPECT_EQ(status_message(), "Undid: " + change);
        expect_selected(c.undone_object, c.undone_vertex);
        click(LEFT_BUTTON, 0, 300, 300);
        edit_key(CONTROL_Y);
        EXPECT_EQ(status_message(), "Redid: " + change);
        expect_selected(c.redone_object, c.redone_vertex);
        // The keys act on it, not on object 1.
        const Point2f corner = the_scene.objects[1]->keyframes[0].points[0];
        edit_key('a');
        EXPECT_EQ(the_scene.objects[1]->keyframes[0].points[0].x, corner.x);
        EXPECT_EQ(the_scene.objects[1]->keyframes[0].points[0].y, corner.y);
    }
}

}  // namespace

// Control+Z or Control+Y pressed while the right button still drags: the rest of
// the drag moves nothing (not the object put back, nor whatever the undo left
// selected), so the history and the scene stay in step, and redo brings the move.
TEST_F(Undo, AnUndoOrRedoInTheMiddleOfADragEndsTheDrag) {
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    add_object({{300, 100}, {400, 100}, {350, 200}}, {1});
    struct Case {
        const char* name;
        bool both;  // the two objects selected and dragged together
    };
    for (const Case& c : {Case{"one object", false}, Case{"two objects", true}}) {
        SCOPED_TRACE(c.name);
        if (c.both) select_objects({0, 1});
        else click(RIGHT_BUTTON, 0, 100, 100);
        const std::string unmoved = scene_file_text(the_scene);
        edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
        edit_motion(110, 100);
        const std::string moved = scene_file_text(the_scene);
        const std::string change = status_message();
        ASSERT_NE(moved, unmoved);
        edit_key(CONTROL_Z);
        EXPECT_EQ(status_message(), "Undid: " + change);
        edit_motion(130, 100);
        edit_motion(150, 100);
        edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 150, 100);
        EXPECT_EQ(scene_file_text(the_scene), unmoved);
        edit_key(CONTROL_Y);
        EXPECT_EQ(status_message(), "Redid: " + change);
        EXPECT_EQ(scene_file_text(the_scene), moved);
        // A redo in the middle of the next drag ends it too.
        edit_key(CONTROL_Z);
        edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 300, 300);  // empty space: a rectangle starts
        edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 300, 300);
        if (c.both) select_objects({0, 1});
        else click(RIGHT_BUTTON, 0, 100, 100);
        edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
        edit_key(CONTROL_Y);
        edit_motion(140, 100);
        edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 140, 100);
        EXPECT_EQ(scene_file_text(the_scene), moved);
        edit_key(CONTROL_Z);
        EXPECT_EQ(scene_file_text(the_scene), unmoved);
    }
}
