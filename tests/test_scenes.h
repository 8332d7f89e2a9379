// Small scenes for tests: objects built in memory, and a fixture that leaves
// the_scene, the editor state and the editor hooks as they were found (empty).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"

struct KeyShape {
    int frame;
    std::vector<Point2f> points;
};

inline SceneObject* make_object(std::initializer_list<KeyShape> keys, int red = 200, int green = 100,
                                int blue = 50) {
    SceneObject* record = new_scene_object();
    record->red = red;
    record->green = green;
    record->blue = blue;
    for (const KeyShape& key : keys) {
        Keyframe& slot = record->keyframes[record->keyframe_count++];
        slot.frame = key.frame;
        record->vertex_count = static_cast<int>(key.points.size());
        for (size_t j = 0; j < key.points.size(); ++j) slot.points[j] = key.points[j];
    }
    return record;
}

inline int add_object(SceneObject* record) {
    the_scene.objects[the_scene.object_count] = record;
    return the_scene.object_count++;
}

// One workspace for a test binary's frames, as the editor has one for its own.
inline RenderWorkspace* test_workspace() {
    static RenderWorkspacePtr workspace = create_render_workspace();
    return workspace.get();
}

inline std::vector<Point2f> rectangle(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        clear_scene();
        editor_state = EditorState{};
        editor_state.current_frame = 1;
        editor_hooks = EditorHooks{};
    }
};
