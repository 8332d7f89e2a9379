// SPDX-License-Identifier: GPL-3.0-or-later
// What the status line says after each command, whether it also went to standard
// error, and that refused edits change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "editor/edit_input.h"
#include "editor/editor_session.h"
#include "editor_fixture.h"
#include "files/scene_file.h"
#include "render/frame_image.h"

namespace {

namespace fs = std::filesystem;

// Matches the whole label exactly and returns the first control that has it, or null. The callers
// use the result unchecked, so a label changed in the panel must be changed here too. The panel
// keeps ownership of the control.
Control* find_control(const std::string& label) {
    for (const auto& control : control_panel->controls)
        if (control->label == label) return control.get();
    return nullptr;
}

// Each test runs inside its own scratch directory, so bare names such as "walk" resolve there, and
// "nodir/..." fails because that subdirectory is never created.
class StatusLine : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        directory = fs::temp_directory_path() / ("tweenly-status-" + std::to_string(getpid()));
        fs::create_directories(directory);
        // Taken before the change of directory, as TearDown needs it to get back.
        old_directory = fs::current_path();
        fs::current_path(directory);
        // State files kept by the XDG convention land in the scratch directory and go away with
        // it; the 1 replaces a value already set.
        setenv("XDG_STATE_HOME", (directory / "state").c_str(), 1);
        if (!frame_image) frame_image = create_frame_image();
    }
    // Leaves the directory before removing it, and ends the base fixture last, the reverse of
    // SetUp.
    void TearDown() override {
        fs::current_path(old_directory);
        fs::remove_all(directory);
        EditorTest::TearDown();
    }
    // Runs the command; returns what it printed on standard error.
    static std::string stderr_of(const std::function<void()>& command) {
        // The capture must start before the command runs; fetching the text also ends it, so the
        // next call can start a new one.
        testing::internal::CaptureStderr();
        command();
        return testing::internal::GetCapturedStderr();
    }
    fs::path directory;
    fs::path old_directory;
};

TEST_F(StatusLine, SaveAndLoadSayWhatHappened) {
    add_object({{10, 10}, {50, 10}, {30, 40}}, {1});
    std::ofstream("bad.obs") << "Number of Objects: 2\nObject Number: 0\nColor: r: 1, g: 2, b: 3\n"
                                "Number of Vertices: 3\nNumber of Keyframes: 1\nKeyframe for Frame 1\n"
                                "Vertex 0, x: 1, y: 1\nVertex 1, x: 5, y: 1\nVertex 2, x: 3, y: 4\n"
                                "Object Number: 1\nColor: r: 1, g: 2, b: 3\nNumber of Vertices: 0\n";
    struct Case {
        const char* name;
        const char* button;
        const char* status;
        bool failure;
    };
    // The rows run in order on one scene and one directory: the last row loads the walk.obs that
    // the earlier rows saved.
    for (const Case& c : std::vector<Case>{
             {"", "Save Object Data", "Nothing saved: type a name into Filename first", true},
             {"walk", "Save Object Data", "Saved walk.obs (1 object)", false},
             {"walk.obs", "Save Object Data", "Saved walk.obs (1 object)", false},  // used as typed
             {"nodir/walk", "Save Object Data", "Cannot save: nodir/walk.obs: No such file or directory", true},
             {"missing", "Load Object Data",
              "Cannot load missing.obs: No such file or directory; the scene is unchanged", true},
             {"bad", "Load Object Data",
              "Cannot load bad.obs: line 12: vertex count 0 is outside 1..100; the scene is unchanged", true},
             {"walk.obs", "Load Object Data", "Loaded walk.obs (1 object)", false},
         }) {
        SCOPED_TRACE(std::string(c.button) + " " + c.name);
        find_control("Filename")->edit_text(c.name);
        const std::string printed = stderr_of([&] { find_control(c.button)->click(); });
        EXPECT_EQ(status_message(), c.status);
        // A success prints nothing at all, while a failure prints the status text behind the
        // program's name.
        EXPECT_EQ(printed, c.failure ? std::string("tweenly: ") + c.status + "\n" : "");
        EXPECT_EQ(the_scene.object_count, 1);
        EXPECT_EQ(panel_controls.changes_text->label, "No unsaved changes");  // nothing changed, or saved / loaded
    }
    EXPECT_FALSE(fs::exists("walk.obs.obs"));
    EXPECT_EQ(panel_controls.status_line_text->label, "Loaded walk.obs (1 object)");
}

TEST_F(StatusLine, RendersNameTheirFilesAndTime) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    find_control("Render Out:")->edit_text("nodir/one");
    EXPECT_NE(stderr_of([] { find_control("Render!")->click(); }), "");
    EXPECT_EQ(status_message(), "Cannot write nodir/one.ppm: No such file or directory");

    find_control("Multiple Frames")->parent->choose(1);
    panel_controls.start_frame_field->commit_number("1");
    panel_controls.end_frame_field->commit_number("2");
    find_control("Render Out:")->edit_text("nodir/many");
    // The single-frame render above may have counted already, so the count starts afresh for the
    // range.
    window_log.render_window_shows = 0;
    find_control("Render!")->click();
    EXPECT_EQ(status_message(), "Cannot write nodir/many.1.ppm: No such file or directory");
    EXPECT_EQ(window_log.render_window_shows, 0);  // checked before any frame was rendered

    find_control("Render Out:")->edit_text("walk");
    find_control("Render!")->click();
    // The range render goes on after the click returns; the final status can be read only once it
    // has ended.
    wait_for_range_render();
    // The elapsed time differs from run to run, so the pattern fixes all but the digits, as in "in
    // 0.3 s".
    EXPECT_TRUE(std::regex_match(status_message(),
                                 std::regex(R"(Rendered walk\.1\.ppm \.\. walk\.2\.ppm and walk\.list in \d+\.\d s)")))
        << status_message();
}

// Each refusal: the status says why, standard error too, and the scene is as it was.
TEST_F(StatusLine, RefusedEditsSaySoAndChangeNothing) {
    // Setting up is kept apart from the refused act so that the snapshot can be taken between
    // them.
    struct Case {
        const char* name;
        std::function<void()> set_up;
        std::function<void()> act;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"an 11th object",
         [] { for (int i = 0; i < MAX_OBJECTS; ++i) add_object({{10, 10}, {50, 10}, {30, 40}}, {1}); },
         [] { edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, 200, 200); },
         "Refused: a scene holds at most 10 objects"},
        {"an 11th key",
         [] {
             // Keys at frames 1 to 10 fill the object. Frame 50 has none, so dragging there would
             // need an eleventh.
             add_object({{10, 10}, {50, 10}, {30, 40}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             panel_controls.frame_spinner->set_int_val(50);
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 10, 10);
         },
         [] { edit_motion(20, 20); },
         "Refused: an object holds at most 10 keys"},
        {"a scale past what a file holds",
         [] {
             // Scaling up moves vertices away from the centre, here (2e6, 2e6), so those at 6e6 go
             // further out. The second, ordinary object shows that the rest of the scene stays as
             // it was too.
             add_object({{0, 0}, {6e6f, 0}, {0, 6e6f}}, {1});
             add_object({{300, 300}, {350, 300}, {330, 340}}, {1});
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 0, 0);
         },
         [] { edit_key('w'); },
         "Refused: the scene could not be saved any more (object 0, key 0, vertex 1: x 1e+07)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the objects of the previous case, so each case counts its limits from an empty
        // scene.
        clear_scene();
        c.set_up();
        // Taken after the set-up, whose own objects, frame change and button press are not part of
        // what is checked.
        const SceneState before = capture_editor_state();
        const std::vector<SceneObject*> records(the_scene.objects, the_scene.objects + the_scene.object_count);
        const std::size_t steps = undo_steps();
        const std::string printed = stderr_of(c.act);
        // Only the text before "(" is compared, which leaves out the third case's coordinates. The
        // other two have no "(", so find gives npos and substr keeps the whole text.
        EXPECT_EQ(status_message().substr(0, std::string(c.status).find('(')),
                  std::string(c.status).substr(0, std::string(c.status).find('(')));
        EXPECT_EQ(printed, "tweenly: " + status_message() + "\n");
        const SceneState after = capture_editor_state();
        // The very records, not copies: nothing that holds one loses it to a refusal (the
        // sanitizer build sees copies, as it never hands a freed address out again at once).
        EXPECT_EQ(std::vector<SceneObject*>(the_scene.objects, the_scene.objects + the_scene.object_count), records);
        // Stops the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(after.objects.size(), before.objects.size());
        for (std::size_t i = 0; i < after.objects.size(); ++i) {
            EXPECT_EQ(after.objects[i].frames, before.objects[i].frames);
            EXPECT_EQ(after.objects[i].points.size(), before.objects[i].points.size());
            for (std::size_t p = 0; p < after.objects[i].points.size(); ++p)
                EXPECT_EQ(after.objects[i].points[p].x, before.objects[i].points[p].x);
        }
        // A refused edit leaves no undo step behind, so Control+Z still takes back the last real
        // change.
        EXPECT_EQ(undo_steps(), steps);
        // In the first case the Shift click would otherwise have begun a drawing.
        EXPECT_EQ(editor_state.pending_object, nullptr);
    }
}

}  // namespace
