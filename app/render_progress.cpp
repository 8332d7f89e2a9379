// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/render_progress.h"

#include <cctype>
#include <cstdio>

#include "files/image_output.h"

// Turns the numbers of a running or ended render into the sentences the user reads. Everything
// arrives as arguments and nothing is kept between calls, so the functions can be called in any
// order. While frames are being made, progress_text asks remaining_seconds for an estimate and
// leaves it out when the answer is negative. Once a range has ended, the same RangeOutcome gives a
// short text for the bar and a longer one naming files or frames.
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

namespace {

// "walk.3.ppm" or "walk.1.ppm .. walk.4.ppm".
std::string files_text(const std::string& label, long first, long last) {
    const std::string first_file = frame_file_name(label, first);
    return first == last ? first_file : first_file + " .. " + frame_file_name(label, last);
}

std::string frames_text(long first, long last) {
    return first == last ? "frame " + std::to_string(first)
                         : "frames " + std::to_string(first) + " .. " + std::to_string(last);
}

std::string capitalised(std::string text) {
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

double remaining_seconds(long frames_done, long frame_total, double elapsed_seconds) {
    // Tested before the no-pace case, so 0 frames of 0 counts as finished and gives 0, not -1.
    if (frames_done >= frame_total) return 0;
    if (frames_done <= 0) return -1;
    // Average time per frame times the frames left: 4 of 10 done in 2.0 s gives 0.5 * 6 = 3.0 s.
    return elapsed_seconds / static_cast<double>(frames_done) * static_cast<double>(frame_total - frames_done);
}

std::string progress_text(long frames_done, long frame_total, double elapsed_seconds) {
    const long now = frames_done < frame_total ? frames_done + 1 : frame_total;
    std::string text = "frame " + std::to_string(now) + " of " + std::to_string(frame_total) + ", " +
                       seconds_text(elapsed_seconds);
    const double left = remaining_seconds(frames_done, frame_total, elapsed_seconds);
    if (left >= 0) text += ", " + seconds_text(left) + " left";
    return text;
}

std::string range_ended_bar_text(const RangeOutcome& outcome) {
    if (outcome.last < outcome.first) return "Rendered nothing";
    // Both ends count: frames 5 to 8 are 8 - 5 + 1 = 4.
    const long total = outcome.last - outcome.first + 1;
    const std::string counted = std::to_string(outcome.frames_done) + " of " + std::to_string(total) + " frames";
    // Failure is tested first, so it wins when both flags are set.
    if (outcome.failed) return "Failed: " + counted;
    if (outcome.cancelled) return "Cancelled: " + counted;
    return "Done: " + std::to_string(outcome.frames_done) + (outcome.frames_done == 1 ? " frame in " : " frames in ") +
           seconds_text(outcome.elapsed_seconds);
}

std::string range_outcome_text(const RangeOutcome& outcome) {
    // First frame 5 with 3 done ends at 7. With none done this falls one before the first frame,
    // so it is used only where `any` holds.
    const long last_done = outcome.first + outcome.frames_done - 1;
    const bool any = outcome.frames_done > 0;
    const std::string list = list_file_name(outcome.label);
    const std::string time = " in " + seconds_text(outcome.elapsed_seconds);
    if (outcome.label.empty()) {
        const std::string rendered = any ? frames_text(outcome.first, last_done) : "no frame";
        const std::string no_files = " (no files: Render Out is empty)";
        if (outcome.cancelled) return "Cancelled after " + rendered + no_files;
        return "Rendered " + rendered + time + no_files;
    }
    const std::string written = any ? files_text(outcome.label, outcome.first, last_done) : "";
    const std::string listed = any ? list + " names them" : list + " is empty";
    if (outcome.failed) {
        return capitalised(outcome.error) + "; " +
               (any ? "wrote " + written + ", " + listed : listed);
    }
    if (outcome.cancelled) {
        return any ? "Cancelled after " + written + "; " + listed
                   : "Cancelled before the first frame; " + listed;
    }
    return "Rendered " + written + " and " + list + time;
}
