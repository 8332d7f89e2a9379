// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel as built, its refreshes and callbacks, the render command and
// the scene file buttons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/control_panel.h"
#include "app/panel_controls.h"
#include "editor/edit_input.h"
#include "editor_fixture.h"
#include "files/scene_file.h"
#include "render/frame_image.h"

namespace {

using ControlPanel = EditorTest;

// Returns the nth control, in panel order, whose label matches exactly. The count drops only on a
// match, because && evaluates its right side only then. "Number Of Samples" labels two fields:
// occurrence 1 is the one under Antialias, 2 the one under Motion Blur. With too few matches the
// result is null, and the tests below dereference it unchecked, so a renamed label must be changed
// here too.
Control* find_control(const std::string& label, int occurrence = 1) {
    for (const auto& control : control_panel->controls) {
        if (control->label == label && --occurrence == 0) return control.get();
    }
    return nullptr;
}

// Compares the whole panel, control by control, with a table in creation order. Position matters:
// the checks after the table address controls by index, so a control inserted in the middle shifts
// every index behind it.
TEST_F(ControlPanel, IsBuiltInOrderWithItsStartValues) {
    struct Row {
        // Label of the enclosing control. An empty string means the parent is not compared; radio
        // buttons leave it empty because their group has no label of its own.
        const char* parent;
        ControlKind kind;
        const char* label;
        bool enabled;
        // For a radio button this is the value it stands for within its group, for any other kind
        // the control's own start value. So Box has 1 although its group starts at 0.
        int value;
    };
    // The Colour fields show the colour the first drawing will have: the first of
    // the cycle, from rand() as a new process starts it.
    std::srand(1);
    // The expected colour is worked out with assign_object_color on a scratch object instead of
    // being written as numbers, so the Red, Green and Blue rows hold whatever sequence the
    // platform's rand() gives. Seed 1 is what the C standard prescribes for a process that never
    // called srand().
    SceneObject first{};
    int cycle = 0;
    assign_object_color(first, cycle);
    const std::vector<Row> expected = {
        {"", ControlKind::Panel, "Object Info", true, 0},
        {"Object Info", ControlKind::StaticText, "Object ID:", true, 0},
        {"Object Info", ControlKind::StaticText, "Vertices:", true, 0},
        {"", ControlKind::Panel, "Animation", true, 0},
        {"Animation", ControlKind::Button, "Delete Keyframe", false, 0},
        {"Animation", ControlKind::Spinner, "Frame", true, 1},
        {"", ControlKind::Panel, "Save/Load", true, 0},
        {"Save/Load", ControlKind::TextField, "Filename", true, 0},
        {"Save/Load", ControlKind::Button, "Save Object Data", true, 0},
        {"Save/Load", ControlKind::Button, "Load Object Data", true, 0},
        {"Save/Load", ControlKind::Button, "New", true, 0},  // added below the others
        {"", ControlKind::Column, "", true, 0},
        {"", ControlKind::Panel, "Rendering", true, 0},
        {"Rendering", ControlKind::TextField, "Render Out:", true, 0},
        {"Rendering", ControlKind::Checkbox, "Antialias", true, 0},
        {"Rendering", ControlKind::NumberField, "Number Of Samples", false, 16},
        {"Rendering", ControlKind::RadioGroup, "", true, 0},
        {"", ControlKind::RadioButton, "Bartlett", true, 0},
        {"", ControlKind::RadioButton, "Box", true, 1},
        {"Rendering", ControlKind::Checkbox, "Motion Blur", true, 0},
        {"Rendering", ControlKind::NumberField, "Number Of Samples", false, 8},
        {"Rendering", ControlKind::RadioGroup, "", true, 0},
        {"", ControlKind::RadioButton, "This Frame Only", true, 0},
        {"", ControlKind::RadioButton, "Multiple Frames", true, 1},
        {"Rendering", ControlKind::NumberField, "Start Frame:", false, 1},
        {"Rendering", ControlKind::NumberField, "End Frame:", false, 100},
        {"Rendering", ControlKind::Button, "Render!", true, 0},
        // Added after every control above, so none of them moves: a background render's
        // progress, the live preview, and in a third column the view options, playback
        // and sharing a rendered range.
        {"Rendering", ControlKind::ProgressBar, "No render running", true, 0},
        {"Rendering", ControlKind::Checkbox, "Live", true, 0},
        {"", ControlKind::Column, "", true, 0},
        {"", ControlKind::Panel, "View", true, 0},
        {"View", ControlKind::Checkbox, "Onion Skin", true, 0},
        {"View", ControlKind::NumberField, "Playback FPS", true, 24},
        {"View", ControlKind::StaticText, "Playback: none", true, 0},
        {"View", ControlKind::Button, "Show Render Window", true, 0},
        {"", ControlKind::Panel, "Export", true, 0},
        {"Export", ControlKind::TextField, "Export To:", true, 0},
        {"Export", ControlKind::Button, "Export", true, 0},
        {"Export", ControlKind::StaticText, "", true, 0},
        {"", ControlKind::Panel, "Drawing Order", true, 0},
        {"Drawing Order", ControlKind::Button, "To Front", true, 0},
        {"Drawing Order", ControlKind::Button, "Forward", true, 0},
        {"Drawing Order", ControlKind::Button, "Back", true, 0},
        {"Drawing Order", ControlKind::Button, "To Back", true, 0},
        {"", ControlKind::Panel, "Colour", true, 0},
        {"Colour", ControlKind::NumberField, "Red", true, first.red},
        {"Colour", ControlKind::NumberField, "Green", true, first.green},
        {"Colour", ControlKind::NumberField, "Blue", true, first.blue},
        // A fourth column: the live picture under the Edit Screen's outlines (off,
        // and Dim Render, ticked, waiting for it), and the easing of a key, off
        // until an object is selected.
        {"", ControlKind::Column, "", true, 0},
        {"", ControlKind::Panel, "Edit Screen", true, 0},
        {"Edit Screen", ControlKind::Checkbox, "Show Render in Edit Screen", true, 0},
        {"Edit Screen", ControlKind::Checkbox, "Dim Render", false, 1},
        {"", ControlKind::Panel, "Easing", true, 0},
        {"Easing", ControlKind::StaticText, "Select an object", true, 0},
        {"Easing", ControlKind::RadioGroup, "", false, 0},
        {"", ControlKind::RadioButton, "Linear", true, 0},
        {"", ControlKind::RadioButton, "Ease In", true, 1},
        {"", ControlKind::RadioButton, "Ease Out", true, 2},
        {"", ControlKind::RadioButton, "Ease In-Out", true, 3},
        {"", ControlKind::RadioButton, "Hold", true, 4},
        {"", ControlKind::RadioButton, "Custom", true, 5},
        {"Easing", ControlKind::DecimalField, "X1", false, 0},
        {"Easing", ControlKind::DecimalField, "Y1", false, 0},
        {"Easing", ControlKind::DecimalField, "X2", false, 0},
        {"Easing", ControlKind::DecimalField, "Y2", false, 0},
        {"Easing", ControlKind::Curve, "Curve", false, 0},
        // Below both columns: the timeline, the offer of a scene an earlier session
        // left, the status line, unsaved changes, and the question before ending with
        // work no copy holds.
        {"", ControlKind::Timeline, "Timeline", true, 0},
        {"", ControlKind::Panel, "", true, 0},
        {"", ControlKind::Button, "Restore", true, 0},
        {"", ControlKind::Button, "Discard", true, 0},
        {"", ControlKind::StaticText, "", true, 0},
        {"", ControlKind::StaticText, "", true, 0},
        {"", ControlKind::StaticText, "No unsaved changes", true, 0},
        {"", ControlKind::Button, "Save and Quit", true, 0},
        {"", ControlKind::Button, "Quit Without Saving", true, 0},
        {"", ControlKind::Button, "Keep Editing", true, 0},
    };
    // A fatal check, because the loop indexes both lists with the same i and would run past the
    // end of a shorter panel.
    ASSERT_EQ(control_panel->controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Control& control = *control_panel->controls[i];
        const Row& row = expected[i];
        // The trace counts rows from 1, while the index checks further down count from 0: "row 12"
        // in a failure is controls[11].
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + row.label);
        EXPECT_EQ(control.kind, row.kind);
        EXPECT_EQ(control.label, row.label);
        EXPECT_EQ(control.enabled, row.enabled);
        if (control.kind == ControlKind::RadioButton) {
            EXPECT_EQ(control.button_value, row.value);
        } else {
            EXPECT_EQ(control.int_value, row.value);
            // Skips only the parent comparison; kind, label, enabled state and value have been
            // checked by now.
            if (std::string(row.parent).empty()) continue;
            ASSERT_NE(control.parent, nullptr);
            EXPECT_EQ(control.parent->label, row.parent);
        }
    }
    EXPECT_EQ(control_panel->title, "GLUI");
    EXPECT_EQ(control_panel->x, 50);
    EXPECT_EQ(control_panel->y, 500);
    EXPECT_EQ(control_panel->main_window, TEST_EDIT_WINDOW);
    EXPECT_EQ(find_control("Object Info")->alignment, Alignment::Left);
    EXPECT_EQ(find_control("Animation")->alignment, Alignment::Left);
    EXPECT_EQ(find_control("Save/Load")->alignment, Alignment::Centre);
    // The three dividers between the four columns: 11 follows the New button, 29 the Live checkbox
    // and 48 the Blue field.
    EXPECT_TRUE(control_panel->controls[11]->vertical_bar);
    EXPECT_TRUE(control_panel->controls[29]->vertical_bar);
    EXPECT_TRUE(control_panel->controls[48]->vertical_bar);
    // Indexes used in this loop, from 0: 61 to 65 are X1 to Curve, 66 the timeline, 67 the offer's
    // panel, 68 to 70 its two buttons and text, 71 and 72 the status line and the unsaved changes
    // text, 73 to 75 the quit question. So 66, 67 and 71 to 75 lie below the columns, and 0 to 60,
    // 66, 71 and 72 are shown at the start.
    for (std::size_t i = 0; i < control_panel->controls.size(); ++i) {
        const Control& control = *control_panel->controls[i];
        // The offer's panel is a row below the columns, its text and buttons inside it.
        EXPECT_EQ(control.below_columns, i >= 66 && (i < 68 || i > 70)) << control.label;
        // A custom curve's numbers and the curve wait for Custom; the offer waits for
        // a scene an earlier session left, the last three for a question.
        EXPECT_EQ(control.shown, (i < 67 && (i < 61 || i > 65)) || i == 71 || i == 72) << control.label;
    }

    // The live variables now hold the start values; current_frame went from 0 to 1.
    EXPECT_EQ(editor_state.current_frame, 1);
    const RenderSettings& settings = render_settings;
    EXPECT_EQ(settings.aa_samples, 16);
    EXPECT_EQ(settings.mb_samples, 8);
    EXPECT_EQ(settings.start_frame, 1);
    EXPECT_EQ(settings.end_frame, 100);
    // One sum covers four settings that start at 0: both checkboxes are off, and both radio groups
    // stand on their first button, whose value is 0.
    EXPECT_EQ(settings.antialias + settings.motion_blur + settings.filter + settings.frame_mode, 0);
}

// Frame 1 holds a key too, yet the button stays off there, so being on a key is not enough to
// enable it.
TEST_F(ControlPanel, DeleteKeyframeIsEnabledOnlyAtAKeyedFrameOtherThanOne) {
    add_object({{10, 10}, {50, 10}, {30, 40}}, {1, 10});
    struct Step {
        int frame;
        bool enabled;
    };
    // Frame 10 comes twice with the unkeyed 5 between, so the button has to switch on, off and on
    // again; a refresh that worked in one direction only would fail.
    for (const Step& step : {Step{1, false}, Step{10, true}, Step{5, false}, Step{10, true}}) {
        // The frame is entered through the spinner, as a user would type it, and the test makes no
        // refresh call itself: the spinner's callback has to update the button.
        panel_controls.frame_spinner->commit_number(std::to_string(step.frame));
        EXPECT_EQ(panel_controls.delete_keyframe_button->enabled, step.enabled) << "frame " << step.frame;
    }
    // "," and "." refresh the button too: off the key and back onto it.
    edit_key('.');
    EXPECT_EQ(editor_state.current_frame, 11);
    EXPECT_FALSE(panel_controls.delete_keyframe_button->enabled);
    edit_key(',');
    EXPECT_EQ(editor_state.current_frame, 10);
    EXPECT_TRUE(panel_controls.delete_keyframe_button->enabled);
}

TEST_F(ControlPanel, DeleteKeyframeRemovesTheKeysAndDisablesItself) {
    const int object = add_object({{10, 10}, {50, 10}, {30, 40}}, {1, 10});
    // The spinner starts at 1, so 9 steps up land on the key at 10.
    panel_controls.frame_spinner->spin(9);
    ASSERT_TRUE(panel_controls.delete_keyframe_button->enabled);
    panel_controls.delete_keyframe_button->click();
    // Only the key at 1 is left. Neither frame 1 nor a frame without a key allows deleting, so the
    // button must be off after the click.
    EXPECT_EQ(key_frames(object), std::vector<int>{1});
    EXPECT_FALSE(panel_controls.delete_keyframe_button->enabled);
}

TEST_F(ControlPanel, ToggleCallbacksEnableTheirFieldsAndKeepTheValues) {
    struct Case {
        Control* trigger;
        // Fields that the trigger switches together; the first also names the case in the trace
        // and supplies the value compared at the end.
        std::vector<Control*> fields;
        int choice;  // for the frame mode group; -1 for a checkbox
    };
    // The radio group has an empty label and cannot be looked up directly, so it is reached
    // through one of its buttons.
    Control* frame_mode = find_control("Multiple Frames")->parent;
    for (const Case& c : {Case{find_control("Antialias"), {panel_controls.aa_samples_field}, -1},
                          Case{find_control("Motion Blur"), {panel_controls.mb_samples_field}, -1},
                          Case{frame_mode, {panel_controls.start_frame_field, panel_controls.end_frame_field}, 1}}) {
        SCOPED_TRACE(c.fields.front()->label);
        const int value = c.fields.front()->int_value;
        // Every trigger starts off in a fresh panel, so the first toggle turns it on and the
        // second turns it off again. For the group, 1 is Multiple Frames and 0 is This Frame Only.
        c.choice < 0 ? c.trigger->toggle() : c.trigger->choose(1);
        for (Control* field : c.fields) EXPECT_TRUE(field->enabled);
        c.choice < 0 ? c.trigger->toggle() : c.trigger->choose(0);
        for (Control* field : c.fields) EXPECT_FALSE(field->enabled);
        EXPECT_EQ(c.fields.front()->int_value, value);
    }
}

TEST_F(ControlPanel, ObjectInfoShowsTheObjectOrTheBareLabels) {
    add_object({{0, 0}, {9, 0}, {0, 9}}, {1});
    add_object({{0, 0}, {9, 0}, {0, 9}}, {1});
    // Seven vertices against three in the other two objects, so a count taken from the wrong
    // object shows up.
    add_object({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 6}}, {1});
    update_object_info(2);
    EXPECT_EQ(panel_controls.object_id_text->label, "Object ID: 2");
    EXPECT_EQ(panel_controls.vertices_text->label, "Vertices: 7");
    // -1, or an index past the end of the table, is no object.
    for (int object : {-1, 3, 9}) {
        // Fills the labels again before each bad index. Without this, the second and third rounds
        // would pass on the bare text left by the round before. Index 3 is the first past the end,
        // since the three objects are 0 to 2.
        update_object_info(2);
        update_object_info(object);
        EXPECT_EQ(panel_controls.object_id_text->label, "Object ID:") << object;
        EXPECT_EQ(panel_controls.vertices_text->label, "Vertices:") << object;
    }
}

// ---- render command and scene file buttons: real files in a scratch directory ----

class FileCommands : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tweenly-editor-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        // Remembered before the change below, so TearDown can go back. The working directory
        // belongs to the whole process, and names typed into the panel, such as "walk", are
        // relative to it.
        old_directory = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        // Created only when none exists yet; an image that is already there is used again.
        if (!frame_image) frame_image = create_frame_image();
    }
    void TearDown() override {
        // Leaves the scratch directory before deleting it, so the process is never left in a
        // directory that is gone. The base class is torn down last, the reverse of SetUp.
        std::filesystem::current_path(old_directory);
        std::filesystem::remove_all(directory);
        EditorTest::TearDown();
    }

    // Names at the top level only, subdirectories included but not their contents. They are sorted
    // because directory_iterator promises no order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static void type_into(const char* label, const char* text) { find_control(label)->edit_text(text); }

    // Binary mode keeps line ends as written, for exact comparison. A file that cannot be opened
    // gives an empty string, so it fails the comparison without an error of its own.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path directory;
    std::filesystem::path old_directory;
};

TEST_F(FileCommands, ThisFrameOnlyWritesOnePpmWithoutFrameNumberOrList) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    // A frame other than 1, so a frame number slipping into the name would show as walk.7.ppm.
    panel_controls.frame_spinner->set_int_val(7);
    type_into("Render Out:", "walk");
    find_control("Render!")->click();
    // Compares the full directory listing, which also rules out a walk.list. Nothing is waited for
    // here: a single frame has to be on disk when the click returns.
    EXPECT_EQ(files(), std::vector<std::string>{"walk.ppm"});
    EXPECT_EQ(window_log.render_window_shows, 1);
    EXPECT_EQ(std::filesystem::file_size(directory / "walk.ppm"), 720030u);
}

TEST_F(FileCommands, MultipleFramesWritesEveryFrameAndTheListWithoutDirectories) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    // The label typed below contains a directory, which the test creates beforehand. The images
    // and the list go into it, while the lines of the list carry bare file names.
    std::filesystem::create_directory(directory / "renders");
    find_control("Multiple Frames")->parent->choose(1);
    panel_controls.start_frame_field->commit_number("3");
    panel_controls.end_frame_field->commit_number("5");
    type_into("Render Out:", "renders/walk");
    find_control("Render!")->click();
    // The range is rendered in the background, so the files may be read only after this wait.
    wait_for_range_render();
    // Both ends of the range count: 3 to 5 gives three names, each ending in a newline, the last
    // one too.
    EXPECT_EQ(contents("renders/walk.list"), "walk.3.ppm\nwalk.4.ppm\nwalk.5.ppm\n");
    for (const char* name : {"renders/walk.3.ppm", "renders/walk.4.ppm", "renders/walk.5.ppm"})
        EXPECT_EQ(std::filesystem::file_size(directory / name), 720030u) << name;
    EXPECT_GE(window_log.render_window_shows, 1);
}

TEST_F(FileCommands, MultipleFramesWithoutALabelRendersAndShowsButWritesNothing) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    find_control("Multiple Frames")->parent->choose(1);
    panel_controls.start_frame_field->commit_number("2");
    panel_controls.end_frame_field->commit_number("3");
    find_control("Render!")->click();
    wait_for_range_render();
    EXPECT_TRUE(files().empty());
    EXPECT_GE(window_log.render_window_shows, 1);
    // Row 150, column 200. At x 200 the triangle spans y from 110 to 300, so this pixel must have
    // been painted even though no file was written.
    EXPECT_NE(frame_image->pixels[150 * IMAGE_WIDTH + 200], 0u);  // inside the triangle
}

TEST_F(FileCommands, AReversedRangeRendersNothingAndDoesNotShowTheWindow) {
    find_control("Multiple Frames")->parent->choose(1);
    // Start 10 lies after end 5, so no frame is in the range. An output label is typed as well, so
    // its absence cannot be the reason nothing happens.
    panel_controls.start_frame_field->commit_number("10");
    panel_controls.end_frame_field->commit_number("5");
    type_into("Render Out:", "walk");
    find_control("Render!")->click();
    EXPECT_EQ(window_log.render_window_shows, 0);
}

TEST_F(FileCommands, SaveThenLoadBringsTheSceneBackAndClearsTheSelection) {
    // The fractional 95.5 shows whether coordinates survive the round trip unrounded; a float
    // holds it exactly.
    const int object = add_object({{120, 80}, {260, 95.5f}, {180, 210}}, {1, 12});
    find_control("Save Object Data")->click();  // no Filename: nothing
    EXPECT_TRUE(files().empty());

    type_into("Filename", "walk");
    find_control("Save Object Data")->click();
    EXPECT_EQ(files(), std::vector<std::string>{"walk.obs"});

    // Empties the scene, so the object found later can only have come from the file.
    clear_scene();
    editor_state.selected_object = 4;  // names no object after the load
    editor_state.selected_vertex = 2;
    window_log.edit_screen_redraws = 0;
    find_control("Load Object Data")->click();
    // Fatal, because the lines below index the object table.
    ASSERT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(key_frames(object), (std::vector<int>{1, 12}));
    EXPECT_FLOAT_EQ(the_scene.objects[object]->keyframes[0].points[1].y, 95.5f);
    EXPECT_EQ(editor_state.selected_object, -1);
    EXPECT_EQ(editor_state.selected_vertex, -1);
    EXPECT_GE(window_log.edit_screen_redraws, 1);
}

TEST_F(FileCommands, ALoadThatFailsKeepsSceneAndSelectionButStillRedraws) {
    add_object({{120, 80}, {260, 95}, {180, 210}}, {1});
    editor_state.selected_object = 0;
    // The file announces one object but ends right after its Colour line, so loading fails
    // partway, whereas "missing" has no file at all. The temporary stream closes at the end of
    // this statement, which puts the text on disk before the load.
    std::ofstream("broken.obs") << "Number of Objects: 1\nObject Number: 0\nColour\n";
    for (const char* name : {"missing", "broken"}) {
        type_into("Filename", name);
        // Reset in each round, so the redraw counted below belongs to this load and not to the one
        // before.
        window_log.edit_screen_redraws = 0;
        find_control("Load Object Data")->click();
        EXPECT_EQ(the_scene.object_count, 1) << name;
        // The selection stays at 0, where a successful load would have set it to -1.
        EXPECT_EQ(editor_state.selected_object, 0) << name;
        EXPECT_GE(window_log.edit_screen_redraws, 1) << name;
    }
}

}  // namespace
