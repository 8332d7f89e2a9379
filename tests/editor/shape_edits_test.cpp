// SPDX-License-Identifier: GPL-3.0-or-later
// The shape edits as the editor runs them: by object number on the editor's scene,
// at the current frame, each asking the windows to redraw and the panel to refresh
// what it changed, and neither when it is refused.
#include <cmath>

#include "app/editor_reset.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "scene/shape_edits.h"
#include "tests/test_scenes.h"

namespace {

int redraws = 0;
int button_refreshes = 0;

// The editor as a new process starts it, at frame 1, with the redraws and the
// panel refreshes counted.
class ShapeEdits : public ::testing::Test {
protected:
    void SetUp() override {
        reset_editor();
        editor_state.current_frame = 1;
        redraws = button_refreshes = 0;
        editor_hooks.request_redraw = [] { ++redraws; };
        editor_hooks.update_delete_keyframe_button = [] { ++button_refreshes; };
    }
    void TearDown() override { reset_editor(); }
    static int add_object(SceneObject* record) { return ::add_object(the_scene, record); }
    const SceneObject& object(int i) { return *the_scene.objects[i]; }
};

const std::vector<Point2f> TRIANGLE = {{0, 0}, {6, 0}, {0, 3}};

TEST_F(ShapeEdits, DeleteObjectKeepsTheOrderOfTheRest) {
    SceneObject* a = make_object({{1, TRIANGLE}}, 1);
    SceneObject* b = make_object({{1, TRIANGLE}}, 2);
    SceneObject* c = make_object({{1, TRIANGLE}}, 3);
    add_object(a), add_object(b), add_object(c);
    delete_object(0);
    ASSERT_EQ(the_scene.object_count, 2);
    EXPECT_EQ(the_scene.objects[0], b);
    EXPECT_EQ(the_scene.objects[1], c);
    EXPECT_EQ(redraws, 1);

    for (int none : {-1, 2, 7}) delete_object(none);  // no object: nothing at all
    EXPECT_EQ(the_scene.object_count, 2);
    EXPECT_EQ(redraws, 1);
}

TEST_F(ShapeEdits, DeleteKeyframeRemovesOnlyKeysAtTheCurrentFrame) {
    add_object(make_object({{1, TRIANGLE}, {10, TRIANGLE}, {20, TRIANGLE}}));
    add_object(make_object({{1, TRIANGLE}, {20, TRIANGLE}}));
    add_object(make_object({{1, TRIANGLE}, {10, {{5, 5}, {6, 5}, {5, 6}}}, {15, TRIANGLE}}));

    editor_state.current_frame = 1;  // never at frame 1
    delete_keyframes_at_frame(0);
    editor_state.current_frame = 2;  // no key there
    delete_keyframes_at_frame(0);
    EXPECT_EQ(object(0).keyframe_count, 3);
    EXPECT_EQ(button_refreshes, 0);

    editor_state.current_frame = 10;
    delete_keyframes_at_frame(0);
    EXPECT_EQ(button_refreshes, 1);
    EXPECT_EQ(redraws, 0);  // the panel redraws after a button's action
    ASSERT_EQ(object(0).keyframe_count, 2);
    EXPECT_EQ(object(0).keyframes[0].frame, 1);
    EXPECT_EQ(object(0).keyframes[1].frame, 20);
    EXPECT_EQ(object(1).keyframe_count, 2);
    ASSERT_EQ(object(2).keyframe_count, 2);
    EXPECT_EQ(object(2).keyframes[1].frame, 15);
    EXPECT_FALSE(frame_has_keyframe(10));
}

TEST_F(ShapeEdits, DeleteKeyframeNeverRemovesAnObjectsLastKey) {
    // As a scene file may hold it: the only key is at frame 5.
    add_object(make_object({{5, TRIANGLE}}));
    add_object(make_object({{1, TRIANGLE}, {5, TRIANGLE}}));
    editor_state.current_frame = 5;
    delete_keyframes_at_frame(0);
    ASSERT_EQ(object(0).keyframe_count, 1);
    EXPECT_EQ(object(0).keyframes[0].frame, 5);
    EXPECT_EQ(object(1).keyframe_count, 1);
    EXPECT_EQ(button_refreshes, 1);
}

TEST_F(ShapeEdits, InsertVertexCopiesTheVertexInEveryKey) {
    add_object(make_object({{1, TRIANGLE}, {30, {{10, 10}, {16, 10}, {10, 13}}}}));
    insert_vertex(0, 1);
    ASSERT_EQ(object(0).vertex_count, 4);
    for (int k = 0; k < 2; ++k) {
        const Point2f* p = object(0).keyframes[k].points;
        EXPECT_EQ(p[1].x, p[2].x);
        EXPECT_EQ(p[1].y, p[2].y);
        EXPECT_EQ(p[3].y, k == 0 ? 3.0f : 13.0f);  // the former vertex 2
    }
    EXPECT_EQ(redraws, 1);

    // -1, or an index past the polygon, means the last vertex.
    for (int after : {-1, 4, 99}) {
        const int before = object(0).vertex_count;
        insert_vertex(0, after);
        ASSERT_EQ(object(0).vertex_count, before + 1);
        const Point2f* p = object(0).keyframes[1].points;
        EXPECT_EQ(p[before].x, p[before - 1].x);
        EXPECT_EQ(p[before].y, 13.0f);
    }
}

TEST_F(ShapeEdits, InsertVertexIsRefusedAtTheVertexLimit) {
    std::vector<Point2f> many(MAX_VERTICES, Point2f{1, 2});
    add_object(make_object({{1, many}}));
    insert_vertex(0, -1);
    insert_vertex(-1, 0);
    EXPECT_EQ(object(0).vertex_count, MAX_VERTICES);
    EXPECT_EQ(redraws, 0);
}

TEST_F(ShapeEdits, DeleteVertexRemovesItFromEveryKeyButKeepsThree) {
    add_object(make_object({{1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}}}, {5, {{9, 0}, {8, 0}, {7, 0}, {6, 1}, {5, 2}}}}));
    delete_vertex(0, 1);
    ASSERT_EQ(object(0).vertex_count, 4);
    EXPECT_EQ(object(0).keyframes[0].points[1].x, 2.0f);
    EXPECT_EQ(object(0).keyframes[1].points[1].x, 7.0f);
    delete_vertex(0, -1);  // the last one
    ASSERT_EQ(object(0).vertex_count, 3);
    EXPECT_EQ(object(0).keyframes[1].points[2].x, 6.0f);
    delete_vertex(0, 0);  // a triangle cannot lose a vertex
    EXPECT_EQ(object(0).vertex_count, 3);
    EXPECT_EQ(redraws, 2);
}

TEST_F(ShapeEdits, ScaleChangesOnlyTheKeyAtTheCurrentFrame) {
    add_object(make_object({{1, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}}, {10, {{10, 10}, {14, 10}, {14, 12}, {10, 12}}}}));
    editor_state.current_frame = 10;
    scale_object(0, 2.0f);
    const Point2f want[] = {{8, 9}, {16, 9}, {16, 13}, {8, 13}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(object(0).keyframes[1].points[j].x, want[j].x);
        EXPECT_EQ(object(0).keyframes[1].points[j].y, want[j].y);
    }
    EXPECT_EQ(object(0).keyframes[0].points[1].x, 4.0f);
    EXPECT_EQ(object(0).keyframe_count, 2);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(button_refreshes, 1);  // the panel follows every change, once
}

TEST_F(ShapeEdits, RotationByAPositiveAngleTurnsClockwiseOnScreen) {
    add_object(make_object({{1, {{12, 10}, {10, 12}, {8, 10}, {10, 8}}}}));
    rotate_object(0, 0.0174532924f);
    const Point2f right = object(0).keyframes[0].points[0];
    EXPECT_GT(right.y, 10.0f);  // the vertex right of the centre moves down the screen
    EXPECT_LT(right.x, 12.0f);
    EXPECT_NEAR(right.y, 10.0 + 2 * std::sin(0.0174532924), 1e-5);
    rotate_object(0, -0.0174532924f);  // and back, up to rounding
    EXPECT_NEAR(object(0).keyframes[0].points[0].x, 12.0f, 1e-5);
    EXPECT_NEAR(object(0).keyframes[0].points[0].y, 10.0f, 1e-5);
}

TEST_F(ShapeEdits, ZeroAreaPolygonsAreNeitherScaledNorRotated) {
    add_object(make_object({{1, {{0, 0}, {1, 1}, {2, 2}}}}));
    scale_object(0, 2.0f);
    rotate_object(0, 1.0f);
    EXPECT_EQ(object(0).keyframes[0].points[2].x, 2.0f);
    EXPECT_EQ(redraws, 0);
}

TEST_F(ShapeEdits, TransformAtAnUnkeyedFrameKeysTheObjectFirst) {
    add_object(make_object({{1, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}}, {11, {{10, 0}, {14, 0}, {14, 2}, {10, 2}}}}));
    editor_state.current_frame = 6;
    scale_object(0, 2.0f);
    ASSERT_EQ(object(0).keyframe_count, 3);
    EXPECT_EQ(object(0).keyframes[1].frame, 6);
    EXPECT_EQ(object(0).keyframes[1].points[0].x, 3.0f);  // (5,0) about the centre (7,1), doubled
    EXPECT_EQ(object(0).keyframes[1].points[0].y, -1.0f);
    EXPECT_EQ(object(0).keyframes[2].points[0].x, 10.0f);
    EXPECT_EQ(button_refreshes, 1);
    EXPECT_EQ(redraws, 1);

    // An object with ten keys gets no eleventh.
    SceneObject* full = make_object({{1, TRIANGLE}});
    for (int f = 2; full->keyframe_count < MAX_KEYFRAMES; ++f) insert_keyframe_at(*full, f * 3);
    add_object(full);
    editor_state.current_frame = 4;
    rotate_object(1, 1.0f);
    EXPECT_EQ(full->keyframe_count, MAX_KEYFRAMES);
    EXPECT_EQ(find_keyframe(1, 4), -1);
    EXPECT_EQ(redraws, 1);
}

}  // namespace
