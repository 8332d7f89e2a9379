// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "tests/test_scenes.h"

namespace {

// The slots are indices into the record's keys, not frame numbers.
struct Blend {
    float time;
    int from_slot, to_slot;  // -1 to_slot: the from key exactly
};

class Interpolation : public SceneTest {};

// Works out the expected point apart from the tested code. The results are compared exactly, so
// the roundings matter: the fraction is computed in double and cut to float, then the blend is
// done in double and cut to float once more. The two keys must have different frames, or the
// division is by zero.
Point2f blended(const SceneObject& r, int j, float time, int p, int q) {
    const Keyframe& a = r.keyframes[p];
    const Keyframe& b = r.keyframes[q];
    const float d = static_cast<float>((static_cast<double>(time) - a.frame) / (b.frame - a.frame));
    return {static_cast<float>(static_cast<double>(d) * b.points[j].x + (1.0 - d) * a.points[j].x),
            static_cast<float>(static_cast<double>(d) * b.points[j].y + (1.0 - d) * a.points[j].y)};
}

// A negative `q` means that key `p` must be shown unchanged, with no arithmetic that could disturb
// its last bits.
void expect_shape(const SceneObject& record, float time, int p, int q) {
    Point2f out[MAX_VERTICES];
    interpolate_object(record, time, out);
    for (int j = 0; j < record.vertex_count; ++j) {
        const Point2f want = q < 0 ? record.keyframes[p].points[j] : blended(record, j, time, p, q);
        EXPECT_EQ(out[j].x, want.x) << "time " << time << " vertex " << j;
        EXPECT_EQ(out[j].y, want.y) << "time " << time << " vertex " << j;
    }
}

TEST_F(Interpolation, BlendsBetweenKeysAndHoldsOutside) {
    const int i = add_object(scene, make_object({{1, {{0, 0}, {10, 20}, {40, 4}}},
                                                 {11, {{100, 50}, {30, 40}, {40, 8}}}}));
    const SceneObject& r = *scene.objects[i];
    Point2f out[MAX_VERTICES];
    interpolate_object(r, 6.0f, out);
    // At time 6 between frames 1 and 11 the fraction is 5 / 10 = 0.5, so each value is the plain
    // middle: 0 and 100 give 50, 0 and 50 give 25, 10 and 30 give 20, 4 and 8 give 6.
    EXPECT_EQ(out[0].x, 50.0f);
    EXPECT_EQ(out[0].y, 25.0f);
    EXPECT_EQ(out[1].x, 20.0f);
    EXPECT_EQ(out[2].y, 6.0f);

    // On a key and after the last one the key is shown as it is. 3.3 and 10.99 give fractions that
    // are not exact in binary, which is where a different order of rounding would show.
    const Blend cases[] = {{1.0f, 0, -1}, {11.0f, 1, -1}, {37.5f, 1, -1}, {100.0f, 1, -1},
                           {250.0f, 1, -1}, {3.3f, 0, 1},  {10.99f, 0, 1}};
    for (const Blend& c : cases) expect_shape(r, c.time, c.from_slot, c.to_slot);
}

TEST_F(Interpolation, OneKeyHoldsEverywhere) {
    const int i = add_object(scene, make_object({{1, {{5, 6}, {7, 8}, {9, 1}}}}));
    for (float t : {1.0f, 2.5f, 50.0f, 100.0f, 101.7f}) expect_shape(*scene.objects[i], t, 0, -1);
}

TEST_F(Interpolation, NeverBlendsTowardAKeyAfterTheLastFrame) {
    // Keys at 1, 20 and 100: 99.5 blends 20 and 100 with d = 79.5 / 80; at 100 and
    // beyond the key at or before the truncated time is shown.
    const int i = add_object(scene, make_object({{1, {{0, 0}, {1, 0}, {0, 1}}},
                                                 {20, {{10, 10}, {11, 10}, {10, 11}}},
                                                 {100, {{90, 30}, {91, 30}, {90, 33}}}}));
    const SceneObject& r = *scene.objects[i];
    expect_shape(r, 99.5f, 1, 2);
    expect_shape(r, 100.0f, 2, -1);
    expect_shape(r, 100.9f, 2, -1);

    // This object never joins the scene, so the test has to free it.
    SceneObject* beyond = make_object({{1, {{0, 0}, {1, 0}, {0, 1}}}, {150, {{9, 9}, {9, 9}, {9, 9}}}});
    expect_shape(*beyond, 50.0f, 0, -1);  // a key past the last frame is never a later key
    expect_shape(*beyond, 120.0f, 0, -1);
    free_scene_object(beyond);
}

TEST_F(Interpolation, SearchesByFrameNumberNotSlotOrder) {
    // Out of order, as a scene file may hold them; the lower slot wins a tie.
    SceneObject* r = make_object({{20, {{20, 0}, {0, 0}, {0, 0}}},
                                  {1, {{0, 0}, {0, 0}, {0, 0}}},
                                  {10, {{10, 5}, {0, 0}, {0, 0}}},
                                  {10, {{99, 99}, {0, 0}, {0, 0}}}});
    Point2f out[MAX_VERTICES];
    // The search has to pick slot 1 (frame 1) and slot 2 (frame 10), so the fraction is 4.5 / 9 =
    // 0.5 and the point is 5, 2.5. Taking slot 3, the other key at frame 10, would give 49.5.
    interpolate_object(*r, 5.5f, out);
    EXPECT_EQ(out[0].x, 5.0f);
    EXPECT_EQ(out[0].y, 2.5f);
    interpolate_object(*r, 10.0f, out);
    EXPECT_EQ(out[0].x, 10.0f);
    // Here the earlier key is in slot 2 and the later one in slot 0: halfway from 10 to 20 is 15.
    interpolate_object(*r, 15.0f, out);
    EXPECT_EQ(out[0].x, 15.0f);
    free_scene_object(r);
}

TEST_F(Interpolation, WithoutAnEarlierKeyShowsTheNextKey) {
    // No key at or before the truncated time: the first key found searching upward,
    // else slot 0. Slot 1 holds garbage that must never be read.
    SceneObject* late = make_object({{5, {{5, 5}, {6, 5}, {5, 6}}}, {9, {{9, 9}, {10, 9}, {9, 10}}}});
    expect_shape(*late, 0.5f, 0, -1);
    expect_shape(*late, -3.0f, 0, -1);
    expect_shape(*late, 2.0f, 0, -1);

    SceneObject* negative = make_object({{-2, {{-2, 0}, {0, 0}, {0, 1}}}, {3, {{3, 0}, {0, 0}, {0, 1}}}});
    expect_shape(*negative, -5.0f, 0, -1);  // upward from -4 meets -2 first

    SceneObject* single = make_object({{7, {{7, 7}, {8, 7}, {7, 8}}}});
    // The record has one key, so slot 1 is outside its count. Frame 0 makes it an exact match for
    // the time 0 tested below, and a search that ignored the count would show the huge point.
    single->keyframes[1].frame = 0;
    single->keyframes[1].points[0] = {1e9f, 1e9f};
    expect_shape(*single, 0.0f, 0, -1);
    expect_shape(*single, 200.0f, 0, -1);
    for (SceneObject* r : {late, negative, single}) free_scene_object(r);
}

TEST_F(Interpolation, ExtremeTimesStayDefined) {
    SceneObject* r = make_object({{1, {{1, 1}, {2, 1}, {1, 2}}}, {50, {{3, 3}, {4, 3}, {3, 4}}}});
    Point2f out[MAX_VERTICES];
    // These times lie at or beyond the ends of the int range, and converting a float that doesn't
    // fit is undefined in C++. 2147483648 is 2^31, one more than the largest int. Late times must
    // still hold the last key and early ones show the first.
    for (float t : {3.0e9f, -3.0e9f, 2147483648.0f, -2147483648.0f}) {
        interpolate_object(*r, t, out);
        EXPECT_EQ(out[0].x, t > 0 ? 3.0f : 1.0f);
    }
    free_scene_object(r);
}

TEST_F(SceneTest, FindsKeysAndKeyedFrames) {
    EXPECT_FALSE(frame_has_keyframe(scene, 1));
    add_object(scene, make_object({{1, {{0, 0}, {1, 0}, {0, 1}}}, {12, {{0, 0}, {1, 0}, {0, 1}}}}));
    add_object(scene, make_object({{1, {{0, 0}, {1, 0}, {0, 1}}}, {30, {{0, 0}, {1, 0}, {0, 1}}}}));
    // The result is the key's slot, not its frame, and -1 when that object has no key there, even
    // if another object has one.
    EXPECT_EQ(find_keyframe(*scene.objects[0], 12), 1);
    EXPECT_EQ(find_keyframe(*scene.objects[1], 12), -1);
    EXPECT_EQ(find_keyframe(*scene.objects[1], 30), 1);
    EXPECT_TRUE(frame_has_keyframe(scene, 1));
    EXPECT_TRUE(frame_has_keyframe(scene, 30));
    EXPECT_FALSE(frame_has_keyframe(scene, 2));
    // With two objects the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_TRUE(is_scene_object(scene, 1));
    EXPECT_FALSE(is_scene_object(scene, 2));
    EXPECT_FALSE(is_scene_object(scene, -1));
}

TEST(ObjectColor, CyclesGreenBlueRedWithUnseededRandomValues) {
    int color_counter = 0;
    // In C, rand() without a seed behaves as after srand(1), so this reproduces what an unseeded
    // program would draw.
    std::srand(1);  // the state rand() starts in
    int drawn[8];
    for (int& v : drawn) v = std::rand() % 255;
    // Starts the sequence over, so the calls below draw the same numbers that were just recorded.
    std::srand(1);

    SceneObject r[4];
    // The counter carries the position in the cycle from one call to the next. Each call makes two
    // draws, for the components that are not fixed at 255, in the order red, green, blue: the
    // first object takes draws 0 and 1, the second 2 and 3.
    for (SceneObject& o : r) assign_object_color(o, color_counter);
    EXPECT_EQ(r[0].green, 255);
    EXPECT_EQ(r[0].red, drawn[0]);
    EXPECT_EQ(r[0].blue, drawn[1]);
    EXPECT_EQ(r[1].blue, 255);
    EXPECT_EQ(r[1].red, drawn[2]);
    EXPECT_EQ(r[1].green, drawn[3]);
    EXPECT_EQ(r[2].red, 255);
    EXPECT_EQ(r[2].green, drawn[4]);
    EXPECT_EQ(r[2].blue, drawn[5]);
    EXPECT_EQ(r[3].green, 255);
    for (int v : drawn) EXPECT_LE(v, 254);
}

TEST_F(SceneTest, InsertedKeysKeepFrameOrderAndTheShapeShown) {
    SceneObject* r = make_object({{1, {{0, 0}, {10, 0}, {0, 10}}},
                                  {10, {{90, 0}, {100, 0}, {90, 10}}},
                                  {20, {{0, 90}, {10, 90}, {0, 100}}}});
    Point2f shown[MAX_VERTICES];
    // Sampled before the insertion, as the new key must freeze the shape that was visible at frame
    // 5 until then.
    interpolate_object(*r, 5.0f, shown);
    EXPECT_EQ(insert_keyframe_at(*r, 5), 1);
    ASSERT_EQ(r->keyframe_count, 4);
    const int frames[] = {1, 5, 10, 20};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r->keyframes[k].frame, frames[k]);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(r->keyframes[1].points[j].x, shown[j].x);
        EXPECT_EQ(r->keyframes[1].points[j].y, shown[j].y);
    }
    // The old key at frame 10 moved up one slot, and its points have to move along with its frame
    // number.
    EXPECT_EQ(r->keyframes[2].points[0].x, 90.0f);
    EXPECT_EQ(insert_keyframe_at(*r, 10), 2);  // already keyed: nothing added
    EXPECT_EQ(insert_keyframe_at(*r, 30), 4);  // after the last key
    EXPECT_EQ(r->keyframes[4].points[0].y, 90.0f);

    // Fills the record with new frames after the last key. Each round must add a key, or the loop
    // would not end.
    for (int f = 40; r->keyframe_count < MAX_KEYFRAMES; f += 5) insert_keyframe_at(*r, f);
    // A full record refuses a new frame with -1 and keeps its count.
    EXPECT_EQ(insert_keyframe_at(*r, 99), -1);
    EXPECT_EQ(r->keyframe_count, MAX_KEYFRAMES);
    free_scene_object(r);
}

}  // namespace
