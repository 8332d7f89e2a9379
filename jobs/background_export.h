// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting while the editor goes on. A BackgroundExport runs export_animation on a
// thread of its own; the editor asks how far it has come and may cancel it, which
// stops it after the frame under way, with no output made (an older file stays).
//
// Every call comes from one thread (the editor's); the job's thread only fills in
// what the calls read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "export/export.h"

class BackgroundExport {
public:
    struct Status {
        bool running = false;  // started and not yet ended
        std::string list_path;
        std::string output_path;
        size_t frames_done = 0;  // written into the output so far
        size_t frames_total = 0;  // 0 until the list has been read and checked
        double elapsed_seconds = 0;
        ExportResult result;  // once ended
    };

    BackgroundExport() = default;
    BackgroundExport(const BackgroundExport&) = delete;
    BackgroundExport& operator=(const BackgroundExport&) = delete;
    ~BackgroundExport();  // cancels an export still running and waits for it

    // Starts exporting the frames `list_path` names to `output_path`. False (and
    // nothing started) while another export of this object is running.
    bool start(const std::string& list_path, const std::string& output_path, ExportSettings settings);
    void cancel();
    Status status() const;
    // Waits for the thread once the export has ended; true when one ended since the
    // last call (its final status is then what status() says).
    bool collect();
    void wait();

private:
    mutable std::mutex mutex_;
    Status status_;
    bool end_unreported_ = false;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> cancel_requested_{false};
    std::thread thread_;
};
