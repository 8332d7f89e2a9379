// SPDX-License-Identifier: GPL-3.0-or-later
// The app's process-wide records, in one record: the control panel's live
// variables (the render settings and the rest), the windows' ids, the panel and
// the controls that change after its build, the offer of scenes earlier sessions
// left, each job's records, and what the window shell remembers (plain data: its
// GLUT and ImGui code stays in the shell's files). Like the editor's record
// (editor/editor_state.h), it is reset as a whole: a new editor is a new record.
//
// Only the frame image lives outside it: main makes it once, and nothing ever
// replaces it (app/render_settings.h).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/panel.h"
#include "app/panel_controls.h"
#include "app/panel_input.h"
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

// ---- the window shell ----

// The windows' records (app/interactive.cpp).
struct WindowShell {
    // The Render Window: hidden until the first render asks for it (and again once
    // the user closed it, until they ask again); where it opens, or opens again.
    bool render_window_wanted = false;
    bool render_window_shown_once = false;
    int render_window_x = 100;
    int render_window_y = 100;
    // Where a closed Edit Screen is made again, as the user left it.
    int edit_screen_x = 50;
    int edit_screen_y = 50;
    int edit_screen_width = 600;
    int edit_screen_height = 400;
    bool ending = false;  // the program is ending: the windows it destroys are not closed by the user
    // The GLUT timers set and not run yet: each is set once at a time.
    bool recovery_timer_pending = false;
    bool job_timer_pending = false;
    bool playback_timer_pending = false;
};

// A number being typed into a panel's field, as ImGui edits it.
struct NumberEdit {
    char text[32] = {};
    char text_at_start[32] = {};
    bool editing = false;
    // The value the field started from, or last took from elsewhere: a value that
    // changes while the field is being edited (the frame stepped with "." over the
    // Edit Screen, playback) replaces the text, so the field never shows a number
    // the control no longer has.
    int int_at_start = 0;
    float float_at_start = 0;
    bool replace_text = false;  // for the text field's callback, this frame
};

// Where a widget sits in the panel window, in its pixels.
struct WidgetRect {
    int x, y, w, h;
    bool operator==(const WidgetRect& other) const {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
};
using WidgetMap = std::vector<std::pair<std::string, WidgetRect>>;

// The panel window's records (app/panel_imgui.cpp).
struct PanelShell {
    PanelWindow* shown_panel = nullptr;
    int panel_window_id = 0;
    // The input queue (app/panel_input.h), and the frames still to draw after its
    // last event.
    std::deque<InputEvent> input_queue;
    int settle_frames_left = 0;
    void (*editor_key_handler)(unsigned char key, int modifiers) = nullptr;
    bool letter_key_down[26] = {};  // letter keys ImGui has seen pressed with control
    // A test build's widget map (this frame's, the last frame's, the last one
    // printed) and the states it printed last, by what they are of.
    WidgetMap widget_map_this_frame;
    WidgetMap widget_map_last_frame;
    WidgetMap widget_map_printed;
    std::map<std::string, std::string> printed_states;
    std::map<const Control*, NumberEdit> number_edits;
    std::map<const Control*, int> grabbed_handle;  // a curve's handle being dragged (0, 1), or -1
    // Widths measured in the last frame, by which panels are centred in their columns.
    std::map<const Control*, float> measured_width;
    std::map<int, float> measured_column_width;
    // What the panel shows of the current frame (the Frame field's text, the
    // timeline's frame and numbers), and what a test build printed of it last.
    std::string frames_shown;
    std::string frames_shown_printed;
    bool values_changed_in_frame = false;  // a control's value changed since the frame began
    int last_time_ms = 0;                  // when the last frame was drawn, in GLUT's time
    bool timer_pending = false;            // the active widget's timer is set
};

// ---- the app ----

// Each part is checked against a new record's after reset_editor by
// tests/editor/editor_reset_test.cpp: a part added here goes into its table too.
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

    WindowShell shell;
    PanelShell panel_shell;
};

// The one app. It never moves, so the panel's controls keep pointers into it.
extern App the_app;

// Ends every job's work (a render or an export under way is waited for), then
// makes the record as a new process starts it, in place: the panel goes.
void reset_app_records();
