// SPDX-License-Identifier: GPL-3.0-or-later
// The words of a background render: the progress shown on the panel while it runs
// and what the status line says when it ends. Plain functions, tested without a
// display.
#pragma once

#include <string>

// A time as the panel says it: "12.3 s".
std::string seconds_text(double seconds);

// Seconds still to go at the pace so far, or -1 before the first frame is done
// (no pace yet). A finished range has 0 left.
double remaining_seconds(long frames_done, long frame_total, double elapsed_seconds);

// "frame 37 of 100, 4.2 s, 7.1 s left": the frame being rendered now (the one
// after those done, never past the total), the time so far and the estimate;
// "frame 1 of 100, 0.3 s" before the estimate exists.
std::string progress_text(long frames_done, long frame_total, double elapsed_seconds);

// How a range ended.
struct RangeOutcome {
    std::string label;        // "" when the frames were only rendered
    long first = 0;           // the range asked for
    long last = 0;
    long frames_done = 0;     // frames first .. first + frames_done - 1 were handed on
    bool cancelled = false;
    bool failed = false;
    std::string error;        // names the file and the reason when failed
    double elapsed_seconds = 0;
};

// The status line's message: which files were written (the list names exactly
// those), or which frames were rendered without files; for a cancel or a failure
// also what stopped it.
std::string range_outcome_text(const RangeOutcome& outcome);

// The progress bar's words once a range has ended, short enough to fit the bar
// (the full outcome is on the status line): "Done: 100 frames in 12.3 s",
// "Cancelled: 7 of 100 frames", "Failed: 7 of 100 frames", and "Rendered nothing"
// for a start after the end.
std::string range_ended_bar_text(const RangeOutcome& outcome);
