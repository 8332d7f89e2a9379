// SPDX-License-Identifier: GPL-3.0-or-later
// Small scenes for tests: objects built in memory and added to a scene of the
// test's own, which the fixture frees again.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "scene/scene.h"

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

// Puts `record` on top of `scene`, which then owns it; answers its object number.
inline int add_object(Scene& scene, SceneObject* record) {
    scene.objects[scene.object_count] = record;
    return scene.object_count++;
}

// One workspace for a test binary's frames, reserved once (about 20 MB) and reused.
inline RenderWorkspace* test_workspace() {
    static RenderWorkspacePtr workspace = create_render_workspace();
    return workspace.get();
}

inline std::vector<Point2f> rectangle(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A test with a scene of its own: empty at the start, its records freed at the end.
class SceneTest : public ::testing::Test {
protected:
    ~SceneTest() override { clear_scene(scene); }

    Scene scene{};
};

// A scene test with a frame image to render into, freed at the end.
class FrameImageTest : public SceneTest {
protected:
    ~FrameImageTest() override {
        delete[] image->pixels;
        delete image;
    }

    FrameImage* image = create_frame_image();
};
