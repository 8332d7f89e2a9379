// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/export_job.h"

#include <sys/stat.h>

#include "app/app_state.h"
#include "app/presenter.h"
#include "app/render_progress.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "export/export.h"
#include "files/image_output.h"
#include "jobs/background_export.h"
#include "vector/vector_export.h"

namespace {

// Carries an export from the button press to its reported outcome. A press cancels the running
// export, or checks the output name and picks a source: the editor's scene for a vector name,
// otherwise a rendered frame list. start_export hands that to the BackgroundExport and starts
// polling; poll_export_job shows the progress until the ended export is collected, then
// finish_export reports the result. These steps share the one job record in the_app.
ExportJob& job() { return the_app.export_job; }

const char* const EXTENSIONS = ".gif, .webp, .png, .mp4, .webm, .mkv, .svg or .json";

bool is_file(const std::string& path) {
    struct stat status;
    // stat follows symbolic links, so a link to a regular file counts; a directory of that name,
    // or a path that cannot be examined, does not.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void show_progress(const BackgroundExport::Status& status) {
    // With a total of 0 the count is left out, so the panel never reads "0 of 0 frames".
    if (status.frames_total == 0) return present_export_outcome("Exporting ...");
    present_export_outcome("Exporting: " + std::to_string(status.frames_done) + " of " +
                           std::to_string(status.frames_total) + " frames");
}

void finish_export() {
    // Cleared whatever the outcome: left set, it would make the first cancel press of the next
    // export answer only "Still cancelling".
    job().cancelling = false;
    present_export_running(false);
    const BackgroundExport::Status status = job().background->status();
    const ExportResult& result = status.result;
    if (result.ok) {
        report("Exported " + counted_frames(result.frames) + " of " + status.list_path + " to " +
               status.output_path + " in " + seconds_text(status.elapsed_seconds));
        present_export_outcome("Exported " + counted_frames(result.frames));
    } else if (result.cancelled) {
        report("Export cancelled: " + status.output_path + " is as it was");
        present_export_outcome("Export cancelled");
    } else {
        report_failure("Export failed: " + result.reason);
        present_export_outcome("Export failed (see below)");
    }
}

// Starts the export of `list` (or, with none, of the scene in the editor as it is now,
// unsaved changes included) to `output`.
void start_export(const std::string& output, const std::string* list) {
    BackgroundExport& background = *job().background;
    background.collect();
    // When the start is refused, the panel is not switched to its running state and no polling
    // begins.
    if (list != nullptr ? !background.start(*list, output, ExportSettings())
                        : !background.start_vector(the_scene, output, VectorSettings()))
        return;
    report("Exporting " + (list != nullptr ? *list : std::string("the scene")) + " to " + output + " ...");
    present_export_running(true);
    present_export_outcome("Exporting ...");
    start_polling();
}

}  // namespace

void offer_export(const std::string& list_path) { job().rendered_list = list_path; }

void reset_export_job() {
    job().background->cancel();
    // The work must have ended before the record that holds it is replaced; cancelling first keeps
    // this wait short.
    job().background->wait();
    job() = ExportJob{};
    present_export_running(false);
}

void on_export_button(int) {
    if (job().background->status().running) {
        if (job().cancelling) return report("Still cancelling: the export stops once the frame under way is done");
        job().cancelling = true;
        job().background->cancel();
        report("Cancelling the export ...");
        return;
    }
    const std::string output = render_settings.export_path;
    // Tested before the list checks, because a vector export reads the scene and needs no rendered
    // frames.
    if (vector_format_for(output) != VectorFormat::none) return start_export(output, nullptr);
    if (export_format_for(output) == ExportFormat::unknown) {
        return report_failure(output.empty() ? std::string("Nothing exported: type a file name ending in ") +
                                                   EXTENSIONS + " into Export To"
                                             : "Nothing exported: " + output + " does not end in " + EXTENSIONS);
    }
    const std::string label = render_settings.output_label;
    // A label in the panel wins over the remembered range: with "walk" typed, walk.list is
    // exported even if "run" was rendered last.
    const std::string list = label.empty() ? job().rendered_list : list_file_name(label);
    if (list.empty())
        return report_failure("Nothing exported: no frames to export (render Multiple Frames to Render Out first)");
    if (!is_file(list))
        return report_failure("Nothing exported: " + list +
                              " does not exist (render Multiple Frames to Render Out first)");
    start_export(output, &list);
}

bool poll_export_job() {
    // Whether it was running is asked before whether it has ended: an export seen
    // running that has not ended yet is polled again, never dropped unreported.
    const BackgroundExport::Status status = job().background->status();
    if (job().background->collect()) {
        finish_export();
        return false;
    }
    if (status.running) show_progress(status);
    return status.running;
}

void wait_for_export_job() {
    job().background->wait();
    // Waiting alone reports nothing; this poll collects the ended export and lets finish_export
    // report it.
    poll_export_job();
}
