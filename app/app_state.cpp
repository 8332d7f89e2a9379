// SPDX-License-Identifier: GPL-3.0-or-later
// The app's one record, the names its parts have always had, and its reset.
#include "app/app_state.h"

#include "app/animation_jobs.h"
#include "app/control_panel.h"
#include "app/live_preview_job.h"
#include "app/playback.h"

App the_app;
RenderSettings& render_settings = the_app.render_settings;
int& edit_window_id = the_app.edit_window_id;
int& render_window_id = the_app.render_window_id;
std::unique_ptr<PanelWindow>& control_panel = the_app.control_panel;
PanelControls& panel_controls = the_app.panel_controls;
int& playback_fps = the_app.playback.fps;
int& live_preview_on = the_app.live_preview.on;

void reset_app_records() {
    reset_animation_jobs();
    the_app = App{};
}
