// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, paste and duplicate: objects with all their keys, colour and easing, and a
// key's shape pasted at another frame; refusals, messages and undo.
#include "editor/clipboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/edit_input.h"
#include "editor/selection.h"
#include "editor_fixture.h"

namespace {

const std::initializer_list<Point2f> TRIANGLE = {{100, 100}, {200, 100}, {150, 200}};

void key(unsigned char code) { edit_key(code, MODIFIER_CTRL); }
void go_to_frame(int frame) { panel_controls.frame_spinner->set_int_val(frame); }

class Clipboards : public EditorTest {
protected:
    // Keys at frames 1 and 20, the second 50 pixels to the right; the first eases
    // in; a colour of its own.
    static int keyed_object() {
        const int object = add_object(TRIANGLE, {1, 20});
        SceneObject& record = *the_scene.objects[object];
        for (int v = 0; v < 3; ++v) record.keyframes[1].points[v].x += 50;
        record.keyframes[0].easing = Easing{EasingKind::ease_in, 0, 0, 0, 0};
        record.red = 12;
        record.green = 34;
        record.blue = 56;
        return object;
    }
};

void expect_copy_of(int copy, int original, float offset) {
    const SceneObject& a = *the_scene.objects[original];
    const SceneObject& b = *the_scene.objects[copy];
    ASSERT_NE(&a, &b);
    EXPECT_EQ(b.red, a.red);
    EXPECT_EQ(b.green, a.green);
    EXPECT_EQ(b.blue, a.blue);
    ASSERT_EQ(b.vertex_count, a.vertex_count);
    ASSERT_EQ(b.keyframe_count, a.keyframe_count);
    for (int k = 0; k < a.keyframe_count; ++k) {
        EXPECT_EQ(b.keyframes[k].frame, a.keyframes[k].frame);
        EXPECT_TRUE(same_easing(b.keyframes[k].easing, a.keyframes[k].easing)) << "key " << k;
        for (int v = 0; v < a.vertex_count; ++v) {
            EXPECT_EQ(b.keyframes[k].points[v].x, a.keyframes[k].points[v].x + offset) << k << " " << v;
            EXPECT_EQ(b.keyframes[k].points[v].y, a.keyframes[k].points[v].y + offset) << k << " " << v;
        }
    }
}

TEST_F(Clipboards, APasteIsTheObjectWithEveryKeyColourAndEasingTenPixelsOnAndSelected) {
    keyed_object();
    select_only(0, 1);
    key(CONTROL_C);
    EXPECT_EQ(status_message(), "Copied object 0 (Control+V pastes it)");
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(undo_steps(), 0u);  // copying changes nothing

    key(CONTROL_V);
    ASSERT_EQ(the_scene.object_count, 2);
    expect_copy_of(1, 0, 10);
    EXPECT_EQ(editor_state.selected_object, 1);
    EXPECT_EQ(editor_state.selected_vertex, -1);
    EXPECT_EQ(status_message(), "Pasted object 1");
    EXPECT_EQ(panel_controls.object_id_text->label, "Object ID: 1");
    EXPECT_TRUE(has_unsaved_changes());

    // The next paste lands ten pixels further, so the copies do not hide each other.
    key(CONTROL_V);
    ASSERT_EQ(the_scene.object_count, 3);
    expect_copy_of(2, 0, 20);
    EXPECT_EQ(undo_steps(), 2u);

    // Each paste is one step; undo selects what was selected before it.
    key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 2);
    EXPECT_EQ(status_message(), "Undid: Pasted object 2");
    EXPECT_EQ(editor_state.selected_object, 1);
    key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(editor_state.selected_object, 0);
    EXPECT_EQ(editor_state.selected_vertex, 1);
    key(CONTROL_Y);
    ASSERT_EQ(the_scene.object_count, 2);
    expect_copy_of(1, 0, 10);
    EXPECT_EQ(editor_state.selected_object, 1);
}

TEST_F(Clipboards, TheCopyIsTakenWhenCopiedNotWhenPasted) {
    keyed_object();
    select_only(0);
    key(CONTROL_C);
    the_scene.objects[0]->keyframes[0].points[0] = {0, 0};  // changed after the copy
    delete_selection();
    ASSERT_EQ(the_scene.object_count, 0);
    key(CONTROL_V);
    ASSERT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(the_scene.objects[0]->keyframes[0].points[0].x, 110.0f);
    EXPECT_EQ(the_scene.objects[0]->keyframes[0].points[0].y, 110.0f);
}

TEST_F(Clipboards, DuplicateIsOneStepAndLeavesTheClipboardAsItWas) {
    keyed_object();
    add_object({{300, 300}, {350, 300}, {320, 350}, {300, 340}}, {1});
    select_only(0);
    key(CONTROL_C);
    select_only(1);
    key(CONTROL_D);
    ASSERT_EQ(the_scene.object_count, 3);
    expect_copy_of(2, 1, 10);
    EXPECT_EQ(status_message(), "Duplicated object 1 as object 2");
    EXPECT_EQ(editor_state.selected_object, 2);
    EXPECT_EQ(undo_steps(), 1u);
    // Duplicating the duplicate goes on ten pixels further.
    key(CONTROL_D);
    expect_copy_of(3, 1, 20);
    // The clipboard still holds object 0.
    key(CONTROL_V);
    ASSERT_EQ(the_scene.object_count, 5);
    expect_copy_of(4, 0, 10);
    key(CONTROL_Z);
    key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 3);
    EXPECT_EQ(status_message(), "Undid: Duplicated object 2 as object 3");
}

TEST_F(Clipboards, RefusalsSayWhyAndChangeNothing) {
    struct Case {
        const char* name;
        int objects;        // in the scene, each a triangle
        int selected;       // how many of them, from object 0
        unsigned char code;
        const char* status;
    };
    const Case cases[] = {
        {"nothing selected to copy", 1, 0, CONTROL_C, "Select an object first"},
        {"nothing selected to duplicate", 1, 0, CONTROL_D, "Select an object first"},
        {"nothing copied yet", 1, 1, CONTROL_V, "Nothing to paste: Control+C copies the selected object"},
        {"a full table", 10, 1, CONTROL_D, "Refused: a scene holds at most 10 objects"},
        {"room for fewer", 8, 3, CONTROL_D, "Refused: a scene holds at most 10 objects (3 to paste, room for 2)"},
    };
    for (const Case& test : cases) {
        reset_editor_records();
        reset_editor_session();
        for (int i = 0; i < test.objects; ++i) add_object(TRIANGLE, {1});
        std::vector<int> selected;
        for (int i = 0; i < test.selected; ++i) selected.push_back(i);
        select_objects(selected);
        key(test.code);
        EXPECT_EQ(status_message(), test.status) << test.name;
        EXPECT_EQ(the_scene.object_count, test.objects) << test.name;
        EXPECT_EQ(undo_steps(), 0u) << test.name;
    }
    // Copied while there was room, pasted once the table is full.
    reset_editor_records();
    reset_editor_session();
    add_object(TRIANGLE, {1});
    select_only(0);
    key(CONTROL_C);
    while (the_scene.object_count < MAX_OBJECTS) add_object(TRIANGLE, {1});
    key(CONTROL_V);
    EXPECT_EQ(status_message(), "Refused: a scene holds at most 10 objects");
    EXPECT_EQ(undo_steps(), 0u);
}

// A scene file holds coordinates below 1e7: a paste that would go past that is
// refused, so that the scene can always be saved.
TEST_F(Clipboards, APasteThatCouldNotBeSavedIsRefused) {
    add_object({{9999995, 100}, {9999999, 100}, {9999997, 104}}, {1});
    select_only(0);
    key(CONTROL_C);
    key(CONTROL_V);
    EXPECT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(status_message().rfind("Refused: the scene could not be saved any more (", 0), 0u) << status_message();
    EXPECT_EQ(undo_steps(), 0u);
    EXPECT_EQ(editor_state.selected_object, 0);
}

TEST_F(Clipboards, SeveralSelectedObjectsCopyAndPasteTogether) {
    keyed_object();
    add_object({{300, 300}, {350, 300}, {320, 350}}, {1});
    add_object({{400, 50}, {450, 50}, {420, 90}}, {1});
    select_objects({0, 2});
    key(CONTROL_C);
    EXPECT_EQ(status_message(), "Copied objects 0 and 2 (Control+V pastes them)");
    key(CONTROL_V);
    ASSERT_EQ(the_scene.object_count, 5);
    expect_copy_of(3, 0, 10);
    expect_copy_of(4, 2, 10);
    EXPECT_EQ(selected_objects(), (std::vector<int>{3, 4}));
    EXPECT_EQ(status_message(), "Pasted objects 3 and 4");
    EXPECT_EQ(undo_steps(), 1u);
    key(CONTROL_Z);
    EXPECT_EQ(the_scene.object_count, 3);
    EXPECT_EQ(selected_objects(), (std::vector<int>{0, 2}));
    key(CONTROL_Y);
    EXPECT_EQ(selected_objects(), (std::vector<int>{3, 4}));
}

// ---- a key's shape ----

TEST_F(Clipboards, APickedKeysShapeIsPastedAsTheObjectsKeyAtAnotherFrame) {
    keyed_object();
    select_only(0);
    ASSERT_TRUE(pick_object_key(20));
    key(CONTROL_C);
    EXPECT_EQ(status_message(), "Copied object 0's key at frame 20 (Control+V pastes its shape at the current frame)");

    go_to_frame(40);
    key(CONTROL_V);
    EXPECT_EQ(key_frames(0), (std::vector<int>{1, 20, 40}));
    const SceneObject& record = *the_scene.objects[0];
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(record.keyframes[2].points[v].x, record.keyframes[1].points[v].x);
        EXPECT_EQ(record.keyframes[2].points[v].y, record.keyframes[1].points[v].y);
    }
    EXPECT_EQ(status_message(), "Pasted object 0's key from frame 20 at frame 40");
    EXPECT_EQ(the_scene.object_count, 1);  // a key, not an object
    EXPECT_EQ(panel_controls.delete_keyframe_button->enabled, true);

    // Over the key at frame 1: its points change, its easing stays.
    go_to_frame(1);
    key(CONTROL_V);
    EXPECT_EQ(key_frames(0), (std::vector<int>{1, 20, 40}));
    EXPECT_EQ(record.keyframes[0].points[0].x, 150.0f);
    EXPECT_EQ(record.keyframes[0].easing.kind, EasingKind::ease_in);
    EXPECT_EQ(status_message(), "Pasted object 0's key from frame 20 over its key at frame 1");
    EXPECT_EQ(undo_steps(), 2u);

    key(CONTROL_Z);  // the undo makes the records afresh
    EXPECT_EQ(the_scene.objects[0]->keyframes[0].points[0].x, 100.0f);
    key(CONTROL_Z);
    EXPECT_EQ(key_frames(0), (std::vector<int>{1, 20}));
}

TEST_F(Clipboards, AKeysShapeGoesIntoAnotherObjectOfAsManyVerticesOnly) {
    keyed_object();
    add_object({{300, 300}, {350, 300}, {320, 350}}, {1, 30});
    add_object({{300, 300}, {350, 300}, {320, 350}, {300, 340}}, {1});
    select_only(0);
    pick_object_key(1);
    key(CONTROL_C);
    go_to_frame(30);
    select_only(1);
    key(CONTROL_V);
    EXPECT_EQ(status_message(), "Pasted object 0's key from frame 1 over object 1's key at frame 30");
    EXPECT_EQ(the_scene.objects[1]->keyframes[1].points[2].y, 200.0f);
    go_to_frame(10);
    key(CONTROL_V);
    EXPECT_EQ(status_message(), "Pasted object 0's key from frame 1 into object 1 at frame 10");
    EXPECT_EQ(key_frames(1), (std::vector<int>{1, 10, 30}));
    const std::size_t steps = undo_steps();

    key(CONTROL_V);  // the same shape again
    EXPECT_EQ(status_message(), "object 1's key at frame 10 already has that shape");
    select_only(2);
    key(CONTROL_V);
    EXPECT_EQ(status_message(), "Refused: the key copied has 3 vertices and object 2 has 4");
    EXPECT_EQ(key_frames(2), std::vector<int>{1});
    select_only(-1);
    key(CONTROL_V);
    EXPECT_EQ(status_message(), "Select an object first");
    EXPECT_EQ(undo_steps(), steps);
}

TEST_F(Clipboards, PasteKeyShapeTable) {
    SceneObject* record = new_scene_object();
    record->vertex_count = 3;
    record->keyframe_count = 1;
    record->keyframes[0].frame = 1;
    const Point2f shape[3] = {{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(paste_key_shape(*record, 1, shape, 4), KeyPaste::vertex_counts_differ);
    EXPECT_EQ(paste_key_shape(*record, 1, shape, 3), KeyPaste::replaced);
    EXPECT_EQ(paste_key_shape(*record, 1, shape, 3), KeyPaste::unchanged);
    EXPECT_EQ(paste_key_shape(*record, 5, shape, 3), KeyPaste::made);
    for (int frame = 10; record->keyframe_count < MAX_KEYFRAMES; ++frame) insert_keyframe_at(*record, frame);
    EXPECT_EQ(paste_key_shape(*record, 50, shape, 3), KeyPaste::too_many_keys);
    EXPECT_EQ(find_keyframe(*record, 50), -1);
    EXPECT_EQ(paste_key_shape(*record, 5, shape, 3), KeyPaste::unchanged);  // a key there needs no room
    free_scene_object(record);
}

// The timeline picks the key that Control+C copies, until it picks a frame where
// the object has none or the Edit Screen is pressed.
TEST_F(Clipboards, AKeyPickedInTheTimelineIsCopiedInsteadOfTheObject) {
    keyed_object();
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 100, 100);
    panel_controls.timeline_strip->press_frame(20);
    panel_controls.timeline_strip->release_at_frame(20);
    key(CONTROL_C);
    EXPECT_EQ(the_editor.clipboard.holds, Clipboard::Holds::key);
    // Picking a frame without a key of the object lets the key go: Control+C copies the object.
    panel_controls.timeline_strip->press_frame(30);
    panel_controls.timeline_strip->release_at_frame(30);
    key(CONTROL_C);
    EXPECT_EQ(the_editor.clipboard.holds, Clipboard::Holds::objects);
    // So does a press in the Edit Screen, even one that selects the same object again.
    panel_controls.timeline_strip->press_frame(20);
    panel_controls.timeline_strip->release_at_frame(20);
    ASSERT_EQ(picked_key_frame(), 20);
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 200, 200);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 200, 200);
    EXPECT_EQ(editor_state.selected_object, 0);
    EXPECT_EQ(picked_key_frame(), 0);
    key(CONTROL_C);
    EXPECT_EQ(status_message(), "Copied object 0 (Control+V pastes it)");
}

}  // namespace
