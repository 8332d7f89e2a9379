// The recovery copy: where it lives, that it is a loadable scene written without
// leftovers, handed over to the next session, and removed once nothing is unsaved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/edit_input.h"
#include "editor/edit_view.h"
#include "editor/editor_session.h"
#include "editor/recovery.h"
#include "editor_fixture.h"
#include "files/scene_file.h"

namespace {

namespace fs = std::filesystem;

TEST(RecoveryDirectory, FollowsXdgStateHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{
             {"/state", "/home/ann", "/state/tweenly"},
             {nullptr, "/home/ann", "/home/ann/.local/state/tweenly"},
             {"", "/home/ann", "/home/ann/.local/state/tweenly"},
             {"relative/state", "/home/ann", "/home/ann/.local/state/tweenly"},  // not absolute: ignored
             {nullptr, nullptr, ""},
             {nullptr, "", ""},
         }) {
        EXPECT_EQ(recovery_directory(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    EXPECT_EQ(recovery_file_path("/s/tweenly"), "/s/tweenly/recovery.obs");
    EXPECT_EQ(recovered_file_path("/s/tweenly"), "/s/tweenly/recovered.obs");
}

class Recovery : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        root = fs::temp_directory_path() / ("tweenly-recovery-" + std::to_string(getpid()));
        fs::remove_all(root);
        setenv("XDG_STATE_HOME", (root / "deep" / "state").c_str(), 1);
        directory = root / "deep" / "state" / "tweenly";
    }
    void TearDown() override {
        fs::remove_all(root);
        EditorTest::TearDown();
    }
    static void draw_triangle() {
        for (auto [x, y] : {std::pair{100, 100}, {300, 120}, {200, 300}}) {
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x, y);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x, y);
        }
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 550, 380);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (fs::exists(directory))
            for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
        return names;
    }
    fs::path root;
    fs::path directory;
};

TEST_F(Recovery, AChangeIsScheduledAndTheCopyIsALoadableSceneWithNothingLeftBeside) {
    int scheduled = 0;
    static int* counter = &scheduled;
    editor_hooks.schedule_recovery_write = [] { ++*counter; };
    draw_triangle();
    EXPECT_GE(scheduled, 1);
    EXPECT_TRUE(files().empty());  // debounced: nothing until the timer fires
    write_recovery_now();
    EXPECT_EQ(files(), std::vector<std::string>{"recovery.obs"});  // folders made, no temporary left
    Scene loaded{};
    ASSERT_TRUE(load_scene(loaded, (directory / "recovery.obs").c_str()).ok);
    ASSERT_EQ(loaded.object_count, 1);
    EXPECT_EQ(loaded.objects[0]->keyframes[0].points[1].x, 300);
    clear_scene(loaded);
}

TEST_F(Recovery, SavingOrUndoingBackToTheSavedSceneRemovesTheCopy) {
    draw_triangle();
    write_recovery_now();
    ASSERT_EQ(files().size(), 1u);
    mark_scene_saved();  // what Save does after writing the file
    EXPECT_TRUE(files().empty());
    edit_key('.');
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    edit_motion(110, 100);
    write_recovery_now();
    EXPECT_EQ(files().size(), 1u);
    edit_key(CONTROL_Z);  // back to the saved scene: nothing unsaved
    EXPECT_FALSE(has_unsaved_changes());
    write_recovery_now();
    EXPECT_TRUE(files().empty());
}

TEST_F(Recovery, TheNextSessionOffersTheCopyAndRestoreOrDiscardEndTheOffer) {
    draw_triangle();
    write_recovery_now();
    reset_editor_session();
    clear_scene();
    offer_recovered_scene();
    EXPECT_EQ(files(), std::vector<std::string>{"recovered.obs"});  // this session cannot overwrite it
    EXPECT_TRUE(restore_button->shown);
    EXPECT_TRUE(discard_button->shown);
    EXPECT_EQ(status_message(), "An unsaved scene from an earlier session was recovered: Restore or Discard");
    restore_button->click();
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_TRUE(has_unsaved_changes());
    EXPECT_EQ(files(), std::vector<std::string>{"recovery.obs"});  // taken over by this session
    EXPECT_FALSE(restore_button->shown);

    reset_editor_session();
    offer_recovered_scene();
    discard_button->click();
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(discard_button->shown);
    EXPECT_EQ(status_message(), "Discarded the recovered scene");
}

TEST(EditViewport, LetterboxesAndMapsClicksBackToScenePixels) {
    struct Case {
        int width, height;
        int window_x, window_y;
        int scene_x, scene_y;
    };
    for (const Case& c : std::vector<Case>{
             {600, 400, 0, 0, 0, 0},
             {600, 400, 599, 399, 599, 399},   // the identity at the normal size
             {900, 600, 450, 180, 300, 120},   // 1.5 times as large
             {900, 600, 150, 150, 100, 100},
             {900, 600, 149, 149, 99, 99},     // the pixel centre 149.5 shows scene 99.67
             {1200, 400, 300, 0, 0, 0},        // bars left and right of 300 pixels
             {1200, 400, 299, 10, -1, 10},     // a click in the bar is outside the scene
             {600, 800, 0, 200, 0, 0},         // bars above and below
         }) {
        const EditViewport viewport = fit_edit_viewport(c.width, c.height);
        int x = 0, y = 0;
        window_to_scene(viewport, c.window_x, c.window_y, x, y);
        EXPECT_EQ(x, c.scene_x) << c.width << "x" << c.height << " at " << c.window_x << "," << c.window_y;
        EXPECT_EQ(y, c.scene_y) << c.width << "x" << c.height << " at " << c.window_x << "," << c.window_y;
    }
}

}  // namespace
