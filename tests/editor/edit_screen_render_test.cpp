// SPDX-License-Identifier: GPL-3.0-or-later
// "Show Render in Edit Screen": the live picture under the Edit Screen's outlines,
// what makes it current or stale, and the editor's settings file that keeps the
// option (and "Dim Render") from one session to the next.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/animation_jobs.h"
#include "app/live_preview_job.h"
#include "batch/render_job.h"
#include "editor/edit_input.h"
#include "editor/editor_settings.h"
#include "editor_fixture.h"
#include "render/frame_image.h"

namespace {

// ---- the settings file's text ----

TEST(EditorSettingsText, NamesItKnowsAreSetAndTheRestIsPassedOver) {
    struct Case {
        const char* name;
        std::string text;
        int render_in_edit_screen, dim_render;
    };
    const Case cases[] = {
        {"empty", "", 0, 1},
        {"both", "show_render_in_edit_screen 1\ndim_render 0\n", 1, 0},
        {"comments, blank lines, a newer editor's names", "# mine\n\n  \nzoom 3\nshow_render_in_edit_screen 1\n",
         1, 1},
        {"blanks around, no newline at the end", "  dim_render   0  ", 0, 0},
        {"CRLF lines", "show_render_in_edit_screen 1\r\ndim_render 0\r\n", 1, 0},
        {"the last of two wins", "dim_render 0\ndim_render 1\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSettings settings;
        ASSERT_TRUE(parse_editor_settings(c.text, settings));
        EXPECT_EQ(settings.render_in_edit_screen, c.render_in_edit_screen);
        EXPECT_EQ(settings.dim_render, c.dim_render);
    }
}

// A file that says something it cannot mean is refused whole, with its line: the
// settings stay as they were, never half read.
TEST(EditorSettingsText, AKnownNameWithAValueItCannotTakeRefusesTheFile) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"dim_render 2\n", "line 1: dim_render takes 0 or 1"},
        {"show_render_in_edit_screen 1\ndim_render yes\n", "line 2: dim_render takes 0 or 1"},
        {"dim_render\n", "line 1: dim_render takes 0 or 1"},
        {"# a comment\nshow_render_in_edit_screen 1 0\n", "line 2: show_render_in_edit_screen takes 0 or 1"},
        {"show_render_in_edit_screen -1\n", "line 1: show_render_in_edit_screen takes 0 or 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EditorSettings settings;
        settings.dim_render = 0;
        const Outcome outcome = parse_editor_settings(c.text, settings);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(settings.render_in_edit_screen, 0);
        EXPECT_EQ(settings.dim_render, 0);
    }
}

TEST(EditorSettingsText, WhatIsWrittenReadsBackAsItWas) {
    for (int render = 0; render <= 1; ++render) {
        for (int dim = 0; dim <= 1; ++dim) {
            EditorSettings written;
            written.render_in_edit_screen = render;
            written.dim_render = dim;
            EditorSettings read;
            read.render_in_edit_screen = 1 - render;
            read.dim_render = 1 - dim;
            ASSERT_TRUE(parse_editor_settings(format_editor_settings(written), read));
            EXPECT_EQ(read.render_in_edit_screen, render);
            EXPECT_EQ(read.dim_render, dim);
        }
    }
}

TEST(EditorSettingsPath, AnAbsoluteXdgConfigHomeOrElseTheHomesConfigFolder) {
    EXPECT_EQ(editor_settings_path("/cfg", "/home/ann"), "/cfg/tweenly/editor.conf");
    EXPECT_EQ(editor_settings_path("relative/cfg", "/home/ann"), "/home/ann/.config/tweenly/editor.conf");
    EXPECT_EQ(editor_settings_path("", "/home/ann"), "/home/ann/.config/tweenly/editor.conf");
    EXPECT_EQ(editor_settings_path(nullptr, "/home/ann"), "/home/ann/.config/tweenly/editor.conf");
    EXPECT_EQ(editor_settings_path(nullptr, ""), "");
    EXPECT_EQ(editor_settings_path(nullptr, nullptr), "");
}

// ---- the editor's settings, from the panel to the file and back ----

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EditorSettingsFile : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        char pattern[] = "/tmp/tweenly-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder / "config" / "tweenly" / "editor.conf";
    }
    void TearDown() override {
        EditorTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    // A new editor, as start-up makes it: the settings read first, then the panel.
    static Outcome start_editor_with(const std::filesystem::path& file) {
        reset_editor();
        const Outcome outcome = use_editor_settings_file(file.string());
        install_editor_hooks({});
        build_control_panel();
        return outcome;
    }
    std::filesystem::path folder;
    std::filesystem::path path;
};

TEST_F(EditorSettingsFile, TheOptionIsOffAndDimmingOnUntilTheUserChangesThemAndThenTheyAreKept) {
    ASSERT_TRUE(start_editor_with(path));  // no file yet: the defaults, nothing written
    EXPECT_EQ(panel_controls.render_in_edit_screen_checkbox->int_value, 0);
    EXPECT_EQ(panel_controls.dim_render_checkbox->int_value, 1);
    EXPECT_FALSE(panel_controls.dim_render_checkbox->enabled) << "Dim Render waits for the option";
    EXPECT_FALSE(std::filesystem::exists(path));

    panel_controls.render_in_edit_screen_checkbox->toggle();
    EXPECT_TRUE(panel_controls.dim_render_checkbox->enabled);
    panel_controls.dim_render_checkbox->toggle();
    EXPECT_EQ(read_file(path), format_editor_settings(EditorSettings{1, 0}));

    ASSERT_TRUE(start_editor_with(path));
    EXPECT_EQ(panel_controls.render_in_edit_screen_checkbox->int_value, 1);
    EXPECT_EQ(panel_controls.dim_render_checkbox->int_value, 0);
    EXPECT_TRUE(panel_controls.dim_render_checkbox->enabled);
    panel_controls.render_in_edit_screen_checkbox->toggle();  // off again, and kept so
    EXPECT_FALSE(panel_controls.dim_render_checkbox->enabled);
    EXPECT_EQ(panel_controls.dim_render_checkbox->int_value, 0) << "disabled, it keeps its value";
    EXPECT_EQ(read_file(path), format_editor_settings(EditorSettings{0, 0}));
}

// What the settings change is the editor's, not the scene's: no undo step, nothing
// unsaved.
TEST_F(EditorSettingsFile, ChangingThemIsNoChangeToTheScene) {
    ASSERT_TRUE(start_editor_with(path));
    add_object({{100, 100}, {200, 100}, {150, 200}}, {1});
    panel_controls.render_in_edit_screen_checkbox->toggle();
    panel_controls.dim_render_checkbox->toggle();
    EXPECT_EQ(undo_steps(), 0u);
    EXPECT_FALSE(has_unsaved_changes());
}

TEST_F(EditorSettingsFile, AFileThatCannotBeReadLeavesTheDefaultsAndSaysWhy) {
    std::filesystem::create_directories(path.parent_path());
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a refused line", [&] { std::ofstream(path) << "show_render_in_edit_screen 1\ndim_render on\n"; },
         "line 2: dim_render takes 0 or 1"},
        {"a folder in its place", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
        {"far too large for a settings file",
         [&] { std::ofstream(path) << "show_render_in_edit_screen 1\n" << std::string(70000, '#') << "\n"; },
         "larger than 64 KiB"},
        {"a FIFO that nobody writes", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        c.make();
        const Outcome outcome = start_editor_with(path);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.reason, "Cannot read the editor's settings " + path.string() + ": " + c.why +
                                      "; using the defaults");
        EXPECT_EQ(panel_controls.render_in_edit_screen_checkbox->int_value, 0);
        EXPECT_EQ(panel_controls.dim_render_checkbox->int_value, 1);
    }
}

TEST_F(EditorSettingsFile, ASettingThatCannotBeSavedIsSaidOnTheStatusLineAndStillApplies) {
    std::ofstream(folder / "config") << "a file where the folder would go\n";
    ASSERT_TRUE(start_editor_with(path));
    panel_controls.render_in_edit_screen_checkbox->toggle();
    EXPECT_EQ(status_message(), "Cannot save the editor's settings to " + path.string() + ": " +
                                    (folder / "config" / "tweenly").string() + ": Not a directory");
    EXPECT_EQ(the_editor.settings.render_in_edit_screen, 1);
}

// In tests, as before start-up names the file, nothing is written anywhere.
TEST_F(EditorSettingsFile, WithoutAFileNamedNothingIsWritten) {
    panel_controls.render_in_edit_screen_checkbox->toggle();
    EXPECT_TRUE(the_editor.settings_file.empty());
    EXPECT_EQ(status_message(), "");
}

// ---- the picture under the outlines ----

class EditScreenRender : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        editor_hooks.follow_changes = follow_with_live_preview;  // as the window shell has it
        if (!frame_image) frame_image = create_frame_image();
        // A triangle that moves between its keys, and one that stands still.
        add_object({{100, 100}, {300, 110}, {200, 300}}, {1});
        add_object({{350, 80}, {560, 140}, {480, 330}}, {1});
        SceneObject& moving = *the_scene.objects[0];
        moving.keyframes[moving.keyframe_count] = moving.keyframes[0];
        moving.keyframes[moving.keyframe_count].frame = 9;
        for (int vertex = 0; vertex < moving.vertex_count; ++vertex)
            moving.keyframes[moving.keyframe_count].points[vertex].y += 60;
        ++moving.keyframe_count;
        panel_controls.frame_spinner->set_int_val(5);
    }
    // Polls the jobs, as their timer does, until nothing is left to wait for.
    static void settle() {
        while (poll_animation_jobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The renderer's own picture of the current frame at the panel's settings.
    static std::vector<std::uint32_t> rendered_now() {
        std::vector<std::uint32_t> pixels(IMAGE_PIXELS);
        FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.data()};
        render_frame_range(the_scene, image, editor_state.current_frame, editor_state.current_frame,
                           current_render_options(), nullptr, nullptr, 1);
        return pixels;
    }
    static std::vector<std::uint32_t> backdrop_pixels() {
        const EditScreenBackdrop backdrop = edit_screen_backdrop();
        if (backdrop.pixels == nullptr) return {};
        return std::vector<std::uint32_t>(backdrop.pixels, backdrop.pixels + IMAGE_PIXELS);
    }
};

TEST_F(EditScreenRender, OffItAsksForNothingAndShowsNothing) {
    follow_with_live_preview();
    EXPECT_FALSE(poll_live_preview()) << "no render was asked for";
    EXPECT_EQ(edit_screen_backdrop().pixels, nullptr);
}

// The picture the Edit Screen draws is the renderer's, exactly, at the panel's
// settings (final quality, motion blur and all), dimmed when Dim Render says so;
// the Render Window is left alone.
TEST_F(EditScreenRender, OnItShowsTheRenderersPictureOfTheCurrentFrameDimmedOrNot) {
    render_settings.antialias = 1;
    render_settings.aa_samples = 16;
    render_settings.motion_blur = 1;
    render_settings.mb_samples = 8;
    const std::string playback_line = panel_controls.playback_text->label;
    const int redraws = window_log.edit_screen_redraws;
    panel_controls.render_in_edit_screen_checkbox->toggle();
    settle();
    EXPECT_GT(window_log.edit_screen_redraws, redraws + 1) << "the toggle and the picture's arrival redraw";
    EditScreenBackdrop backdrop = edit_screen_backdrop();
    ASSERT_NE(backdrop.pixels, nullptr);
    EXPECT_TRUE(backdrop.current);
    EXPECT_EQ(backdrop.frame, 5);
    EXPECT_FLOAT_EQ(backdrop.brightness, DIMMED_BRIGHTNESS);
    EXPECT_EQ(backdrop_pixels(), rendered_now());
    EXPECT_EQ(window_log.render_window_shows, 0);
    EXPECT_EQ(panel_controls.playback_text->label, playback_line);

    panel_controls.dim_render_checkbox->toggle();
    backdrop = edit_screen_backdrop();
    EXPECT_TRUE(backdrop.current);
    EXPECT_FLOAT_EQ(backdrop.brightness, 1.0f);
    EXPECT_FALSE(poll_live_preview()) << "dimming is drawing: nothing is rendered again";

    panel_controls.render_in_edit_screen_checkbox->toggle();
    EXPECT_EQ(edit_screen_backdrop().pixels, nullptr);
}

// After any change of what it shows, the picture is stale, drawn at half its
// brightness and never called current, until the picture of the change arrives.
TEST_F(EditScreenRender, ItFollowsEveryChangeAndAStalePictureIsNeverCurrent) {
    panel_controls.render_in_edit_screen_checkbox->toggle();
    panel_controls.dim_render_checkbox->toggle();  // undimmed: brightness 1 when current
    settle();
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"the next frame", [] { edit_key('.'); }},
        {"a frame picked in the timeline", [] { panel_controls.timeline_strip->pick_frame(40); }},
        {"a drag of the still triangle", [] {
             panel_controls.frame_spinner->set_int_val(5);
             settle();
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 560, 140);
             edit_motion(540, 150);
             settle();  // a picture of the drag's first step...
             edit_motion(520, 160);  // ...is stale after its next
             edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 520, 160);
         }},
        {"a rotation", [] { edit_key('d'); }},
        {"undo", [] { edit_key(CONTROL_Z); }},
        {"redo", [] { edit_key(CONTROL_Y); }},
        {"antialiasing ticked", [] {
             panel_controls.aa_samples_field->set_int_val(9);
             settle();
             render_settings.antialias = 1;
             follow_changes();  // as the panel's checkbox does
         }},
        {"a sample count while antialiasing", [] { panel_controls.aa_samples_field->set_int_val(25); }},
        {"motion blur ticked", [] {
             render_settings.motion_blur = 1;
             follow_changes();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::vector<std::uint32_t> before = backdrop_pixels();
        step.act();
        const EditScreenBackdrop stale = edit_screen_backdrop();
        ASSERT_NE(stale.pixels, nullptr) << "the last picture stays until the next";
        EXPECT_FALSE(stale.current);
        EXPECT_FLOAT_EQ(stale.brightness, STALE_BRIGHTNESS);
        settle();
        const EditScreenBackdrop fresh = edit_screen_backdrop();
        EXPECT_TRUE(fresh.current);
        EXPECT_EQ(fresh.frame, editor_state.current_frame);
        EXPECT_FLOAT_EQ(fresh.brightness, 1.0f);
        const std::vector<std::uint32_t> after = backdrop_pixels();
        EXPECT_EQ(after, rendered_now());
        EXPECT_NE(after, before);
    }
}

// Asking again for the picture already shown would only spend the cores: changes
// that leave the picture as it is (the onion skin, a sample count the renderer
// ignores, a redraw) render nothing, and the picture stays current.
TEST_F(EditScreenRender, WhatLeavesThePictureAsItIsRendersNothing) {
    panel_controls.render_in_edit_screen_checkbox->toggle();
    settle();
    const std::vector<std::function<void()>> changes = {
        [] { panel_controls.onion_skin_checkbox->toggle(); },
        [] { panel_controls.aa_samples_field->set_int_val(49); },  // antialiasing is off
        [] { panel_controls.frame_spinner->set_int_val(5); },      // the frame it is at
        [] { request_redraw(); },
    };
    for (std::size_t n = 0; n < changes.size(); ++n) {
        SCOPED_TRACE(n);
        changes[n]();
        EXPECT_FALSE(poll_live_preview());
        EXPECT_TRUE(edit_screen_backdrop().current);
    }
    // A drag that comes back to where its picture was made shows that picture's
    // scene again: the picture is current again the moment it gets there.
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 560, 140);
    edit_motion(540, 140);
    settle();
    edit_motion(520, 140);
    EXPECT_FALSE(edit_screen_backdrop().current);
    edit_motion(540, 140);
    EXPECT_TRUE(edit_screen_backdrop().current);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 540, 140);
}

// Live and the Edit Screen share one render: both show it.
TEST_F(EditScreenRender, WithLiveTooBothWindowsShowTheSamePicture) {
    panel_controls.render_in_edit_screen_checkbox->toggle();
    panel_controls.live_checkbox->toggle();
    settle();
    ASSERT_TRUE(edit_screen_backdrop().current);
    EXPECT_GE(window_log.render_window_shows, 1);
    EXPECT_EQ(std::vector<std::uint32_t>(frame_image->pixels, frame_image->pixels + IMAGE_PIXELS), backdrop_pixels());
    EXPECT_EQ(panel_controls.playback_text->label, "Playback: frame 5 (Live)");
}

TEST_F(EditScreenRender, ANewEditorHasNoPicture) {
    panel_controls.render_in_edit_screen_checkbox->toggle();
    settle();
    ASSERT_NE(edit_screen_backdrop().pixels, nullptr);
    reset_editor();
    the_editor.settings.render_in_edit_screen = 1;
    EXPECT_EQ(edit_screen_backdrop().pixels, nullptr);
    the_editor.settings.render_in_edit_screen = 0;
}

}  // namespace
