// SPDX-License-Identifier: GPL-3.0-or-later
// The work that goes on while the editor stays responsive, each job in a file of
// its own: a range rendered in the background (app/range_render.h), the live
// preview of the current frame (app/live_preview_job.h) and an export started
// from the panel (app/export_job.h); playback of a range's frames
// (app/playback.h) runs from the playback timer instead.
//
// Each job is a poll and a reset in one list, which the poller below walks: a job
// asks for polling through the hook table (editor/editor_hooks.h start_polling)
// and knows nothing of the poller. No GLUT here: the window shell's timer calls
// poll_animation_jobs on the GLUT thread, so the records the polls touch (frame
// image, panel, status line) are never shared with the job threads.
#pragma once

// Takes what the jobs finished since the last call: frames into the Render Window
// and the playback list, the progress onto the panel, the outcome onto the status
// line. True while there is more to wait for.
bool poll_animation_jobs();

// Ends every job's work and makes it as new: a render or an export under way is
// waited for, so none runs on into what comes next.
void reset_animation_jobs();
