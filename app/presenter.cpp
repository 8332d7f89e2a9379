// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/presenter.h"

#include <algorithm>

#include "app/panel_controls.h"
#include "app/render_progress.h"

namespace {

// Controls exist once the panel is built; before that (batch mode never builds
// it) there is nothing to show.
void set_text(Control* control, const std::string& text) {
    if (control != nullptr) control->set_text(text.c_str());
}

void set_shown(Control* control, bool shown) {
    if (control == nullptr) return;
    if (shown) control->show();
    else control->hide();
}

// How much of the range is done, 0..1 (an empty range counts as done).
float done_fraction(const BackgroundRender::Status& status) {
    // Both ends count: frames 10 to 29 make 20, so 5 done gives 0.25. A start after the end would
    // go negative and is held at 0.
    const long total = std::max(0L, status.last - status.first + 1);
    return total > 0 ? float(status.frames_done) / float(total) : 1.0f;
}

}  // namespace

void present_range_running(bool running) { set_text(panel_controls.render_button, running ? "Cancel" : "Render!"); }

void present_range_progress(const BackgroundRender::Status& status) {
    Control* bar = panel_controls.render_progress_bar;
    if (bar == nullptr) return;
    const long total = std::max(0L, status.last - status.first + 1);
    // The text gets the raw counts and the elapsed time, while the bar's length comes from
    // done_fraction; both use the same total.
    const std::string text = progress_text(status.frames_done, total, status.elapsed_seconds);
    bar->set_progress(done_fraction(status), text.c_str());
}

void present_range_ended(const BackgroundRender::Status& status, const std::string& bar_text) {
    Control* bar = panel_controls.render_progress_bar;
    // Only the bar is skipped when it is missing; the button's label is still set back below.
    if (bar != nullptr) bar->set_progress(done_fraction(status), bar_text.c_str());
    present_range_running(false);
}

void present_render_outcome(const RangeOutcome& outcome) {
    Control* bar = panel_controls.render_progress_bar;
    if (bar == nullptr) return;
    const long total = std::max(0L, outcome.last - outcome.first + 1);
    // Unlike done_fraction, an empty range gives 0 here, so a range refused because its start is
    // after its end leaves the bar empty rather than full.
    const float fraction = total > 0 ? float(outcome.frames_done) / float(total) : 0.0f;
    bar->set_progress(fraction, range_ended_bar_text(outcome).c_str());
}

void present_playback(long frame, int position, int count) {
    // The count decides, not the frame: present() passes frame 0 for an empty list, and 0 could
    // also be a real frame number.
    if (count == 0) return set_text(panel_controls.playback_text, "Playback: none");
    // The position counts from 0 and is shown from 1, so position 11 of 20 pictures reads "12 of
    // 20".
    set_text(panel_controls.playback_text, "Playback: frame " + std::to_string(frame) + " (" +
                                               std::to_string(position + 1) + " of " + std::to_string(count) +
                                               ")");
}

void present_other_picture(long frame, const std::string& source) {
    // Writes to the same control as present_playback, so whichever ran last is what the panel
    // shows.
    set_text(panel_controls.playback_text, "Playback: frame " + std::to_string(frame) + " (" + source + ")");
}

void present_export_running(bool running) {
    set_text(panel_controls.export_button, running ? "Cancel Export" : "Export");
}

void present_export_outcome(const std::string& text) { set_text(panel_controls.export_outcome_text, text); }

void present_recovery_offer(const std::string& scene) {
    set_text(panel_controls.offer_text, scene);
    // The text and both buttons are switched along with the panel that offers them, so an empty
    // scene hides all four. set_shown skips null controls, so this also works before the panel is
    // built.
    for (Control* control : {panel_controls.offer_panel, panel_controls.offer_text, panel_controls.restore_button,
                             panel_controls.discard_button})
        set_shown(control, !scene.empty());
}

void present_quit_question(bool shown) {
    // The three answers appear and disappear together, so the question is never offered with only
    // some of its choices.
    set_shown(panel_controls.save_and_quit_button, shown);
    set_shown(panel_controls.quit_without_saving_button, shown);
    set_shown(panel_controls.keep_editing_button, shown);
}
