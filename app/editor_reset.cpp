// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_reset.h"

#include "app/control_panel.h"
#include "app/export_job.h"
#include "app/live_preview_job.h"
#include "app/panel_controls.h"
#include "app/outline_playback.h"
#include "app/playback.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"

void reset_editor() {
    wait_for_range_render();  // no render runs on into what comes next
    reset_live_preview();
    reset_playback();
    reset_outline_playback();
    reset_export_job();
    forget_recovery_offers();
    reset_editor_records();
    reset_editor_session();
    render_settings = RenderSettings{};
    // The panel goes after the job resets, since reset_export_job still presents the export as not
    // running. Deleting a null pointer does nothing, so a reset before any build_control_panel
    // works too; the control handles are cleared along with the panel.
    delete control_panel;
    control_panel = nullptr;
    panel_controls = PanelControls{};
    editor_hooks = EditorHooks{};
}
