// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's Easing column: which key it shows and sets, its choices and a custom
// curve's numbers, undo, and the timeline's marks of eased and held keys.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/animation_jobs.h"
#include "app/live_preview_job.h"
#include "app/panel_controls.h"
#include "app/playback.h"
#include "app/render_settings.h"
#include "editor/edit_input.h"
#include "editor/timeline.h"
#include "editor_fixture.h"
#include "render/renderer.h"

namespace {

// Drives the panel's easing controls against a scene held in globals and checks that the stored
// keyframes, the panel and the timeline agree. A typical test starts from the selected two-key
// triangle, acts through controls, keys or the mouse, then reads back both the key's Easing and
// what the panel shows for it. The last test compares pixels instead, with frames it renders
// itself from a copy of the object. The enumerators are the choice control's integer values, so
// their order has to match the order of its entries.
enum Choice { LINEAR, EASE_IN, EASE_OUT, EASE_IN_OUT, HOLD, CUSTOM };

// key_easing() reads object 0 whatever is selected, so the triangle made in SetUp has to be the
// first object in the scene. A test that wants more objects adds them afterwards.
class EasingPanel : public EditorTest {
protected:
    // A triangle keyed at 1 (at x 100..140) and 11 (300 further right), selected.
    void SetUp() override {
        EditorTest::SetUp();
        object = add_object({{100, 100}, {140, 100}, {100, 140}}, {1, 11});
        // Both keys start with the same points. Moving the second by 300 over 10 frames gives 30 a
        // frame when linear, so at frame 6 a linear triangle stands 150 to the right.
        for (Point2f& p : the_scene.objects[object]->keyframes[1].points) p.x += 300;
        select(object);
    }
    // Assigning the selection does not by itself refresh the panel, so update_object_info()
    // follows it. Pass -1 for no selection.
    static void select(int selected) {
        editor_state.selected_object = selected;
        update_object_info(selected);
    }
    // The spinner takes a step, not a target: going from frame 1 to 6 spins it by 5.
    static void go_to_frame(int frame) { panel_controls.frame_spinner->spin(frame - editor_state.current_frame); }
    static const Easing& key_easing(int slot) { return the_scene.objects[0]->keyframes[slot].easing; }
    static Control& choice() { return *panel_controls.easing_choice; }
    static Control& field(int n) { return *panel_controls.easing_fields[n]; }
    static std::string key_text() { return panel_controls.easing_key_text->label; }
    int object = -1;
};

TEST_F(EasingPanel, ShowsAndSetsTheKeyAtTheFrameOrTheOneTheMotionComesFrom) {
    EXPECT_EQ(key_text(), "Key at frame 1");
    EXPECT_TRUE(choice().enabled);
    EXPECT_EQ(choice().int_value, LINEAR);

    choice().choose(EASE_IN);
    EXPECT_EQ(key_easing(0).kind, EasingKind::ease_in);
    EXPECT_EQ(key_easing(1).kind, EasingKind::linear);
    EXPECT_EQ(status_message(), "Eased object 0's key at frame 1: Ease In");
    EXPECT_TRUE(has_unsaved_changes());

    // Frame 6 has no key of its own, so the column works on slot 0, whose easing governs the
    // motion from frame 1 to 11.
    go_to_frame(6);
    EXPECT_EQ(key_text(), "Motion from the key at frame 1");
    EXPECT_EQ(choice().int_value, EASE_IN);
    choice().choose(HOLD);
    EXPECT_EQ(key_easing(0).kind, EasingKind::hold) << "the key the motion comes from";
    // The Edit Screen shows, and picks at, the held shape.
    Point2f shown[MAX_VERTICES];
    interpolate_object(object, 6.0f, shown);
    // Held, vertex 1 stays at its x of 140 until the next key; linear motion would have it at 290
    // here.
    EXPECT_EQ(shown[1].x, 140.0f);
    // A press and release without motion between them, at the held place of vertex 1. Picking
    // against the linear shape would find its nearest corner 110 away.
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 140, 100);
    edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 140, 100);
    EXPECT_EQ(editor_state.selected_object, object);
    EXPECT_EQ(editor_state.selected_vertex, 1);

    go_to_frame(11);
    EXPECT_EQ(key_text(), "Key at frame 11");
    EXPECT_EQ(choice().int_value, LINEAR);
    // Past the last key no motion comes from it: the column says so, and still sets
    // the timing it keeps.
    go_to_frame(30);
    EXPECT_EQ(key_text(), "After the last key (frame 11)");
    choice().choose(EASE_OUT);
    EXPECT_EQ(key_easing(1).kind, EasingKind::ease_out);
    // The choice made past the end went to the last key only; the hold set earlier on slot 0 is
    // untouched.
    EXPECT_EQ(key_easing(0).kind, EasingKind::hold);

    select(-1);
    EXPECT_EQ(key_text(), "Select an object");
    EXPECT_FALSE(choice().enabled);
}

TEST_F(EasingPanel, CustomStartsFromTheKeysCurveAndItsNumbersAreHeldToTheirRanges) {
    choice().choose(EASE_IN);
    for (int n = 0; n < 4; ++n) EXPECT_FALSE(field(n).shown);
    choice().choose(CUSTOM);
    // The numbers run x1, y1, x2, y2, so fields 0 and 2 are the x values and 1 and 3 the y values.
    // These four are the ease-in curve written as a cubic Bézier, so switching to Custom leaves
    // the motion as it was.
    const float start[4] = {0.42f, 0.0f, 1.0f, 1.0f};
    for (int n = 0; n < 4; ++n) {
        EXPECT_TRUE(field(n).shown);
        EXPECT_EQ(field(n).float_value, start[n]) << n;
    }
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.42f, 0, 1, 1}));

    // Typed out of order, so that a field writing to a neighbour's number would show. The y values
    // may leave 0 to 1, which lets the motion overshoot its keys.
    field(3).commit_decimal("1.55");
    field(1).commit_decimal("-0.55");
    field(0).commit_decimal("0.68");
    field(2).commit_decimal("0.27");
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.68f, -0.55f, 0.27f, 1.55f}));
    EXPECT_EQ(status_message(), "Eased object 0's key at frame 1: Custom (0.68, -0.55, 0.27, 1.55)");

    struct Typed {
        int field;
        const char* text;
        float value;  // what the field and the key then hold
    };
    // The x values are held to 0..1 and the y values to -5..5. Text that is no number leaves the
    // old value, so the last two rows expect the 5 that "7" was cut down to and must stay after
    // that row.
    const Typed typed[] = {{0, "2", 1.0f},     {2, "-1", 0.0f}, {1, "7", 5.0f},
                           {3, "-1e9", -5.0f}, {1, "abc", 5.0f}, {1, "nan", 5.0f}};
    for (const Typed& t : typed) {
        field(t.field).commit_decimal(t.text);
        EXPECT_EQ(field(t.field).float_value, t.value) << t.text;
        const Easing& e = key_easing(0);
        const float points[4] = {e.x1, e.y1, e.x2, e.y2};
        EXPECT_EQ(points[t.field], t.value) << t.text;
    }

    // Another key shows its own timing; Linear hides the numbers again.
    go_to_frame(11);
    EXPECT_EQ(choice().int_value, LINEAR);
    EXPECT_FALSE(field(0).shown);
}

TEST_F(EasingPanel, OneChoiceIsOneUndoStepAndACurvesNumbersTypedInARowAreOne) {
    choice().choose(EASE_OUT);
    choice().choose(CUSTOM);
    field(0).commit_decimal("0.1");
    field(1).commit_decimal("0.9");
    ASSERT_EQ(key_easing(0).kind, EasingKind::cubic_bezier);

    // The first undo takes back both typed numbers at once and lands on the curve as Custom first
    // made it, (0, 0, 0.58, 1), not on the state between the two entries.
    edit_key(CONTROL_Z);
    EXPECT_EQ(status_message(),
              "Undid: Eased object 0's key at frame 1 from Custom (0, 0, 0.58, 1) to Custom (0.1, 0.9, 0.58, 1)");
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0, 0, 0.58f, 1}));
    EXPECT_EQ(field(0).float_value, 0.0f);
    edit_key(CONTROL_Z);
    EXPECT_EQ(key_easing(0).kind, EasingKind::ease_out);
    EXPECT_EQ(choice().int_value, EASE_OUT) << "the panel shows the timing undo brought back";
    EXPECT_FALSE(field(0).shown);
    edit_key(CONTROL_Z);
    EXPECT_EQ(key_easing(0).kind, EasingKind::linear);
    EXPECT_EQ(choice().int_value, LINEAR);
    // Three redos match the three steps undone: Ease Out, Custom, and the pair of typed numbers.
    edit_key(CONTROL_Y);
    edit_key(CONTROL_Y);
    edit_key(CONTROL_Y);
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.1f, 0.9f, 0.58f, 1.0f}));
    EXPECT_EQ(choice().int_value, CUSTOM);
    EXPECT_EQ(field(1).float_value, 0.9f);
}

// The curve's handles are the same numbers: a drag sets them, held to what the
// curve shows, and the whole drag is one undo step.
TEST_F(EasingPanel, DraggingTheCurvesHandlesShapesTheCustomCurve) {
    Control& curve = *panel_controls.easing_curve;
    EXPECT_FALSE(curve.shown);
    choice().choose(EASE_IN_OUT);
    choice().choose(CUSTOM);
    EXPECT_TRUE(curve.shown);
    // Handle 0 is the pair live_float[0] and [1], handle 1 the pair [2] and [3].
    EXPECT_EQ(curve.live_float[0], 0.42f);
    EXPECT_EQ(curve.live_float[2], 0.58f);

    curve.drag_curve_handle(1, 0.3f, 1.2f);
    curve.drag_curve_handle(1, 0.25f, 1.5f);
    // Asked for (-0.5, -3), handle 0 stops at (0, -1). A drag is held to a narrower y range than
    // typing, which reaches -5. Handle 1 keeps the last of its two positions, (0.25, 1.5).
    curve.drag_curve_handle(0, -0.5f, -3.0f);
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.0f, -1.0f, 0.25f, 1.5f}));
    EXPECT_EQ(field(2).float_value, 0.25f) << "the fields show the dragged handle";
    EXPECT_EQ(field(1).float_value, -1.0f);

    // One undo reverts all three handle moves, on both handles, back to the Ease In Out numbers
    // that Custom began with.
    edit_key(CONTROL_Z);
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.42f, 0.0f, 0.58f, 1.0f}));
    EXPECT_EQ(curve.live_float[3], 1.0f) << "the curve shows the curve undo brought back";

    select(-1);
    curve.drag_curve_handle(0, 0.5f, 0.5f);
    select(object);
    EXPECT_TRUE(same_easing(key_easing(0), Easing{EasingKind::cubic_bezier, 0.42f, 0.0f, 0.58f, 1.0f}))
        << "without a selection the curve is off";
}

TEST_F(EasingPanel, TheTimelineMarksEasedAndHeldKeys) {
    add_object({{0, 0}, {10, 0}, {0, 10}}, {1, 20, 30});
    the_scene.objects[0]->keyframes[1].easing.kind = EasingKind::hold;      // frame 11, selected
    the_scene.objects[1]->keyframes[0].easing.kind = EasingKind::hold;      // frame 1
    the_scene.objects[1]->keyframes[1].easing.kind = EasingKind::ease_out;  // frame 20
    the_scene.objects[0]->keyframes[0].easing.kind = EasingKind::ease_in;   // frame 1, selected
    // The result is indexed by frame, and the second argument is the selected object, or -1 for
    // none. At frame 1 object 0 is eased and object 1 held, so the two calls below give different
    // marks.
    auto timings = timeline_key_timings(the_scene, 0);
    EXPECT_EQ(timings[1], KeyTiming::Eased) << "the selected object's key decides";
    EXPECT_EQ(timings[11], KeyTiming::Hold);
    EXPECT_EQ(timings[20], KeyTiming::Eased);
    EXPECT_EQ(timings[30], KeyTiming::Linear);
    // A frame without a key reads Linear too, the same as a linear key.
    EXPECT_EQ(timings[5], KeyTiming::Linear);
    timings = timeline_key_timings(the_scene, -1);
    EXPECT_EQ(timings[1], KeyTiming::Hold) << "a hold among other keys shows";
    the_scene.objects[0]->keyframes[0].easing.kind = EasingKind::linear;
    // Even a linear key of the selected object outranks another object's hold at the same frame.
    EXPECT_EQ(timeline_key_timings(the_scene, 0)[1], KeyTiming::Linear);
    EXPECT_EQ(timeline_key_timings(the_scene, 1)[1], KeyTiming::Hold);

    const std::vector<int> drawn = panel_controls.timeline_strip->timings();
    // Frames index the strip's list directly, so 101 entries reach up to frame 100.
    ASSERT_EQ(drawn.size(), 101u);
    EXPECT_EQ(drawn[11], static_cast<int>(KeyTiming::Hold));
}

TEST_F(EasingPanel, AKeyMadeByADragTakesTheTimingOfTheMotionItCuts) {
    choice().choose(EASE_IN_OUT);
    go_to_frame(6);
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 140);
    Point2f shown[MAX_VERTICES];
    // Ease In Out is symmetric, so halfway between the keys it is also halfway along: vertex 2 is
    // near (250, 140).
    interpolate_object(object, 6.0f, shown);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 100, 140);
    const int x = static_cast<int>(shown[2].x), y = static_cast<int>(shown[2].y);
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, x, y);
    ASSERT_EQ(editor_state.selected_object, object);
    // Frame 6 had no key, so moving the vertex there inserts one. It becomes slot 1 and the key at
    // frame 11 moves to slot 2.
    edit_motion(x + 5, y);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, x + 5, y);
    ASSERT_EQ(key_frames(object), (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(key_easing(1).kind, EasingKind::ease_in_out);
    EXPECT_EQ(key_text(), "Key at frame 6");
    EXPECT_EQ(choice().int_value, EASE_IN_OUT);
}

// The pictures the editor makes from the scene in memory, the live preview and a
// range rendered in the background with motion blur, show the eased motion: each
// is the frame the renderer makes of the eased scene, not of the linear one.
TEST_F(EasingPanel, TheLivePreviewAndARenderedRangeShowTheEasedMotion) {
    if (!frame_image) frame_image = create_frame_image();
    choice().choose(EASE_IN);
    RenderWorkspacePtr workspace = create_render_workspace();
    // The pixels are a separate array, so the deleter frees them before the struct that points to
    // them.
    const std::unique_ptr<FrameImage, void (*)(FrameImage*)> image(create_frame_image(), [](FrameImage* made) {
        delete[] made->pixels;
        delete made;
    });
    // Renders a copy of the object, so the linear variant can reset its easing without touching
    // the_scene. Only slot 0 matters, as every frame compared lies between keys 1 and 11. The
    // scene merely points at the copy, which record keeps alive through the render, and the pixels
    // are copied out because the next call reuses the image.
    auto rendered = [&](bool eased, int frame) {
        auto record = std::make_unique<SceneObject>(*the_scene.objects[0]);
        if (!eased) record->keyframes[0].easing = Easing{};
        Scene scene;
        scene.object_count = 1;
        scene.objects[0] = record.get();
        render_frame(*workspace, *image, scene, frame, current_render_options());
        return std::vector<uint32_t>(image->pixels, image->pixels + IMAGE_PIXELS);
    };
    auto wait_for_jobs = [] {
        // Gives up after 60000 polls, at least a minute of sleeping, so a job that never finishes
        // cannot keep this loop going.
        for (int polls = 0; poll_animation_jobs() && polls < 60000; ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    // rendered() reads the same settings through current_render_options(), so they must not change
    // between a job and the comparison with it.
    render_settings.antialias = 1;
    render_settings.aa_samples = 4;
    go_to_frame(6);
    live_preview_on = 1;
    follow_with_live_preview();
    wait_for_jobs();
    const std::vector<uint32_t> live(frame_image->pixels, frame_image->pixels + IMAGE_PIXELS);
    EXPECT_TRUE(live == rendered(true, 6)) << "the live preview is not the eased frame";
    // Guards against a comparison that would pass with easing ignored: at frame 6 ease-in has
    // covered about 0.315 of the way, some 95 of the 300, against 150 for linear.
    EXPECT_FALSE(live == rendered(false, 6)) << "easing changes nothing at frame 6";
    live_preview_on = 0;

    render_settings.motion_blur = 1;
    render_settings.mb_samples = 5;
    render_settings.frame_mode = 1;
    // Both ends are included, giving the three pictures 2, 3 and 4. All lie strictly between the
    // keys, where ease-in and linear motion differ.
    render_settings.start_frame = 2;
    render_settings.end_frame = 4;
    panel_controls.render_button->click();
    wait_for_jobs();
    const auto& frames = playback_frames();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& picture : frames) {
        SCOPED_TRACE(picture->frame);
        const int frame = static_cast<int>(picture->frame);
        EXPECT_TRUE(picture->pixels == rendered(true, frame));
        EXPECT_FALSE(picture->pixels == rendered(false, frame));
    }
}

}  // namespace
