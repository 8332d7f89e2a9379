// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where what the commands and the jobs did reaches the control
// panel: they hand over plain outcomes, and these functions map them to the
// controls' texts, states and visibility. The status line itself is the editor
// session's (report, report_failure), shown through the hook table.
#pragma once

#include <string>

#include "app/render_progress.h"
#include "jobs/background_render.h"

// ---- the background render ----
// Render! reads "Cancel" while a range renders, "Render!" otherwise.
void present_range_running(bool running);
// The bar while a range renders: how far it is and the time left.
void present_range_progress(const BackgroundRender::Status& status);
// The bar once a range has ended, full for a finished range and as far as it got
// otherwise, with `bar_text` (short: the status line has the whole outcome).
void present_range_ended(const BackgroundRender::Status& status, const std::string& bar_text);
// The bar after a render that did not run in the background: a range refused before
// its first frame, or This Frame Only. The bar always tells the last render's end.
void present_render_outcome(const RangeOutcome& outcome);

// ---- playback ----
// "Playback: frame 12 (12 of 20)", or "Playback: none" for no pictures.
void present_playback(long frame, int position, int count);
// The Render Window shows a picture that is not one of playback's: "Playback:
// frame 30 (This Frame Only)", "Playback: frame 6 (Live)".
void present_other_picture(long frame, const std::string& source);

// ---- export ----
// The Export field and button are offered exactly when there is a list to export.
void present_export_running(bool running);
// The short outcome under the Export button.
void present_export_outcome(const std::string& text);

// ---- the offer of scenes earlier sessions left ----
// The scene on offer, said once, with Restore and Discard; "" takes them away.
void present_recovery_offer(const std::string& scene);

// ---- the question before ending with work no recovery copy holds ----
void present_quit_question(bool shown);
