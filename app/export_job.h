// Export from the panel: the list file of the last range rendered with a label,
// as a GIF, WebP or PNG files by the extension of "Export To:". The status line
// says when it starts and how it ended, and a short outcome shows beneath the
// button.
#pragma once

#include <string>

// The list the Export button works on; "" offers nothing (the field and the
// button disabled).
void offer_export(const std::string& list_path);
// "Export": runs on the next poll, after the status line has said it started.
void on_export_button(int id);
// Runs an export the button queued, if any.
void run_queued_export();
// Nothing to export and nothing queued (a new editor's).
void reset_export_job();
