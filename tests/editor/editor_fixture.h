// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh editor for each test: empty scene, start-of-process editor state and
// render settings, a newly built control panel, and hooks that record what the
// editor asks of the windows.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/animation_jobs.h"
#include "app/editor_reset.h"
#include "app/panel_controls.h"
#include "app/playback.h"
#include "app/range_render.h"
#include "app/control_panel.h"
#include "app/render_settings.h"
#include "editor/editor_state.h"
#include "scene/scene.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"

struct WindowLog {
    int current_window = 0;
    int edit_screen_redraws = 0;      // request_redraw and panel redisplays of the main window
    int render_window_shows = 0;
};

inline WindowLog window_log;

constexpr int TEST_EDIT_WINDOW = 1;
constexpr int TEST_RENDER_WINDOW = 2;
constexpr int TEST_PANEL_WINDOW = 3;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_editor();
        edit_window_id = TEST_EDIT_WINDOW;
        render_window_id = TEST_RENDER_WINDOW;
        EditorHooks windows;
        windows.request_redraw = [] { ++window_log.edit_screen_redraws; };
        windows.show_render_window = [] { ++window_log.render_window_shows; };
        windows.current_window = [] { return window_log.current_window; };
        windows.set_current_window = [](int window) { window_log.current_window = window; };
        windows.post_redisplay = [](int window) {
            if (window == TEST_EDIT_WINDOW) ++window_log.edit_screen_redraws;
        };
        install_editor_hooks(windows);
        build_control_panel();
        window_log = WindowLog{};
        window_log.current_window = TEST_PANEL_WINDOW;  // where control callbacks come from
    }

    void TearDown() override { reset_editor(); }

    // A scene object with the same shape at every given key frame.
    static int add_object(std::initializer_list<Point2f> points, std::initializer_list<int> frames) {
        SceneObject* record = new_scene_object();
        record->vertex_count = static_cast<int>(points.size());
        record->red = 200;
        record->green = 41;
        record->blue = 17;
        for (int frame : frames) {
            Keyframe& key = record->keyframes[record->keyframe_count++];
            key.frame = frame;
            int vertex = 0;
            for (const Point2f& point : points) key.points[vertex++] = point;
        }
        the_scene.objects[the_scene.object_count] = record;
        return the_scene.object_count++;
    }

    static std::vector<int> key_frames(int object) {
        std::vector<int> frames;
        const SceneObject& record = *the_scene.objects[object];
        for (int k = 0; k < record.keyframe_count; ++k) frames.push_back(record.keyframes[k].frame);
        return frames;
    }
};
