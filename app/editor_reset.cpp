// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_reset.h"

#include "app/animation_jobs.h"
#include "app/control_panel.h"
#include "app/panel_controls.h"
#include "app/outline_playback.h"
#include "app/playback.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"

void reset_editor() {
    reset_animation_jobs();  // first: no render runs on into what comes next
    reset_playback();
    reset_outline_playback();
    forget_recovery_offers();
    reset_editor_records();
    reset_editor_session();
    render_settings = RenderSettings{};
    delete control_panel;
    control_panel = nullptr;
    panel_controls = PanelControls{};
    editor_hooks = EditorHooks{};
}
