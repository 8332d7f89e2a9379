// SPDX-License-Identifier: GPL-3.0-or-later
// "Render!": the interactive twin of batch mode. Both render through the same frame
// renderer and write a range through render_frames_to_files, so their files are
// identical.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/presenter.h"
#include "app/export_job.h"
#include "app/range_render.h"
#include "app/control_panel.h"
#include "app/render_settings.h"
#include "batch/render_job.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "files/image_output.h"

// The Render Window repaints only after the command has returned to the event
// loop, so it shows the last frame rendered.
namespace {

// Seconds since `start`, as the status line shows them: "0.8 s".
std::string seconds_since(std::chrono::steady_clock::time_point start) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// The folder a label's files go to is checked before any frame is rendered, so a
// mistyped folder costs no render time. False, with the failure reported, when
// `first_file` cannot be created there.
bool folder_is_writable(const std::string& label, const std::string& first_file) {
    const std::size_t slash = label.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : label.substr(0, slash + 1);
    if (access(folder.c_str(), W_OK | X_OK) == 0) return true;
    report_failure("Cannot write " + first_file + ": " + std::strerror(errno));
    return false;
}

// The bar tells how a render that did not run in the background ended.
void show_on_bar(const std::string& label, long first, long last, long frames_done, bool failed,
                 std::chrono::steady_clock::time_point start) {
    RangeOutcome outcome;
    outcome.label = label;
    outcome.first = first;
    outcome.last = last;
    outcome.frames_done = frames_done;
    outcome.failed = failed;
    outcome.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    present_render_outcome(outcome);
}

// One frame through the range job, which shares a frame among the cores.
void render_one_frame(int frame, const RenderOptions& options) {
    render_frame_range(the_scene, *frame_image, frame, frame, options, nullptr, nullptr);
}

void render_this_frame(const std::string& label, const RenderOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const int frame = editor_state.current_frame;
    render_one_frame(frame, options);
    show_render_window();
    present_other_picture(frame, "This Frame Only");
    const std::string rendered = "Rendered frame " + std::to_string(frame);
    if (label.empty()) {
        show_on_bar(label, frame, frame, 1, false, start);
        report(rendered + " in " + seconds_since(start) + " (no file: Render Out is empty)");
        return;
    }
    const std::string file = single_frame_file_name(label);
    const Outcome written = write_ppm(file.c_str(), *frame_image);
    show_on_bar(label, frame, frame, written.ok ? 1 : 0, !written.ok, start);
    if (!written.ok) {
        report_failure("Cannot write " + file + ": " + written.reason);
        return;
    }
    report(rendered + " to " + file + " in " + seconds_since(start));
}

// A range renders in the background (app/animation_jobs.h): with a label it writes
// "<label>.<f>.ppm" for each frame and "<label>.list"; without a label the frames
// are only rendered and shown, and no file at all is written (not even an empty
// ".list"). A start after the end renders nothing, at once.
void render_range(const std::string& label, const RenderOptions& options) {
    const int first = render_settings.start_frame;
    const int last = render_settings.end_frame;
    const auto start = std::chrono::steady_clock::now();
    if (first > last) {
        show_on_bar(label, first, last, 0, false, start);
        const std::string nothing = "Rendered nothing: Start Frame " + std::to_string(first) +
                                    " is after End Frame " + std::to_string(last);
        if (label.empty()) {
            offer_export("");
            return report_failure(nothing);
        }
        if (!folder_is_writable(label, frame_file_name(label, first))) return;
        const Outcome result =
            render_frames_to_files(the_scene, *frame_image, first, last, options, label, [](long) { return true; });
        if (!result.ok) return report_failure(result.reason);
        offer_export("");
        return report_failure(nothing + " (" + list_file_name(label) + " is empty)");
    }
    if (!label.empty() && !folder_is_writable(label, frame_file_name(label, first))) {
        show_on_bar(label, first, last, 0, true, start);
        return;
    }
    start_range_render(first, last, options, label);
}

}  // namespace

// While a range renders, the button reads "Cancel" and a click cancels it; a second
// render is never queued. This Frame Only renders at once on this thread: one
// frame is shared among the cores and takes well under a second even at the
// largest settings.
void on_render_button(int) {
    if (range_render_running()) return cancel_range_render();
    want_render_window();
    const std::string label = render_settings.output_label;
    const RenderOptions options = current_render_options();
    if (render_settings.frame_mode == 0) {
        render_this_frame(label, options);
    } else {
        render_range(label, options);
    }
}

// "Show Render Window": the last picture, in the window where the user left it.
void on_show_render_window_button(int) {
    want_render_window();
    show_render_window();
}
