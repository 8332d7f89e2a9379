// SPDX-License-Identifier: GPL-3.0-or-later
// Export from the panel, in the background: the frames of a rendered range as a GIF,
// WebP, PNG files or a video, by the extension of "Export To:". The range is the one
// "Render Out:" names on disk ("<label>.list"), or, with Render Out empty, the last
// range rendered with a label in this session. While it runs the button reads
// "Cancel Export" and the line beneath it counts the frames; the status line says
// when it starts and how it ended. An .svg or a .json name exports the scene in the
// editor as it is then (unsaved changes included, nothing rendered), in the same way.
#pragma once

#include <string>

// The list of the last range rendered with a label ("" for none).
void offer_export(const std::string& list_path);
// "Export", or "Cancel Export" while one runs.
void on_export_button(int id);
// Follows a running export; true while it runs.
bool poll_export_job();
// Nothing offered and no export running (a new editor's; waits for one running).
void reset_export_job();
// Waits until a running export has ended (for tests and for leaving the program).
void wait_for_export_job();
