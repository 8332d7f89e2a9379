// SPDX-License-Identifier: GPL-3.0-or-later
// The work that goes on while the editor stays responsive, each job in a file of
// its own: a range rendered in the background (app/range_render.h), playback of
// its frames from memory (app/playback.h), the live preview of the current frame
// (app/live_preview_job.h) and an export started from the panel
// (app/export_job.h). No GLUT here: the window shell installs the two timers they
// ask for (editor/editor_hooks.h) and calls back into them from those timers, on
// the GLUT thread, so the records they touch (frame image, panel, status line) are
// never shared with the job threads.
#pragma once

#include "jobs/background_render.h"
#include "render/renderer.h"

// Takes what the jobs finished since the last call: frames into the Render Window
// and the playback list, the progress onto the panel, the outcome onto the status
// line; runs a queued export. True while there is more to wait for.
bool poll_animation_jobs();

// ---- shared by the jobs ----
// Asks the window shell to call poll_animation_jobs soon.
void start_polling();
// A finished picture into the frame image, and the Render Window shown.
void show_picture(const FramePicture& picture);
// The panel's options as the renderer takes them (both sample counts as they
// stand, also while their fields are disabled).
RenderOptions current_render_options();
