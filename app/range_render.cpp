// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/range_render.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/export_job.h"
#include "app/playback.h"
#include "app/presenter.h"
#include "app/render_progress.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "files/image_output.h"

namespace {

RangeRenderJob& job() { return the_app.range_render; }

RangeOutcome outcome_of(const BackgroundRender::Status& status) {
    RangeOutcome outcome;
    outcome.label = status.label;
    outcome.first = status.first;
    outcome.last = status.last;
    outcome.frames_done = status.frames_done;
    outcome.cancelled = status.cancelled;
    outcome.failed = status.failed;
    outcome.error = status.error;
    outcome.elapsed_seconds = status.elapsed_seconds;
    return outcome;
}

void finish_range_render() {
    job().cancelling = false;
    const BackgroundRender::Status status = job().background->status();
    const std::string text = range_outcome_text(outcome_of(status));
    if (status.failed) report_failure(text);
    else report(text);
    // The list names exactly the frames written, also after a cancel or a failure.
    offer_export(!status.label.empty() && status.frames_done > 0 ? list_file_name(status.label) : "");
    present_range_ended(status, range_ended_bar_text(outcome_of(status)));
    playback_show_last();
    // Live pictures were dropped while the range rendered: with Live on, the Render
    // Window follows the current frame again.
    follow_changes();
}

}  // namespace

bool range_render_running() { return job().background->status().running; }

bool start_range_render(long first, long last, const RenderOptions& options, const std::string& label) {
    if (range_render_running()) return false;
    BackgroundRender& background = *job().background;
    background.collect();
    if (!background.start(std::make_shared<SceneSnapshot>(the_scene), first, last, options, label))
        return false;
    playback_clear();
    present_range_running(true);
    report("Rendering frames " + std::to_string(first) + " .. " + std::to_string(last) + " ...");
    present_range_progress(background.status());
    start_polling();
    return true;
}

void cancel_range_render() {
    if (!range_render_running()) return;
    if (job().cancelling) return report("Still cancelling: the render stops once the frame under way is done");
    job().cancelling = true;
    job().background->cancel();
    report("Cancelling ...");
    start_polling();
}

void wait_for_range_render() {
    job().background->wait();
    poll_range_render();
}

void reset_range_render() {
    job().background->wait();
    job() = RangeRenderJob{};
}

// Each finished frame goes to the Render Window at once and into the playback list.
// A range that ended and was taken in leaves the bar as it was: the other jobs' polls
// must not show its last progress again.
bool poll_range_render() {
    // The job may end between any two of these questions, so they come in this order:
    // whether it was running; whether it has ended since (a job seen running that has
    // not ended yet is polled again, never dropped); then its frames, all in once it
    // has ended, so the last one is taken before the end is reported.
    BackgroundRender& background = *job().background;
    const BackgroundRender::Status status = background.status();
    const bool ended = background.collect();
    std::vector<std::shared_ptr<const FramePicture>> finished = background.take_finished_frames();
    if (!finished.empty()) show_picture(*finished.back());
    for (auto& picture : finished) playback_add(std::move(picture));
    if (!finished.empty()) playback_show_last();  // the line names the frame just shown
    if (ended) {
        finish_range_render();
        return false;
    }
    if (status.running) present_range_progress(status);
    return status.running;
}
