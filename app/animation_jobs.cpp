// The background render, playback, the live preview and a queued export: all
// driven from the window shell's timers on the GLUT thread, so the records they
// touch (frame image, panel, status line) are never shared with the job threads.
#include "app/animation_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/control_panel.h"
#include "app/render_progress.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "export/export.h"
#include "files/image_output.h"
#include "jobs/live_preview.h"

AnimationHooks animation_hooks;
int live_preview_on = 0;
int playback_fps = 0;

void set_exportable(const std::string& list_path);  // render_command.cpp

namespace {

BackgroundRender background;
std::vector<std::shared_ptr<const FramePicture>> played;
int shown_position = 0;
bool playing = false;

std::unique_ptr<LivePreview> preview;  // made when "Live" is first switched on

struct QueuedExport {
    bool waiting = false;
    std::string list_path;
    std::string output_path;
};
QueuedExport queued_export;

void start_polling() {
    if (animation_hooks.start_polling) animation_hooks.start_polling();
}

void show_picture(const FramePicture& picture) {
    std::copy(picture.pixels.begin(), picture.pixels.end(), frame_image->pixels);
    show_render_window();
}

// ---- the background render ----

void show_progress(const BackgroundRender::Status& status) {
    if (render_progress_bar == nullptr) return;
    const long total = std::max(0L, status.last - status.first + 1);
    const std::string text = progress_text(status.frames_done, total, status.elapsed_seconds);
    render_progress_bar->set_progress(total > 0 ? float(status.frames_done) / float(total) : 1.0f,
                                      text.c_str());
}

void set_render_button(const char* label) {
    if (render_button != nullptr) render_button->set_text(label);
}

void show_playback_position() {
    if (playback_text == nullptr) return;
    std::string text = "Playback: none";
    if (!played.empty()) {
        text = "Playback: frame " + std::to_string(played[shown_position]->frame) + " (" +
               std::to_string(shown_position + 1) + " of " + std::to_string(played.size()) + ")";
    }
    playback_text->set_text(text.c_str());
}

void finish_range_render() {
    const BackgroundRender::Status status = background.status();
    RangeOutcome outcome;
    outcome.label = status.label;
    outcome.first = status.first;
    outcome.last = status.last;
    outcome.frames_done = status.frames_done;
    outcome.cancelled = status.cancelled;
    outcome.failed = status.failed;
    outcome.error = status.error;
    outcome.elapsed_seconds = status.elapsed_seconds;
    const std::string text = range_outcome_text(outcome);
    if (status.failed) {
        report_failure(text);
    } else {
        report(text);
    }
    // The list names exactly the frames written, also after a cancel or a failure.
    set_exportable(!status.label.empty() && status.frames_done > 0 ? list_file_name(status.label) : "");
    show_progress(status);
    if (status.cancelled && render_progress_bar != nullptr)
        render_progress_bar->set_progress(render_progress_bar->fraction, ("Cancelled: " + text).c_str());
    set_render_button("Render!");
    shown_position = played.empty() ? 0 : int(played.size()) - 1;
    show_playback_position();
}

// Each finished frame goes to the Render Window at once and into the playback list.
bool poll_range_render() {
    std::vector<std::shared_ptr<const FramePicture>> finished = background.take_finished_frames();
    for (auto& picture : finished) played.push_back(std::move(picture));
    if (!finished.empty()) show_picture(*played.back());
    const bool ended = background.collect();
    if (ended) {
        finish_range_render();
        return false;
    }
    show_progress(background.status());
    return background.status().running;
}

// ---- the live preview ----

// A picture that arrives after "Live" was switched off, or while a range renders,
// is dropped: the Render Window then belongs to the range's frames.
bool poll_live_preview() {
    if (!preview) return false;
    FramePicture picture;
    if (preview->take_picture(picture) && live_preview_on && !range_render_running()) show_picture(picture);
    return preview->busy();
}

void run_queued_export() {
    queued_export.waiting = false;
    const auto started = std::chrono::steady_clock::now();
    const ExportResult result =
        export_animation(queued_export.list_path, queued_export.output_path, ExportSettings());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char outcome[64];
    if (result.ok) {
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", seconds);
        report("Exported " + std::to_string(result.frames) + " frames of " + queued_export.list_path +
               " to " + queued_export.output_path + " in " + time);
        std::snprintf(outcome, sizeof outcome, "Exported %d frames", result.frames);
    } else {
        report_failure("Export failed: " + result.error);
        std::snprintf(outcome, sizeof outcome, "Export failed (see below)");
    }
    if (export_outcome_text != nullptr) export_outcome_text->set_text(outcome);
}

}  // namespace

RenderOptions current_render_options() {
    RenderOptions options;
    options.antialias = render_settings.antialias != 0;
    options.aa_samples = render_settings.aa_samples;
    options.motion_blur = render_settings.motion_blur != 0;
    options.mb_samples = render_settings.mb_samples;
    options.filter = render_settings.filter;
    return options;
}

bool range_render_running() { return background.status().running; }

bool start_range_render(long first, long last, const RenderOptions& options, const std::string& label) {
    if (range_render_running()) return false;
    background.collect();
    if (!background.start(std::make_shared<SceneSnapshot>(the_scene), first, last, options, label))
        return false;
    played.clear();
    shown_position = 0;
    playing = false;
    show_playback_position();
    set_render_button("Cancel");
    report("Rendering frames " + std::to_string(first) + " .. " + std::to_string(last) + " ...");
    show_progress(background.status());
    start_polling();
    return true;
}

void cancel_range_render() {
    if (!range_render_running()) return;
    background.cancel();
    report("Cancelling ...");
    start_polling();
}

void wait_for_range_render() {
    background.wait();
    poll_range_render();
}

bool poll_animation_jobs() {
    if (queued_export.waiting) run_queued_export();
    bool more = false;
    more |= poll_range_render();
    more |= poll_live_preview();
    return more;
}

// ---- playback ----

const std::vector<std::shared_ptr<const FramePicture>>& playback_frames() { return played; }
int playback_position() { return shown_position; }
bool playback_playing() { return playing; }

void playback_toggle() {
    if (played.empty() || range_render_running()) return;
    playing = !playing;
    if (playing && animation_hooks.start_playback_timer)
        animation_hooks.start_playback_timer(1000 / std::clamp(playback_fps, 1, MAX_PLAYBACK_FPS));
}

void playback_step(int by) {
    if (played.empty() || range_render_running()) return;
    playing = false;
    const int count = int(played.size());
    shown_position = ((shown_position + by) % count + count) % count;
    show_picture(*played[shown_position]);
    show_playback_position();
}

bool playback_tick() {
    if (!playing || played.empty() || range_render_running()) {
        playing = false;
        return false;
    }
    shown_position = (shown_position + 1) % int(played.size());
    show_picture(*played[shown_position]);
    show_playback_position();
    return true;
}

// ---- the live preview ----

void follow_with_live_preview() {
    if (!live_preview_on) return;
    if (!preview) preview = std::make_unique<LivePreview>();
    preview->request(std::make_shared<SceneSnapshot>(the_scene), editor_state.current_frame,
                     current_render_options());
    start_polling();
}

void on_live_toggled(int) { follow_with_live_preview(); }

// ---- export ----

void queue_export(const std::string& list_path, const std::string& output_path) {
    report("Exporting " + list_path + " to " + output_path + " ...");
    if (export_outcome_text != nullptr) export_outcome_text->set_text("Exporting ...");
    queued_export = {true, list_path, output_path};
    start_polling();
}
