#include "app/export_job.h"

#include <chrono>
#include <cstdio>

#include "app/animation_jobs.h"
#include "app/presenter.h"
#include "app/render_settings.h"
#include "editor/editor_session.h"
#include "export/export.h"

namespace {

// The list file of the last range rendered with a label; "" when there is none.
std::string exportable_list;

struct QueuedExport {
    bool waiting = false;
    std::string list_path;
    std::string output_path;
};
QueuedExport queued_export;

}  // namespace

void offer_export(const std::string& list_path) {
    exportable_list = list_path;
    present_exportable(!list_path.empty());
}

void reset_export_job() {
    exportable_list.clear();
    queued_export = QueuedExport{};
}

void on_export_button(int) {
    if (exportable_list.empty()) return;
    const std::string output = render_settings.export_path;
    if (export_format_for(output) == ExportFormat::unknown) {
        return report_failure(output.empty() ? "Nothing exported: type a file name ending in .gif, .webp or .png "
                                               "into Export To"
                                             : "Nothing exported: " + output +
                                                   " does not end in .gif, .webp or .png");
    }
    queued_export = {true, exportable_list, render_settings.export_path};
    report("Exporting " + queued_export.list_path + " to " + queued_export.output_path + " ...");
    present_export_outcome("Exporting ...");
    start_polling();
}

void run_queued_export() {
    if (!queued_export.waiting) return;
    queued_export.waiting = false;
    const auto started = std::chrono::steady_clock::now();
    const ExportResult result =
        export_animation(queued_export.list_path, queued_export.output_path, ExportSettings());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.ok) {
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", seconds);
        report("Exported " + std::to_string(result.frames) + " frames of " + queued_export.list_path + " to " +
               queued_export.output_path + " in " + time);
        present_export_outcome("Exported " + std::to_string(result.frames) + " frames");
    } else {
        report_failure("Export failed: " + result.reason);
        present_export_outcome("Export failed (see below)");
    }
}
