// SPDX-License-Identifier: GPL-3.0-or-later
// Seeing the animation: the words of a background render (progress, the remaining
// time, the status line at its end), the timeline's marks and the frame under the
// mouse, picking a frame there as the spinner's arrows do, and the onion skin's
// neighbouring keys and its "o" key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/animation_jobs.h"
#include "app/live_preview_job.h"
#include "app/outline_playback.h"
#include "app/playback.h"
#include "app/render_progress.h"
#include "editor/edit_input.h"
#include "editor/timeline.h"
#include "editor_fixture.h"
#include "render/frame_image.h"

namespace {

// ---- the words of a background render ----

TEST(RenderProgress, RemainingTimeIsThePaceSoFarTimesTheFramesLeft) {
    struct Case {
        long done, total;
        double elapsed, remaining;
    };
    const Case cases[] = {
        {0, 100, 0.5, -1},   // no frame done: no pace yet
        {1, 100, 0.5, 49.5},
        {25, 100, 10, 30},
        {99, 100, 9.9, 0.1},
        {100, 100, 12, 0},   // finished
        {3, 3, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(remaining_seconds(c.done, c.total, c.elapsed), c.remaining)
            << c.done << " of " << c.total << " in " << c.elapsed;
    }
}

TEST(RenderProgress, TextNamesTheFrameBeingRenderedTheTimeAndWhatIsLeft) {
    EXPECT_EQ(progress_text(0, 100, 0.34), "frame 1 of 100, 0.3 s");
    EXPECT_EQ(progress_text(36, 100, 7.2), "frame 37 of 100, 7.2 s, 12.8 s left");
    EXPECT_EQ(progress_text(100, 100, 20), "frame 100 of 100, 20.0 s, 0.0 s left");
}

TEST(RenderProgress, OutcomeNamesTheFilesWrittenAndTheList) {
    struct Case {
        RangeOutcome outcome;
        std::string text;
    };
    auto outcome = [](std::string label, long first, long last, long done, bool cancelled, bool failed,
                      std::string error) {
        RangeOutcome o;
        o.label = std::move(label);
        o.first = first;
        o.last = last;
        o.frames_done = done;
        o.cancelled = cancelled;
        o.failed = failed;
        o.error = std::move(error);
        o.elapsed_seconds = 0.84;
        return o;
    };
    const Case cases[] = {
        {outcome("walk", 1, 10, 10, false, false, ""), "Rendered walk.1.ppm .. walk.10.ppm and walk.list in 0.8 s"},
        {outcome("out/walk", 4, 4, 1, false, false, ""), "Rendered out/walk.4.ppm and out/walk.list in 0.8 s"},
        {outcome("walk", 1, 10, 4, true, false, ""), "Cancelled after walk.1.ppm .. walk.4.ppm; walk.list names them"},
        {outcome("walk", 3, 10, 0, true, false, ""), "Cancelled before the first frame; walk.list is empty"},
        {outcome("walk", 2, 10, 2, false, true, "cannot write walk.4.ppm: No space left on device"),
         "Cannot write walk.4.ppm: No space left on device; wrote walk.2.ppm .. walk.3.ppm, walk.list names them"},
        {outcome("walk", 1, 10, 0, false, true, "cannot write walk.1.ppm: Permission denied"),
         "Cannot write walk.1.ppm: Permission denied; walk.list is empty"},
        {outcome("", 1, 5, 5, false, false, ""), "Rendered frames 1 .. 5 in 0.8 s (no files: Render Out is empty)"},
        {outcome("", 7, 9, 1, true, false, ""), "Cancelled after frame 7 (no files: Render Out is empty)"},
    };
    for (const Case& c : cases) EXPECT_EQ(range_outcome_text(c.outcome), c.text);
}

TEST(RenderProgress, TheBarSaysBrieflyHowARangeEnded) {
    auto outcome = [](long done, bool cancelled, bool failed) {
        RangeOutcome o;
        o.label = "a/long/folder/name/for/the/frames/walk";
        o.first = 1;
        o.last = 100;
        o.frames_done = done;
        o.cancelled = cancelled;
        o.failed = failed;
        o.error = "cannot write a/long/folder/name/for/the/frames/walk.8.ppm: No space left on device";
        o.elapsed_seconds = 12.34;
        return o;
    };
    EXPECT_EQ(range_ended_bar_text(outcome(100, false, false)), "Done: 100 frames in 12.3 s");
    EXPECT_EQ(range_ended_bar_text(outcome(7, true, false)), "Cancelled: 7 of 100 frames");
    EXPECT_EQ(range_ended_bar_text(outcome(7, false, true)), "Failed: 7 of 100 frames");
}

// ---- the timeline ----

TEST(Timeline, FrameUnderTheMouseIsItsCellClampedToTheEnds) {
    struct Case {
        float x;
        int frame;
    };
    // A strip of 100 frames, 3 pixels each, from x 10.
    const Case cases[] = {{10, 1}, {12.9f, 1}, {13, 2}, {10 + 3 * 36.5f, 37}, {309.9f, 100},
                          {310, 100}, {500, 100}, {9.9f, 1}, {-40, 1}};
    for (const Case& c : cases) EXPECT_EQ(timeline_frame_at(c.x, 10, 300), c.frame) << "x " << c.x;
}

// "1 10 [37] 40": the frames numbered, the current one in brackets.
std::string numbered(const std::vector<TimelineNumber>& numbers) {
    std::string text;
    for (const TimelineNumber& number : numbers) {
        text += (text.empty() ? "" : " ") +
                (number.current ? "[" + std::to_string(number.frame) + "]" : std::to_string(number.frame));
    }
    return text;
}

TEST(Timeline, NumbersTheFirstFrameEveryTenthAndTheCurrentOneWhichNothingCrowds) {
    struct Case {
        float width;
        int current;
        const char* numbers;
    };
    // Digits 7 pixels wide and 7 pixels apart at least, as the panel's font has them.
    const Case cases[] = {
        {1000, 37, "1 10 20 30 [37] 40 50 60 70 80 90 100"},
        {1000, 40, "1 10 20 30 [40] 50 60 70 80 90 100"},    // not twice
        {1000, 41, "1 10 20 30 [41] 50 60 70 80 90 100"},    // 40 would touch it
        {1000, 1, "[1] 10 20 30 40 50 60 70 80 90 100"},
        {1000, 2, "[2] 10 20 30 40 50 60 70 80 90 100"},     // frame 1 gives way
        {1000, 11, "1 [11] 20 30 40 50 60 70 80 90 100"},
        {1000, 99, "1 10 20 30 40 50 60 70 80 90 [99]"},
        {1000, 100, "1 10 20 30 40 50 60 70 80 90 [100]"},
        {300, 37, "1 10 20 30 [37] 50 60 70 80 100"},      // 3 pixels a frame: 90 gives way to 100
        {250, 37, "1 20 [37] 60 80 100"},                   // 2.5: every twentieth
        {120, 50, "1 [50] 100"},                             // every fiftieth
        {1000, 0, "1 10 20 30 40 50 60 70 80 90 100"},       // no current frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide at frame " + std::to_string(c.current));
        const std::vector<TimelineNumber> numbers = timeline_numbers(100, c.current, c.width, 7, 7);
        EXPECT_EQ(numbered(numbers), c.numbers);
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            const TimelineNumber& number = numbers[n];
            EXPECT_GE(number.left, 0.0f);
            EXPECT_LE(number.left + number.width, c.width);
            EXPECT_FLOAT_EQ(number.width, 7.0f * static_cast<float>(std::to_string(number.frame).size()));
            if (n > 0) {
                EXPECT_GE(number.left, numbers[n - 1].left + numbers[n - 1].width + 7) << "crowded";
            }
        }
    }
    // Centred under its cell where the strip has room: frame 37 of 100 on 1000
    // pixels is the cell 360..370, its two digits 14 pixels wide.
    const auto numbers = timeline_numbers(100, 37, 1000, 7, 7);
    EXPECT_FLOAT_EQ(numbers[4].left, 358.0f);
    EXPECT_FLOAT_EQ(numbers.back().left, 1000.0f - 21.0f) << "held within the strip";
}

class AnimationView : public EditorTest {};

TEST_F(AnimationView, TimelineMarksEveryKeyAndTheSelectedObjectsMoreStrongly) {
    add_object({{1, 1}, {5, 1}, {3, 4}}, {1, 10, 40});
    add_object({{1, 1}, {5, 1}, {3, 4}}, {1, 20, 40, 100});
    const auto marks = timeline_marks(the_scene, 1);
    for (int frame = 1; frame <= TIMELINE_FRAMES; ++frame) {
        KeyMark expected = KeyMark::None;
        if (frame == 10) expected = KeyMark::AnyObject;
        if (frame == 1 || frame == 20 || frame == 40 || frame == 100) expected = KeyMark::SelectedObject;
        EXPECT_EQ(marks[frame], expected) << "frame " << frame;
    }
    const auto unselected = timeline_marks(the_scene, -1);
    EXPECT_EQ(unselected[20], KeyMark::AnyObject);
    EXPECT_EQ(unselected[55], KeyMark::None);
}

TEST_F(AnimationView, PickingAFrameInTheTimelineActsAsTheSpinnerDoes) {
    add_object({{1, 1}, {5, 1}, {3, 4}}, {1, 5});
    const int redraws = window_log.edit_screen_redraws;
    panel_controls.timeline_strip->pick_frame(5);
    EXPECT_EQ(editor_state.current_frame, 5);
    EXPECT_EQ(panel_controls.frame_spinner->int_value, 5);
    EXPECT_TRUE(panel_controls.delete_keyframe_button->enabled);  // the spinner's callback ran
    EXPECT_GT(window_log.edit_screen_redraws, redraws);
    panel_controls.timeline_strip->pick_frame(6);
    EXPECT_EQ(editor_state.current_frame, 6);
    EXPECT_FALSE(panel_controls.delete_keyframe_button->enabled);
    panel_controls.timeline_strip->pick_frame(250);  // clamped as the spinner clamps
    EXPECT_EQ(editor_state.current_frame, 100);
}

// With an object selected, its key marks in the timeline are handles: a press picks
// one, a drag carries it to another frame, Delete (over the panel) removes it; the
// other objects' keys stay, and each edit is one undo step.
TEST_F(AnimationView, TheSelectedObjectsKeysArePickedCarriedAndDeletedInTheTimeline) {
    add_object({{1, 1}, {50, 1}, {30, 40}}, {1, 5, 9});
    add_object({{100, 1}, {150, 1}, {130, 40}}, {1, 5});
    Control& timeline = *panel_controls.timeline_strip;
    const auto frames = [](int object) {
        std::vector<int> out;
        for (int k = 0; k < the_scene.objects[object]->keyframe_count; ++k)
            out.push_back(the_scene.objects[object]->keyframes[k].frame);
        return out;
    };
    timeline.press_frame(5);  // nothing selected: a press only picks the frame
    timeline.release_at_frame(5);
    EXPECT_EQ(editor_state.current_frame, 5);
    EXPECT_EQ(picked_key_frame(), 0);

    editor_state.selected_object = 0;
    timeline.press_frame(5);
    EXPECT_EQ(picked_key_frame(), 5);
    EXPECT_EQ(timeline.marks()[5], static_cast<int>(KeyMark::PickedKey));
    timeline.drag_to_frame(6);
    timeline.drag_to_frame(12);
    EXPECT_EQ(editor_state.current_frame, 5);  // carrying a key does not move the frame
    timeline.release_at_frame(12);
    EXPECT_EQ(status_message(), "Moved object 0's key from frame 5 to frame 12");
    EXPECT_EQ(frames(0), (std::vector<int>{1, 9, 12}));
    EXPECT_EQ(frames(1), (std::vector<int>{1, 5}));
    EXPECT_EQ(editor_state.current_frame, 12);
    EXPECT_EQ(picked_key_frame(), 12);

    timeline.press_frame(12);  // dropped where it was picked: nothing changes
    timeline.release_at_frame(12);
    timeline.press_frame(12);
    timeline.release_at_frame(9);
    EXPECT_EQ(status_message(), "Refused: object 0 already has a key at frame 9");
    timeline.press_frame(1);
    timeline.release_at_frame(3);
    EXPECT_EQ(status_message(), "Refused: the key at frame 1 stays");
    EXPECT_EQ(frames(0), (std::vector<int>{1, 9, 12}));

    timeline.press_frame(9);
    timeline.release_at_frame(9);
    delete_picked_key();
    EXPECT_EQ(status_message(), "Deleted object 0's key at frame 9");
    EXPECT_EQ(frames(0), (std::vector<int>{1, 12}));
    delete_picked_key();  // nothing picked any more
    EXPECT_EQ(status_message(), "Pick a key of the selected object in the timeline first");
    timeline.press_frame(7);  // no key of the object there: the pick goes
    EXPECT_EQ(picked_key_frame(), 0);

    edit_key(CONTROL_Z);
    EXPECT_EQ(frames(0), (std::vector<int>{1, 9, 12}));
    edit_key(CONTROL_Z);
    EXPECT_EQ(frames(0), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(frames(1), (std::vector<int>{1, 5}));

    editor_state.selected_object = 1;  // the pick belongs to the object it was made on
    editor_state.selected_key_object = 0;
    editor_state.selected_key_frame = 5;
    EXPECT_EQ(picked_key_frame(), 0);
}

// ---- the live preview follows changes, not drawing ----

TEST_F(AnimationView, TheLivePreviewIsAskedForByEveryChangeOfSceneFrameOrSettingAndNotByARedraw) {
    static int asked = 0;
    asked = 0;
    editor_hooks.follow_changes = [] { ++asked; };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"a triangle drawn", [] {
             for (auto [x, y] : {std::pair{100, 100}, {300, 120}, {200, 300}}) {
                 edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x, y);
                 edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x, y);
             }
             edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 550, 380);
         }},
        {"a step of a drag", [] {
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
             edit_motion(120, 100);
             const int before = asked;
             edit_motion(130, 100);
             EXPECT_GT(asked, before) << "the drag's later steps";
             edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 130, 100);
         }},
        {"undo", [] { edit_key(CONTROL_Z); }},
        {"redo", [] { edit_key(CONTROL_Y); }},
        {"the next frame", [] { edit_key('.'); }},
        {"a frame picked in the timeline", [] { panel_controls.timeline_strip->pick_frame(40); }},
        {"an easing chosen", [] {
             edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 130, 100);
             edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 130, 100);
             panel_controls.easing_choice->choose(static_cast<int>(EasingKind::hold));
             EXPECT_EQ(the_scene.objects[0]->keyframes[0].easing.kind, EasingKind::hold);
         }},
        {"a sample count", [] { panel_controls.aa_samples_field->set_int_val(25); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = asked;
        step.act();
        EXPECT_GT(asked, before);
    }
    const int before = asked;
    request_redraw();  // a redraw alone, as any window event causes
    EXPECT_EQ(asked, before);
}

// ---- the onion skin ----

TEST_F(AnimationView, NeighbourKeysAreTheNearestBeforeAndAfterInAnyOrder) {
    // Slots out of frame order, as a loaded file may have them.
    const int object = add_object({{1, 1}, {5, 1}, {3, 4}}, {30, 1, 60, 10});
    const SceneObject& record = *the_scene.objects[object];
    struct Case {
        int frame, previous_frame, next_frame;  // 0: none
    };
    const Case cases[] = {{1, 0, 10}, {5, 1, 10}, {10, 1, 30}, {29, 10, 30}, {45, 30, 60}, {60, 30, 0}, {99, 60, 0}};
    for (const Case& c : cases) {
        const NeighbourKeys keys = neighbour_keys(record, c.frame);
        EXPECT_EQ(keys.previous < 0 ? 0 : record.keyframes[keys.previous].frame, c.previous_frame) << c.frame;
        EXPECT_EQ(keys.next < 0 ? 0 : record.keyframes[keys.next].frame, c.next_frame) << c.frame;
    }
}

TEST_F(AnimationView, TheOnionSkinShowsTheSelectedObjectsAloneOrEveryObject) {
    for (int i = 0; i < 3; ++i) add_object({{1, 1}, {5, 1}, {3, 4}}, {1, 10});
    struct Case {
        int selected;
        unsigned set;  // several selected: bit i for object i
        bool shown[3];
    };
    // -1 and an index a load has left past the end select nothing.
    const Case cases[] = {{-1, 0, {true, true, true}}, {7, 0, {true, true, true}}, {1, 0, {false, true, false}},
                          {0, 0, {true, false, false}}, {2, 0b101, {true, false, true}},
                          {1, 0b111, {true, true, true}}};
    for (const Case& c : cases)
        for (int object = 0; object < 3; ++object)
            EXPECT_EQ(onion_skin_shows(the_scene, c.selected, object, c.set), c.shown[object])
                << "selected " << c.selected << ", set " << c.set << ", object " << object;
}

TEST_F(AnimationView, TheOKeySwitchesTheOnionSkinAndItsCheckbox) {
    onion_skin = 0;
    panel_controls.onion_skin_checkbox->set_int_val(0);
    for (int on : {1, 0, 1}) {
        const int redraws = window_log.edit_screen_redraws;
        edit_key('o');
        EXPECT_EQ(onion_skin, on);
        EXPECT_EQ(panel_controls.onion_skin_checkbox->int_value, on);
        EXPECT_GT(window_log.edit_screen_redraws, redraws);
    }
    panel_controls.onion_skin_checkbox->toggle();  // and the checkbox switches it back
    EXPECT_EQ(onion_skin, 0);
    EXPECT_EQ(std::string(status_message()), "");  // not an edit of the scene
    EXPECT_EQ(undo_steps(), 0u);
}

// Space over the Edit Screen: the frames 1 to the last key, round and round at the
// Playback FPS, the spinner following, until Space or a click stops them.
TEST_F(AnimationView, PlayingTheOutlinesStepsRoundToTheLastKeyUntilStopped) {
    static int interval = 0;
    interval = 0;
    editor_hooks.start_playback_timer = [](int ms) { interval = ms; };
    add_object({{10, 10}, {50, 10}, {30, 40}}, {1});
    outline_playback_toggle();
    EXPECT_FALSE(outline_playback_playing());
    EXPECT_EQ(status_message(), "Nothing to play: no object has a key after frame 1");
    EXPECT_EQ(interval, 0);

    add_object({{10, 10}, {50, 10}, {30, 40}}, {1, 4});
    playback_fps = 20;
    panel_controls.frame_spinner->set_int_val(3);
    outline_playback_toggle();
    EXPECT_TRUE(outline_playback_playing());
    EXPECT_EQ(status_message(), "Playing frames 1 to 4 (Space stops)");
    EXPECT_EQ(interval, 50);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(outline_playback_tick());
        frames.push_back(editor_state.current_frame);
        EXPECT_EQ(panel_controls.frame_spinner->int_value, editor_state.current_frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{4, 1, 2, 3, 4}));
    EXPECT_TRUE(panel_controls.delete_keyframe_button->enabled);  // follows the frame: a key at 4
    outline_playback_toggle();
    EXPECT_EQ(status_message(), "Stopped at frame 4");
    EXPECT_FALSE(outline_playback_tick());
    EXPECT_EQ(editor_state.current_frame, 4);

    // The scene loses its later keys while playing: playback stops.
    outline_playback_toggle();
    panel_controls.frame_spinner->set_int_val(4);
    delete_keyframes_at_frame(0);
    EXPECT_FALSE(outline_playback_tick());
    EXPECT_FALSE(outline_playback_playing());
    outline_playback_stop();  // not playing: nothing
    EXPECT_EQ(status_message(), "Stopped at frame 4");
}

TEST_F(AnimationView, RenderTurnsIntoCancelWhileARangeRunsAndNeverQueuesASecond) {
    add_object({{100, 100}, {300, 120}, {200, 300}}, {1});
    render_settings.antialias = 1;
    render_settings.aa_samples = 81;
    render_settings.frame_mode = 1;
    panel_controls.render_button->click();
    ASSERT_TRUE(range_render_running());
    EXPECT_EQ(panel_controls.render_button->label, "Cancel");
    EXPECT_FALSE(start_range_render(1, 2, current_render_options(), ""));  // refused, not queued
    panel_controls.render_button->click();  // Cancel
    EXPECT_EQ(status_message(), "Cancelling ...");
    panel_controls.render_button->click();  // again, before the frame under way is done
    if (range_render_running()) {
        EXPECT_EQ(status_message(), "Still cancelling: the render stops once the frame under way is done");
    }
    wait_for_range_render();
    EXPECT_FALSE(range_render_running());
    EXPECT_EQ(panel_controls.render_button->label, "Render!");
    const long shown = static_cast<long>(playback_frames().size());
    EXPECT_LT(shown, 100);
    const std::string expected = shown == 0 ? "Cancelled after no frame (no files: Render Out is empty)"
                                 : shown == 1
                                     ? "Cancelled after frame 1 (no files: Render Out is empty)"
                                     : "Cancelled after frames 1 .. " + std::to_string(shown) +
                                           " (no files: Render Out is empty)";
    EXPECT_EQ(status_message(), expected);
    for (long k = 0; k < shown; ++k) EXPECT_EQ(playback_frames()[k]->frame, k + 1);
    // The bar says briefly how far the range got (the status line has the rest)...
    const std::string ended = "Cancelled: " + std::to_string(shown) + " of 100 frames";
    EXPECT_EQ(panel_controls.render_progress_bar->label, ended);
    // ...and keeps saying it while other jobs are polled, such as the live preview.
    live_preview_on = 1;
    follow_with_live_preview();
    for (int poll = 0; poll < 3; ++poll) poll_animation_jobs();
    EXPECT_EQ(panel_controls.render_progress_bar->label, ended);
    EXPECT_EQ(panel_controls.render_button->label, "Render!");
}

// The editor polls its jobs until a poll says nothing is left, as the job timer does.
// A range that ends between a poll's questions must still be taken in by a later
// poll: its outcome said, its last frame in playback, Render! back.
TEST_F(AnimationView, PollingGoesOnUntilTheEndOfTheRangeIsTakenIn) {
    if (!frame_image) frame_image = create_frame_image();
    add_object({{100, 100}, {140, 110}, {120, 150}}, {1});
    for (int round = 0; round < 300; ++round) {
        ASSERT_TRUE(start_range_render(1, 1, current_render_options(), "")) << "round " << round;
        while (poll_animation_jobs()) {
        }
        ASSERT_FALSE(range_render_running()) << "round " << round;
        ASSERT_EQ(status_message().rfind("Rendered frame 1 in ", 0), 0u) << "round " << round << ": " << status_message();
        ASSERT_EQ(playback_frames().size(), 1u) << "round " << round;
        ASSERT_EQ(panel_controls.render_button->label, "Render!") << "round " << round;
        report("");
    }
}

// The bar tells how the last render ended, also one refused before its first frame
// and one frame rendered at once: never an earlier range's outcome.
TEST_F(AnimationView, TheBarTellsHowTheLastRenderEndedRefusalsIncluded) {
    if (!frame_image) frame_image = create_frame_image();
    add_object({{100, 100}, {140, 110}, {120, 150}}, {1});
    char pattern[] = "/tmp/tweenly-bar-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    struct Case {
        const char* name;
        std::string label;
        int frame_mode, start, end;
        std::string bar;  // its start, for those that name a time
        float fraction;
    };
    const Case cases[] = {
        {"a folder that does not exist", folder + "/nodir/x", 1, 1, 30, "Failed: 0 of 30 frames", 0},
        {"a start after the end", "", 1, 40, 10, "Rendered nothing", 0},
        {"a start after the end, with a label", folder + "/x", 1, 40, 10, "Rendered nothing", 0},
        {"This Frame Only", "", 0, 1, 100, "Done: 1 frame in ", 1},
        {"This Frame Only to a folder that does not exist", folder + "/nodir/x", 0, 1, 100,
         "Failed: 0 of 1 frames", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First a range that ends well...
        std::snprintf(render_settings.output_label, TEXT_FIELD_SIZE, "%s", "");
        render_settings.frame_mode = 1;
        render_settings.start_frame = 1;
        render_settings.end_frame = 2;
        panel_controls.render_button->click();
        wait_for_range_render();
        ASSERT_EQ(panel_controls.render_progress_bar->label.rfind("Done: 2 frames in ", 0), 0u);
        // ...then the render of the case.
        std::snprintf(render_settings.output_label, TEXT_FIELD_SIZE, "%s", c.label.c_str());
        render_settings.frame_mode = c.frame_mode;
        render_settings.start_frame = c.start;
        render_settings.end_frame = c.end;
        panel_controls.render_button->click();
        EXPECT_FALSE(range_render_running());
        EXPECT_EQ(panel_controls.render_progress_bar->label.rfind(c.bar, 0), 0u)
            << panel_controls.render_progress_bar->label;
        EXPECT_FLOAT_EQ(panel_controls.render_progress_bar->fraction, c.fraction);
        EXPECT_EQ(panel_controls.render_button->label, "Render!");
    }
    std::filesystem::remove_all(folder);
}

// The Playback line names the frame the Render Window shows: a range's newest
// frame as it arrives, the frame playback steps to, a frame rendered alone, a live
// picture.
TEST_F(AnimationView, ThePlaybackLineNamesWhatTheRenderWindowShows) {
    if (!frame_image) frame_image = create_frame_image();
    add_object({{100, 100}, {140, 110}, {120, 150}}, {1, 20});
    const std::string& line = panel_controls.playback_text->label;
    render_settings.antialias = 1;
    render_settings.aa_samples = 16;
    render_settings.frame_mode = 1;
    render_settings.end_frame = 20;
    panel_controls.render_button->click();
    while (poll_animation_jobs()) {
        const auto& frames = playback_frames();
        if (!frames.empty()) {
            const std::string count = std::to_string(frames.size());
            EXPECT_EQ(line, "Playback: frame " + std::to_string(frames.back()->frame) + " (" + count + " of " + count + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(line, "Playback: frame 20 (20 of 20)");

    panel_controls.frame_spinner->set_int_val(30);
    render_settings.frame_mode = 0;
    panel_controls.render_button->click();
    EXPECT_EQ(line, "Playback: frame 30 (This Frame Only)");
    playback_step(1);  // from the last picture round to the first
    EXPECT_EQ(line, "Playback: frame 1 (1 of 20)");

    live_preview_on = 1;
    panel_controls.frame_spinner->set_int_val(6);
    follow_with_live_preview();
    while (poll_animation_jobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(line, "Playback: frame 6 (Live)");
    playback_step(-1);
    EXPECT_EQ(line, "Playback: frame 20 (20 of 20)");
}

TEST(ProgressBar, HoldsItsFractionWithinZeroToOneAndShowsItsText) {
    const std::unique_ptr<PanelWindow> window = create_panel_window("test", 0, 0);
    Control* bar = window->add_progress_bar_to_panel(nullptr, "");
    for (const auto& [given, held] : {std::pair{0.37f, 0.37f}, {-1.0f, 0.0f}, {2.5f, 1.0f}}) {
        bar->set_progress(given, "frame 37 of 100");
        EXPECT_FLOAT_EQ(bar->fraction, held);
        EXPECT_EQ(bar->label, "frame 37 of 100");
    }
}

}  // namespace
