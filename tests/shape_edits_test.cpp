// SPDX-License-Identifier: GPL-3.0-or-later
// The shape edits on a scene of the test's own: what each changes, and what it answers
// so that the caller knows what to redraw and refresh.
#include <cmath>

#include "scene/shape_edits.h"
#include "tests/test_scenes.h"

namespace {

// A fixture whose scene starts empty and frees its records at the end. A test builds objects with
// make_object, hands them to the scene with add_object, calls one or more edits, then checks both
// the answer and what the scene holds.
class SceneShapeEdits : public SceneTest {
protected:
    // There is no bounds check, so i must be below scene.object_count. The slot is read afresh on
    // each call, so after a deletion the same number may name another object.
    const SceneObject& object(int i) { return *scene.objects[i]; }
};

const std::vector<Point2f> TRIANGLE = {{0, 0}, {6, 0}, {0, 3}};

TEST_F(SceneShapeEdits, DeleteObjectKeepsTheOrderOfTheRest) {
    SceneObject* a = make_object({{1, TRIANGLE}}, 1);
    SceneObject* b = make_object({{1, TRIANGLE}}, 2);
    SceneObject* c = make_object({{1, TRIANGLE}}, 3);
    add_object(scene, a), add_object(scene, b), add_object(scene, c);
    EXPECT_TRUE(delete_object(scene, 0));
    ASSERT_EQ(scene.object_count, 2);
    // The pointers themselves have moved down one slot, so the number of an object above the
    // deleted one drops by one.
    EXPECT_EQ(scene.objects[0], b);
    EXPECT_EQ(scene.objects[1], c);

    // Two objects remain here, so 2 is the first number past the end and -1 the last one before
    // the start.
    for (int none : {-1, 2, 7}) EXPECT_FALSE(delete_object(scene, none)) << none;  // no object: nothing at all
    EXPECT_EQ(scene.object_count, 2);
}

TEST_F(SceneShapeEdits, DeleteKeyframeRemovesOnlyKeysAtTheFrame) {
    add_object(scene, make_object({{1, TRIANGLE}, {10, TRIANGLE}, {20, TRIANGLE}}));
    add_object(scene, make_object({{1, TRIANGLE}, {20, TRIANGLE}}));
    // The key at 10 has a shape of its own and is followed by a key at 15, which has to close the
    // gap.
    add_object(scene, make_object({{1, TRIANGLE}, {10, {{5, 5}, {6, 5}, {5, 6}}}, {15, TRIANGLE}}));

    // All three objects have a key at frame 1, so the refusal is not for want of one.
    EXPECT_FALSE(delete_keyframes_at_frame(scene, 1));  // never at frame 1
    EXPECT_FALSE(delete_keyframes_at_frame(scene, 2));  // no key there
    EXPECT_EQ(object(0).keyframe_count, 3);

    // Object 1 has no key at frame 10; a removal in some other object is enough for a true answer.
    EXPECT_TRUE(delete_keyframes_at_frame(scene, 10));
    ASSERT_EQ(object(0).keyframe_count, 2);
    EXPECT_EQ(object(0).keyframes[0].frame, 1);
    EXPECT_EQ(object(0).keyframes[1].frame, 20);
    EXPECT_EQ(object(1).keyframe_count, 2);
    ASSERT_EQ(object(2).keyframe_count, 2);
    EXPECT_EQ(object(2).keyframes[1].frame, 15);
    EXPECT_FALSE(frame_has_keyframe(scene, 10));
}

TEST_F(SceneShapeEdits, DeleteKeyframeNeverRemovesAnObjectsLastKey) {
    // As a scene file may hold it: the only key is at frame 5.
    add_object(scene, make_object({{5, TRIANGLE}}));
    // This object has a key to spare, so the same call removes its key at 5 and answers true while
    // the first object keeps its own.
    add_object(scene, make_object({{1, TRIANGLE}, {5, TRIANGLE}}));
    EXPECT_TRUE(delete_keyframes_at_frame(scene, 5));
    ASSERT_EQ(object(0).keyframe_count, 1);
    EXPECT_EQ(object(0).keyframes[0].frame, 5);
    EXPECT_EQ(object(1).keyframe_count, 1);
}

// One object's key moved or deleted: its shape goes with it, the keys stay in
// frame order, and the other objects keep theirs.
TEST_F(SceneShapeEdits, OneObjectsKeyMovesOrGoesAndTheRestStayInOrder) {
    // SMALL and LARGE differ in the x of vertex 1, 6 against 60, which tells below whose shape a
    // key carries.
    const std::vector<Point2f> SMALL = {{5, 5}, {6, 5}, {5, 6}};
    const std::vector<Point2f> LARGE = {{0, 0}, {60, 0}, {0, 30}};
    add_object(scene, make_object({{1, TRIANGLE}, {10, SMALL}, {20, LARGE}}));
    add_object(scene, make_object({{1, TRIANGLE}, {10, TRIANGLE}}));
    // Lists the frames of the keys in use, so that one comparison checks their number, values and
    // order.
    const auto frames = [&](int i) {
        std::vector<int> out;
        for (int k = 0; k < object(i).keyframe_count; ++k) out.push_back(object(i).keyframes[k].frame);
        return out;
    };
    struct Refusal {
        int object, from, to;
        KeyEdit answer;
    };
    // Frame 1 is refused as a destination here only because it has a key: the last move of this
    // test goes to frame 1 and succeeds. An object number that does not exist answers no_key, like
    // a frame without a key.
    for (const Refusal& r : std::vector<Refusal>{{0, 1, 5, KeyEdit::frame_one},
                                                 {0, 4, 5, KeyEdit::no_key},
                                                 {0, 10, 20, KeyEdit::taken},
                                                 {0, 10, 1, KeyEdit::taken},
                                                 {0, 10, 0, KeyEdit::out_of_range},
                                                 {0, 10, LAST_FRAME + 1, KeyEdit::out_of_range},
                                                 {5, 10, 12, KeyEdit::no_key}}) {
        EXPECT_EQ(move_object_key(scene, r.object, r.from, r.to), r.answer) << r.from << " to " << r.to;
    }
    // Checked once after the whole table: no refused move may have left a trace.
    EXPECT_EQ(frames(0), (std::vector<int>{1, 10, 20}));

    EXPECT_EQ(move_object_key(scene, 0, 10, 30), KeyEdit::done);  // past the next key
    EXPECT_EQ(frames(0), (std::vector<int>{1, 20, 30}));
    EXPECT_EQ(object(0).keyframes[2].points[1].x, 6);  // the small shape went with it
    // The key at 20 is in slot 1 by now, and frame 2 still lies between 1 and 30, so it takes a
    // new frame without changing slot.
    EXPECT_EQ(move_object_key(scene, 0, 20, 2), KeyEdit::done);
    EXPECT_EQ(frames(0), (std::vector<int>{1, 2, 30}));
    EXPECT_EQ(object(0).keyframes[1].points[1].x, 60);
    EXPECT_EQ(frames(1), (std::vector<int>{1, 10}));

    // Refused although two other keys would remain; this is a different rule from only_key below.
    EXPECT_EQ(delete_object_key(scene, 0, 1), KeyEdit::frame_one);
    EXPECT_EQ(delete_object_key(scene, 0, 10), KeyEdit::no_key);
    EXPECT_EQ(delete_object_key(scene, 0, 2), KeyEdit::done);
    EXPECT_EQ(frames(0), (std::vector<int>{1, 30}));
    EXPECT_EQ(object(0).keyframes[1].points[1].x, 6);
    EXPECT_EQ(frames(1), (std::vector<int>{1, 10}));

    // A file's object whose only key is at frame 5: it moves, but stays.
    add_object(scene, make_object({{5, TRIANGLE}}));
    EXPECT_EQ(delete_object_key(scene, 2, 5), KeyEdit::only_key);
    EXPECT_EQ(move_object_key(scene, 2, 5, 1), KeyEdit::done);
    EXPECT_EQ(frames(2), (std::vector<int>{1}));
}

TEST_F(SceneShapeEdits, InsertVertexCopiesTheVertexInEveryKey) {
    add_object(scene, make_object({{1, TRIANGLE}, {30, {{10, 10}, {16, 10}, {10, 13}}}}));
    // The triangle (0,0), (6,0), (0,3) becomes (0,0), (6,0), (6,0), (0,3). The vertex count
    // belongs to the object, not to a key, so each key has to gain its vertex in the same call.
    EXPECT_TRUE(insert_vertex(scene, 0, 1));
    ASSERT_EQ(object(0).vertex_count, 4);
    for (int k = 0; k < 2; ++k) {
        const Point2f* p = object(0).keyframes[k].points;
        EXPECT_EQ(p[1].x, p[2].x);
        EXPECT_EQ(p[1].y, p[2].y);
        EXPECT_EQ(p[3].y, k == 0 ? 3.0f : 13.0f);  // the former vertex 2
    }

    // -1, or an index past the polygon, means the last vertex.
    for (int after : {-1, 4, 99}) {
        // The polygon grows from 4 to 7 vertices over the loop, so the old count is always the
        // index of the new last vertex.
        const int before = object(0).vertex_count;
        EXPECT_TRUE(insert_vertex(scene, 0, after)) << after;
        ASSERT_EQ(object(0).vertex_count, before + 1);
        const Point2f* p = object(0).keyframes[1].points;
        EXPECT_EQ(p[before].x, p[before - 1].x);
        EXPECT_EQ(p[before].y, 13.0f);
    }
}

TEST_F(SceneShapeEdits, InsertVertexIsRefusedAtTheVertexLimit) {
    std::vector<Point2f> many(MAX_VERTICES, Point2f{1, 2});
    add_object(scene, make_object({{1, many}}));
    EXPECT_FALSE(insert_vertex(scene, 0, -1));
    // Here -1 is the object number. It does not mean the last object, as it means the last vertex
    // in the other argument.
    EXPECT_FALSE(insert_vertex(scene, -1, 0));
    EXPECT_EQ(object(0).vertex_count, MAX_VERTICES);
}

TEST_F(SceneShapeEdits, DeleteVertexRemovesItFromEveryKeyButKeepsThree) {
    add_object(scene, make_object({{1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}}},
                                   {5, {{9, 0}, {8, 0}, {7, 0}, {6, 1}, {5, 2}}}}));
    // Vertex 2 slides into slot 1 in both keys: x is 2 in the first and 7 in the second.
    EXPECT_TRUE(delete_vertex(scene, 0, 1));
    ASSERT_EQ(object(0).vertex_count, 4);
    EXPECT_EQ(object(0).keyframes[0].points[1].x, 2.0f);
    EXPECT_EQ(object(0).keyframes[1].points[1].x, 7.0f);
    EXPECT_TRUE(delete_vertex(scene, 0, -1));  // the last one
    ASSERT_EQ(object(0).vertex_count, 3);
    EXPECT_EQ(object(0).keyframes[1].points[2].x, 6.0f);
    EXPECT_FALSE(delete_vertex(scene, 0, 0));  // a triangle cannot lose a vertex
    EXPECT_EQ(object(0).vertex_count, 3);
}

// Status 0 is success, 1 means fewer than three points and 2 a polygon without area. Reversing the
// vertices flips the sign of the area but must not move the centroid. For the triangle it is the
// mean of the vertices: (0+6+0)/3 = 2 and (0+0+3)/3 = 1.
TEST(PolygonCentroid, AreaCentroidInEitherOrientation) {
    struct Case {
        std::vector<Point2f> points;
        int status;
        Point2f centroid;
    } cases[] = {
        {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, 0, {2, 1}},
        {{{0, 2}, {4, 2}, {4, 0}, {0, 0}}, 0, {2, 1}},
        {{{0, 0}, {6, 0}, {0, 3}}, 0, {2, 1}},
        {{{0, 0}, {1, 1}, {2, 2}}, 2, {}},
        {{{0, 0}, {1, 1}}, 1, {}},
        {{}, 1, {}},
    };
    for (const Case& c : cases) {
        // No expected centroid has a coordinate of -7, so finding it afterwards proves that a
        // failed call left the output alone.
        Point2f out{-7, -7};
        EXPECT_EQ(polygon_centroid(c.points.data(), static_cast<int>(c.points.size()), out), c.status);
        EXPECT_EQ(out.x, c.status == 0 ? c.centroid.x : -7.0f);
        EXPECT_EQ(out.y, c.status == 0 ? c.centroid.y : -7.0f);
    }
}

TEST_F(SceneShapeEdits, ScaleChangesOnlyTheKeyAtTheFrame) {
    add_object(scene,
               make_object({{1, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}}, {10, {{10, 10}, {14, 10}, {14, 12}, {10, 12}}}}));
    const ShapeEdit edit = scale_object(scene, 0, 10, 2.0f);
    EXPECT_TRUE(edit.changed);
    EXPECT_FALSE(edit.key_created);
    // The rectangle at frame 10 has its centre at (12,11). Its corner (10,10) goes to 12 + 2 * (10
    // - 12) = 8 and 11 + 2 * (10 - 11) = 9.
    const Point2f want[] = {{8, 9}, {16, 9}, {16, 13}, {8, 13}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(object(0).keyframes[1].points[j].x, want[j].x);
        EXPECT_EQ(object(0).keyframes[1].points[j].y, want[j].y);
    }
    EXPECT_EQ(object(0).keyframes[0].points[1].x, 4.0f);
    EXPECT_EQ(object(0).keyframe_count, 2);
}

TEST_F(SceneShapeEdits, RotationByAPositiveAngleTurnsClockwiseOnScreen) {
    add_object(scene, make_object({{1, {{12, 10}, {10, 12}, {8, 10}, {10, 8}}}}));
    // The angle is in radians, about one degree. The diamond's centre is (10,10) and its radius 2,
    // so vertex 0 goes from (12,10) to about (11.9997, 10.0349).
    EXPECT_TRUE(rotate_object(scene, 0, 1, 0.0174532924f).changed);
    const Point2f right = object(0).keyframes[0].points[0];
    EXPECT_GT(right.y, 10.0f);  // the vertex right of the centre moves down the screen
    EXPECT_LT(right.x, 12.0f);
    EXPECT_NEAR(right.y, 10.0 + 2 * std::sin(0.0174532924), 1e-5);
    EXPECT_TRUE(rotate_object(scene, 0, 1, -0.0174532924f).changed);  // and back, up to rounding
    EXPECT_NEAR(object(0).keyframes[0].points[0].x, 12.0f, 1e-5);
    EXPECT_NEAR(object(0).keyframes[0].points[0].y, 10.0f, 1e-5);
}

// Both edits work about the centroid, which points on one line do not have. The key at frame 1
// exists, so the shape alone causes the refusal.
TEST_F(SceneShapeEdits, ZeroAreaPolygonsAreNeitherScaledNorRotated) {
    add_object(scene, make_object({{1, {{0, 0}, {1, 1}, {2, 2}}}}));
    EXPECT_FALSE(scale_object(scene, 0, 1, 2.0f).changed);
    EXPECT_FALSE(rotate_object(scene, 0, 1, 1.0f).changed);
    // Doubling about the middle point (1,1) would have put this vertex at x = 3.
    EXPECT_EQ(object(0).keyframes[0].points[2].x, 2.0f);
}

TEST_F(SceneShapeEdits, TransformAtAnUnkeyedFrameKeysTheObjectFirst) {
    add_object(scene,
               make_object({{1, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}}, {11, {{10, 0}, {14, 0}, {14, 2}, {10, 2}}}}));
    // Frame 6 is halfway between the keys at 1 and 11, so the new key starts from the in-between
    // shape, (5,0) to (9,2), before it is scaled.
    const ShapeEdit edit = scale_object(scene, 0, 6, 2.0f);
    EXPECT_TRUE(edit.key_created);
    EXPECT_TRUE(edit.changed);
    ASSERT_EQ(object(0).keyframe_count, 3);
    EXPECT_EQ(object(0).keyframes[1].frame, 6);
    EXPECT_EQ(object(0).keyframes[1].points[0].x, 3.0f);  // (5,0) about the centre (7,1), doubled
    EXPECT_EQ(object(0).keyframes[1].points[0].y, -1.0f);
    // The key at 11 has moved up to slot 2 with its shape unchanged.
    EXPECT_EQ(object(0).keyframes[2].points[0].x, 10.0f);

    // An object with ten keys gets no eleventh.
    SceneObject* full = make_object({{1, TRIANGLE}});
    // Adds keys at 6, 9, 12 and so on, which leaves frame 4 free for the refused edit. The loop
    // ends only when the count reaches the limit, so it depends on the inserts succeeding.
    for (int f = 2; full->keyframe_count < MAX_KEYFRAMES; ++f) insert_keyframe_at(*full, f * 3);
    add_object(scene, full);
    // Without room for a key at frame 4 the edit must stop before the rotation, rather than turn
    // the shape of a neighbouring key.
    const ShapeEdit refused = rotate_object(scene, 1, 4, 1.0f);
    EXPECT_FALSE(refused.key_created);
    EXPECT_FALSE(refused.changed);
    EXPECT_EQ(full->keyframe_count, MAX_KEYFRAMES);
    EXPECT_EQ(find_keyframe(*full, 4), -1);
}

// ---- several objects at once ----

// Two squares side by side, areas 4 and 16: their common centre, weighted by area,
// lies at x = (4 * 1 + 16 * 12) / 20 = 9.8, y = (4 * 1 + 16 * 2) / 20 = 1.8.
class GroupEdits : public SceneShapeEdits {
protected:
    void SetUp() override {
        add_object(scene, make_object({{1, rectangle(0, 0, 2, 2)}}));
        add_object(scene, make_object({{1, rectangle(10, 0, 14, 4)}, {11, rectangle(20, 0, 24, 4)}}));
        add_object(scene, make_object({{1, TRIANGLE}}));  // not in the group
    }
    const std::vector<int> group = {0, 1};
    const Point2f& point(int object_index, int key, int vertex) {
        return object(object_index).keyframes[key].points[vertex];
    }
};

TEST_F(GroupEdits, MovingKeysEachMemberAtTheFrameAsADragWould) {
    const GroupEdit edit = move_objects(scene, group, 6, 3, -2);
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(edit.full_object, -1);
    ASSERT_EQ(object(0).keyframe_count, 2);  // keyed at 6 with the shape shown there, then moved
    EXPECT_EQ(object(0).keyframes[1].frame, 6);
    EXPECT_EQ(point(0, 1, 2).x, 5.0f);
    EXPECT_EQ(point(0, 1, 2).y, 0.0f);
    ASSERT_EQ(object(1).keyframe_count, 3);
    EXPECT_EQ(object(1).keyframes[1].frame, 6);
    EXPECT_EQ(point(1, 1, 0).x, 18.0f);  // halfway from 10 to 20, then 3 to the right
    EXPECT_EQ(point(1, 1, 0).y, -2.0f);
    EXPECT_EQ(point(1, 0, 0).x, 10.0f);  // the other keys as they were
    EXPECT_EQ(point(1, 2, 0).x, 20.0f);
    EXPECT_EQ(object(2).keyframes[0].points[1].x, 6.0f);  // not a member
}

TEST_F(GroupEdits, AMemberWithoutRoomForAKeyRefusesTheWholeEdit) {
    SceneObject& full = *scene.objects[1];
    for (int f = 20; full.keyframe_count < MAX_KEYFRAMES; f += 2) insert_keyframe_at(full, f);
    const SceneObject before = object(0);
    for (const GroupEdit& edit : {move_objects(scene, group, 6, 3, 3), scale_objects(scene, group, 6, 2.0f),
                                  rotate_objects(scene, group, 6, 1.0f)}) {
        EXPECT_FALSE(edit.changed);
        EXPECT_EQ(edit.full_object, 1);
    }
    EXPECT_EQ(object(0).keyframe_count, before.keyframe_count);
    EXPECT_EQ(find_keyframe(full, 6), -1);
    // At a frame where the full member has a key, the group moves.
    EXPECT_TRUE(move_objects(scene, group, 11, 1, 1).changed);
}

TEST_F(GroupEdits, ScalingAndTurningKeepTheAreaWeightedCentreAndTheArrangement) {
    EXPECT_TRUE(scale_objects(scene, group, 1, 2.0f).changed);
    // Every point doubles its distance from (9.8, 1.8).
    EXPECT_NEAR(point(0, 0, 0).x, 9.8 + 2 * (0 - 9.8), 1e-4);
    EXPECT_NEAR(point(0, 0, 0).y, 1.8 + 2 * (0 - 1.8), 1e-4);
    EXPECT_NEAR(point(1, 0, 2).x, 9.8 + 2 * (14 - 9.8), 1e-4);
    EXPECT_NEAR(point(1, 0, 2).y, 1.8 + 2 * (4 - 1.8), 1e-4);
    EXPECT_EQ(object(2).keyframes[0].points[1].x, 6.0f);

    // A quarter turn clockwise on the screen: (dx, dy) from the centre becomes (-dy, dx).
    clear_scene(scene);  // the two squares afresh
    SetUp();
    EXPECT_TRUE(rotate_objects(scene, group, 1, static_cast<float>(std::acos(-1.0) / 2)).changed);
    EXPECT_NEAR(point(0, 0, 0).x, 9.8 - (0 - 1.8), 1e-4);
    EXPECT_NEAR(point(0, 0, 0).y, 1.8 + (0 - 9.8), 1e-4);
    // Ninety turns of one degree each way bring the group back close to where it was.
    for (int step = 0; step < 90; ++step) rotate_objects(scene, group, 1, 0.0174532924f);
    for (int step = 0; step < 90; ++step) rotate_objects(scene, group, 1, -0.0174532924f);
    EXPECT_NEAR(point(1, 0, 2).x, 9.8 - (4 - 1.8), 1e-3);
    EXPECT_NEAR(point(1, 0, 2).y, 1.8 + (14 - 9.8), 1e-3);
}

TEST_F(GroupEdits, ObjectsWithNoAreaBetweenThemAreNeitherScaledNorTurned) {
    add_object(scene, make_object({{1, {{0, 0}, {1, 1}, {2, 2}}}}));
    add_object(scene, make_object({{1, {{5, 0}, {5, 1}, {5, 2}}}}));
    EXPECT_FALSE(scale_objects(scene, {3, 4}, 1, 2.0f).changed);
    EXPECT_FALSE(rotate_objects(scene, {3, 4}, 1, 1.0f).changed);
    EXPECT_EQ(object(3).keyframes[0].points[2].x, 2.0f);
    // With a member that has area, a flat one turns about that member's centre.
    EXPECT_TRUE(scale_objects(scene, {0, 3}, 1, 2.0f).changed);
    EXPECT_EQ(object(3).keyframes[0].points[2].x, 3.0f);  // (2, 2) about (1, 1), doubled
}

}  // namespace
