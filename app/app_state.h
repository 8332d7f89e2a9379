// SPDX-License-Identifier: GPL-3.0-or-later
// The app's process-wide records, in one record: the control panel's live
// variables (the render settings and the rest), the windows' ids, the panel and
// the controls that change after its build, the offer of scenes earlier sessions
// left, and each background job's records. Like the editor's record
// (editor/editor_state.h), it is reset as a whole: a new editor is a new record.
//
// Only the frame image lives outside it: main makes it once, and nothing ever
// replaces it (app/render_settings.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/panel.h"
#include "app/panel_controls.h"
#include "app/render_settings.h"
#include "editor/recovery.h"
#include "jobs/background_export.h"
#include "jobs/background_render.h"
#include "jobs/live_preview.h"

// ---- the jobs (app/animation_jobs.h), a record each ----

// A Multiple Frames render in the background (app/range_render.cpp).
struct RangeRenderJob {
    std::unique_ptr<BackgroundRender> background = std::make_unique<BackgroundRender>();
    bool cancelling = false;  // Cancel was clicked and the range has not stopped yet
};

// Playback of the last range's frames (app/playback.cpp).
struct PlaybackJob {
    int fps = 0;  // the "Playback FPS" field's live variable
    std::vector<std::shared_ptr<const FramePicture>> pictures;  // in frame order
    int shown_position = 0;
    bool playing = false;
};

// Playing the outlines in the Edit Screen (app/outline_playback.cpp).
struct OutlinePlaybackJob {
    bool playing = false;
};

// What a live picture is rendered from.
struct PictureSource {
    std::shared_ptr<const SceneSnapshot> scene;  // null: nothing
    int frame = 0;
    RenderOptions options;
};

// The live preview, for the Render Window and the Edit Screen (app/live_preview_job.cpp).
struct LivePreviewJob {
    int on = 0;  // the "Live" checkbox's live variable
    std::unique_ptr<LivePreview> preview;  // made when it is first asked for
    PictureSource last_asked;              // the newest request
    // The newest picture, kept for the Edit Screen, and what it was rendered from.
    FramePicture edit_screen_picture;
    PictureSource edit_screen_source;
};

// An export from the panel (app/export_job.cpp).
struct ExportJob {
    std::string rendered_list;  // the list of the last range rendered with a label; "" for none
    std::unique_ptr<BackgroundExport> background = std::make_unique<BackgroundExport>();
    bool cancelling = false;
};

// ---- the app ----

struct App {
    // The render settings (the panel's live variables) and the two windows' ids.
    RenderSettings render_settings;
    int edit_window_id = 0;
    int render_window_id = 0;

    // The control panel (app/control_panel.cpp): its window, the controls that change
    // after the build, the live variables of the Easing column (the choice in
    // EasingKind's order, and a custom curve's x1, y1, x2, y2), and a text buffer
    // reserved for each of the two Object Info texts.
    std::unique_ptr<PanelWindow> control_panel;
    PanelControls panel_controls;
    int easing_choice = 0;
    float easing_numbers[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    char object_id_buffer[1024] = {};
    char vertices_buffer[1024] = {};

    // The copies of editors that are gone, newest first: the first is on offer
    // (app/scene_buttons.cpp).
    std::vector<RecoveryOffer> recovery_offers;

    RangeRenderJob range_render;
    PlaybackJob playback;
    OutlinePlaybackJob outline_playback;
    LivePreviewJob live_preview;
    ExportJob export_job;
};

// The one app. It never moves, so the panel's controls keep pointers into it.
extern App the_app;

// Ends every job's work (a render or an export under way is waited for), then
// makes the record as a new process starts it, in place: the panel goes.
void reset_app_records();
