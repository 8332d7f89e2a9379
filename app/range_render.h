// SPDX-License-Identifier: GPL-3.0-or-later
// A Multiple Frames render in the background: on a snapshot of the scene and the
// settings taken at the click, with its progress on the panel, each finished
// frame in the Render Window and the playback list, and Render! turned into
// Cancel while it runs.
#pragma once

#include <string>

#include "render/renderer.h"

bool range_render_running();
// Starts frames first..last on a snapshot of the_scene; Render! becomes Cancel.
// False while a render runs (a second one is never queued).
bool start_range_render(long first, long last, const RenderOptions& options, const std::string& label);
void cancel_range_render();
// Waits until a running range has ended and takes its frames and outcome, as the
// polls would (for tests and for leaving the program).
void wait_for_range_render();
// Takes the frames finished since the last call; once the range has ended, its
// outcome. True while it runs.
bool poll_range_render();
// Waits until a running range has ended and drops what it left, frames and
// outcome (a new editor's).
void reset_range_render();
