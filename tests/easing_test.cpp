// SPDX-License-Identifier: GPL-3.0-or-later
// Keys that ease: the timing function, interpolation through it, key insertion and
// motion blur of eased motion.
#include <cmath>
#include <vector>

#include "render/renderer.h"
#include "tests/test_scenes.h"

namespace {

// Checks the timing function on its own first, against stored values and against points of the
// curve, and then through the code that relies on it: interpolation, key insertion, comparison of
// timings and motion blur. The timing that shapes a span is set on the key that starts it, so the
// tests write to a key's easing and look at the frames up to the next key. The constants here are
// shared by the tests and never change. Several expected positions rest on eased_progress itself,
// so a failure in the TimingFunction tests is best looked at before those further down.
constexpr Easing LINEAR{EasingKind::linear, 0, 0, 0, 0};
constexpr Easing EASE_IN{EasingKind::ease_in, 0, 0, 0, 0};
constexpr Easing EASE_OUT{EasingKind::ease_out, 0, 0, 0, 0};
constexpr Easing EASE_IN_OUT{EasingKind::ease_in_out, 0, 0, 0, 0};
constexpr Easing HOLD{EasingKind::hold, 0, 0, 0, 0};
constexpr Easing BACK{EasingKind::cubic_bezier, 0.68f, -0.55f, 0.27f, 1.55f};
// Slope 0 of x at s = 0.5: Newton's steps cannot finish there.
constexpr Easing FLAT_MIDDLE{EasingKind::cubic_bezier, 1.0f, 0.0f, 0.0f, 1.0f};

// The arguments are the two inner control points; the curve's ends stay at (0, 0) and (1, 1).
Easing bezier(float x1, float y1, float x2, float y2) { return {EasingKind::cubic_bezier, x1, y1, x2, y2}; }

// Values as CSS timing functions give them (worked out to 50 digits by bisection).
TEST(TimingFunction, GivesTheValuesOfCssTimingFunctions) {
    struct Case {
        const char* name;
        Easing easing;
        // d is the share of the time between two keys that has passed, e the share of the motion
        // expected by then.
        double d, e;
    };
    const Case cases[] = {
        {"ease-in", EASE_IN, 0.1, 0.01702660965156294},
        {"ease-in", EASE_IN, 0.25, 0.09346465071882486},
        {"ease-in", EASE_IN, 0.5, 0.3153568125725393},
        {"ease-in", EASE_IN, 0.9, 0.8394278457624665},
        {"ease-out", EASE_OUT, 0.25, 0.3781381308251098},
        {"ease-out", EASE_OUT, 0.5, 0.6846431874274607},
        {"ease-in-out", EASE_IN_OUT, 0.1, 0.019722453548311196},
        {"ease-in-out", EASE_IN_OUT, 0.5, 0.5},
        {"ease-in-out", EASE_IN_OUT, 0.75, 0.8708380689526802},
        {"back", BACK, 0.25, -0.08293509319176255},
        {"back", BACK, 0.5, 0.5965962920656002},
        {"back", BACK, 0.75, 1.0888243951121959},
        {"flat middle", FLAT_MIDDLE, 0.25, 0.029724605511925198},
        {"flat middle", FLAT_MIDDLE, 0.5, 0.5},
        {"flat middle", FLAT_MIDDLE, 0.9, 0.9962383250419168},
        {"linear", LINEAR, 0.3, 0.3},
        {"as a curve, linear", bezier(0.25f, 0.25f, 0.75f, 0.75f), 0.3, 0.3},
        {"hold", HOLD, 0.999, 0.0},
    };
    // A custom curve's points are floats (0.68f is not 0.68), which moves it by a float's precision.
    for (const Case& c : cases) {
        const double tolerance = c.easing.kind == EasingKind::cubic_bezier ? 1e-7 : 1e-10;
        EXPECT_NEAR(eased_progress(c.easing, c.d), c.e, tolerance) << c.name << " at " << c.d;
    }
}

// A point of the curve, worked out from its Bernstein form: the solver must find
// y for x wherever x rises, a flat stretch of x included.
TEST(TimingFunction, FindsThePointOfTheCurveAtEveryProgress) {
    // Some of these are flat in x at an end: with (0, 0, 0, 1) x is s cubed, flat at the start,
    // and with (1, 1, 1, 0) it is 1 - (1 - s) cubed, flat at the end. Others send y far outside
    // 0..1.
    const Easing curves[] = {EASE_IN, EASE_OUT, EASE_IN_OUT, BACK, FLAT_MIDDLE, bezier(0, 0, 0, 1),
                             bezier(1, 1, 1, 0), bezier(0, -5, 1, 5), bezier(0.1f, 4.0f, 0.2f, -3.0f)};
    for (const Easing& curve : curves) {
        // Turns the named kinds into control points too, so one formula serves them and the custom
        // curves.
        const EasingCurve c = easing_curve(curve);
        for (int i = 1; i < 1000; ++i) {
            const double s = i / 1000.0, r = 1 - s;
            // The first end point is 0 and drops out; the last is 1 and leaves s cubed.
            // FLAT_MIDDLE at s = 0.5 gives x = 0.375 + 0.125 = 0.5, and y the same.
            const double x = 3 * r * r * s * c.x1 + 3 * r * s * s * c.x2 + s * s * s;
            const double y = 3 * r * r * s * c.y1 + 3 * r * s * s * c.y2 + s * s * s;
            // At 0 and 1 the result is fixed whatever the curve, so such a point would say nothing
            // about the solver.
            if (x <= 0.0 || x >= 1.0) continue;
            // A solver that stops once x is close enough fails here. Near the middle of
            // FLAT_MIDDLE, x moves by 4 times the cube of the step in s: a step of 0.001 moves x
            // by 4e-9 but y by about 0.0015.
            EXPECT_NEAR(eased_progress(curve, x), y, 1e-9) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2
                                                          << " at s = " << s;
        }
    }
}

TEST(TimingFunction, EndsExactlyAtTheKeysAndRisesWhereTheCurveDoes) {
    const Easing all[] = {LINEAR, EASE_IN, EASE_OUT, EASE_IN_OUT, BACK, FLAT_MIDDLE, bezier(0, -5, 1, 5)};
    for (const Easing& easing : all) {
        EXPECT_EQ(eased_progress(easing, 0.0), 0.0);
        EXPECT_EQ(eased_progress(easing, 1.0), 1.0);
        // Progress outside 0..1 is clamped, also for curves that themselves leave that range
        // between the keys.
        EXPECT_EQ(eased_progress(easing, -0.5), 0.0);
        EXPECT_EQ(eased_progress(easing, 1.5), 1.0);
    }
    // A hold stays at 0 up to the end and jumps to 1 only there.
    EXPECT_EQ(eased_progress(HOLD, 0.0), 0.0);
    EXPECT_EQ(eased_progress(HOLD, 1.0), 1.0);

    // Monotone curves (y1, y2 in 0..1) never go back, float by float as interpolation rounds.
    const Easing monotone[] = {EASE_IN, EASE_OUT, EASE_IN_OUT, FLAT_MIDDLE, bezier(0.9f, 0.1f, 0.1f, 0.9f),
                               bezier(0, 1, 1, 0)};
    for (const Easing& easing : monotone) {
        float last = 0.0f;
        for (int i = 1; i <= 4096; ++i) {
            // Rounded to float before comparing, since a tiny step back in double could still show
            // up as one after rounding. Steps of 1/4096 are exact in binary, so the input adds no
            // error.
            const float e = static_cast<float>(eased_progress(easing, i / 4096.0));
            ASSERT_GE(e, last) << static_cast<int>(easing.kind) << " at " << i;
            ASSERT_LE(e, 1.0f);
            last = e;
        }
    }
    // The overshooting curve swings below 0 and above 1.
    EXPECT_LT(eased_progress(BACK, 0.2), -0.05);
    EXPECT_GT(eased_progress(BACK, 0.8), 1.05);
}

class EasedInterpolation : public SceneTest {
protected:
    // A triangle moving 300 pixels right from frame 1 to frame 11.
    SceneObject& moving(const Easing& easing) {
        // Each call adds another object to the scene and returns that one, so earlier objects
        // don't disturb a test that calls this in a loop.
        const int i = add_object(scene, make_object({{1, {{0, 100}, {20, 100}, {0, 140}}},
                                                     {11, {{300, 100}, {320, 100}, {300, 140}}}}));
        scene.objects[i]->keyframes[0].easing = easing;
        return *scene.objects[i];
    }
};

TEST_F(EasedInterpolation, PutsTheEasedProgressInTheBlend) {
    const Easing timings[] = {EASE_IN, EASE_OUT, EASE_IN_OUT, BACK, FLAT_MIDDLE};
    for (const Easing& easing : timings) {
        SceneObject& r = moving(easing);
        for (float time : {1.0f, 1.25f, 3.5f, 6.0f, 9.75f, 10.999f}) {
            // The comparisons below are exact, so this repeats the roundings: progress to float,
            // eased progress to float, the blend in double, and the result to float. Time 3.5
            // gives d = 0.25. Changing the order of roundings in the interpolation can break this
            // test by a last digit.
            const float d = static_cast<float>((static_cast<double>(time) - 1.0) / 10.0);
            const double e = static_cast<float>(eased_progress(easing, d));
            Point2f out[MAX_VERTICES];
            interpolate_object(r, time, out);
            for (int j = 0; j < 3; ++j) {
                const Point2f& p = r.keyframes[0].points[j];
                const Point2f& q = r.keyframes[1].points[j];
                EXPECT_EQ(out[j].x, static_cast<float>(e * q.x + (1.0 - e) * p.x)) << time;
                EXPECT_EQ(out[j].y, static_cast<float>(e * q.y + (1.0 - e) * p.y)) << time;
            }
        }
        Point2f at_key[MAX_VERTICES];
        interpolate_object(r, 11.0f, at_key);
        EXPECT_EQ(at_key[1].x, 320.0f);
    }
    // Halfway in time, ease-in has not gone a third of the way; the overshoot passes the key.
    Point2f out[MAX_VERTICES];
    // Frame 6 is d = 0.5, where ease-in gives about 0.315, so x is near 94.6. Frame 9 is d = 0.8,
    // where BACK is above 1.05, so x is past 315.
    interpolate_object(moving(EASE_IN), 6.0f, out);
    EXPECT_LT(out[0].x, 100.0f);
    interpolate_object(moving(BACK), 9.0f, out);
    EXPECT_GT(out[0].x, 300.0f);
}

TEST_F(EasedInterpolation, HoldKeepsTheShapeUntilTheNextKeysFrame) {
    SceneObject& r = moving(HOLD);
    Point2f out[MAX_VERTICES];
    for (float time : {1.0f, 2.0f, 7.5f, 10.0f, 10.9999f}) {
        interpolate_object(r, time, out);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(out[j].x, r.keyframes[0].points[j].x) << time;
            EXPECT_EQ(out[j].y, r.keyframes[0].points[j].y) << time;
        }
    }
    interpolate_object(r, 11.0f, out);
    EXPECT_EQ(out[0].x, 300.0f);
}

TEST_F(EasedInterpolation, TheEarlierKeysTimingAppliesAndTheLastKeysMovesNothing) {
    // Keys at 1 (linear), 11 (ease-in) and 21 (hold, the last): frames 1..11 are
    // linear, 11..21 ease in, and after 21 the object stays put.
    SceneObject* r = make_object({{1, {{0, 0}, {10, 0}, {0, 10}}},
                                  {11, {{100, 0}, {110, 0}, {100, 10}}},
                                  {21, {{200, 0}, {210, 0}, {200, 10}}}});
    add_object(scene, r);
    r->keyframes[1].easing = EASE_IN;
    r->keyframes[2].easing = HOLD;
    Point2f out[MAX_VERTICES];
    interpolate_object(*r, 6.0f, out);
    EXPECT_EQ(out[0].x, 50.0f);
    interpolate_object(*r, 16.0f, out);
    // Frame 16 is halfway from 11 to 21, so the second key's ease-in puts x near 131.5; the first
    // key's linear timing would give 150.
    EXPECT_NEAR(out[0].x, 100.0f + 100.0f * 0.3153568f, 1e-3f);
    for (float time : {21.0f, 40.0f, 100.0f}) {
        interpolate_object(*r, time, out);
        EXPECT_EQ(out[0].x, 200.0f) << time;
    }
}

TEST_F(SceneTest, InsertedKeysTakeTheTimingOfTheMotionTheyCut) {
    SceneObject* r = make_object({{1, {{0, 0}, {10, 0}, {0, 10}}},
                                  {10, {{90, 0}, {100, 0}, {90, 10}}},
                                  {20, {{0, 90}, {10, 90}, {0, 100}}}});
    r->keyframes[0].easing = HOLD;
    r->keyframes[1].easing = BACK;
    // The return value is the new key's index. The keys are now at 1, 5, 10 and 20; linear timing
    // would have put the new one at x = 40 instead of 0. It must hold as well, or the shape would
    // start to move at frame 5.
    ASSERT_EQ(insert_keyframe_at(*r, 5), 1);
    EXPECT_EQ(r->keyframes[1].points[0].x, 0.0f) << "a hold keeps the shape of its key";
    EXPECT_TRUE(same_easing(r->keyframes[1].easing, HOLD));
    EXPECT_TRUE(same_easing(r->keyframes[2].easing, BACK)) << "a key moved up keeps its timing";
    ASSERT_EQ(insert_keyframe_at(*r, 15), 3);
    EXPECT_TRUE(same_easing(r->keyframes[3].easing, BACK));
    // Frame 30 comes after the last key, so no span is cut and there is no timing to take over.
    ASSERT_EQ(insert_keyframe_at(*r, 30), 5);
    EXPECT_TRUE(same_easing(r->keyframes[5].easing, LINEAR)) << "the last key's timing moves nothing";
    // This object was never added to the scene, so the test frees it itself.
    free_scene_object(r);
}

TEST(Easings, AreTheSameByKindAndByTheCustomCurvesPoints) {
    // The four numbers count only for a custom curve; a named kind ignores them.
    EXPECT_TRUE(same_easing(EASE_IN, Easing{EasingKind::ease_in, 1, 2, 3, 4}));
    EXPECT_FALSE(same_easing(EASE_IN, EASE_OUT));
    // These are the control points of CSS ease-in, yet the kinds differ, so the two are not the
    // same even though they describe one curve.
    EXPECT_FALSE(same_easing(EASE_IN, bezier(0.42f, 0, 1, 1)));
    EXPECT_TRUE(same_easing(BACK, bezier(0.68f, -0.55f, 0.27f, 1.55f)));
    EXPECT_FALSE(same_easing(BACK, bezier(0.68f, -0.55f, 0.27f, 1.5f)));
}

class EasedMotionBlur : public FrameImageTest {
protected:
    // Columns of row 120 a blurred rectangle covers only in part.
    int blurred_columns(int frame) {
        render_frame(*test_workspace(), *image, scene, frame, RenderOptions{false, 0, true, 8, 0});
        int count = 0;
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            // Row 120 runs through the middle of rectangles that span 100 to 140, so only their
            // left and right edges can give partial cover. A pixel of 0 is untouched, and a low
            // byte of 200 marks full cover.
            const uint32_t p = image->pixels[120 * IMAGE_WIDTH + x];
            if (p != 0 && (p & 0xFF) != 200) ++count;
        }
        return count;
    }
};

TEST_F(EasedMotionBlur, SubFramesFollowTheEasedMotion) {
    const int i = add_object(scene, make_object({{1, rectangle(0, 100, 20, 140)}, {11, rectangle(400, 100, 420, 140)}}));
    // Both frames lie one frame from a key, and linear motion covers 40 pixels a frame at either,
    // so the counts must match. They are the measure for the eased counts below.
    const int linear_start = blurred_columns(2), linear_end = blurred_columns(10);
    EXPECT_EQ(linear_start, linear_end);

    scene.objects[i]->keyframes[0].easing = EASE_OUT;
    const int start = blurred_columns(2), end = blurred_columns(10);
    EXPECT_GT(start, linear_start) << "a fast start blurs more than constant speed";
    EXPECT_LT(end, linear_end / 2) << "a slow end blurs less";

    // Frame 5 is well inside the held span, far from the jump at frame 11, so every sub-frame
    // shows the same shape and the edges stay sharp.
    scene.objects[i]->keyframes[0].easing = HOLD;
    EXPECT_EQ(blurred_columns(5), 0) << "a hold does not move";
}

}  // namespace
