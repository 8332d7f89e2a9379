// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting while the editor goes on. A BackgroundExport runs export_animation on a
// thread of its own; the editor asks how far it has come and may cancel it, which
// stops it after the frame under way, with no output made (an older file stays). A
// scene's SVG or Lottie file is written the same way, from a copy of the scene.
//
// Every call comes from one thread (the editor's); the job's thread only fills in
// what the calls read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "export/export.h"
#include "vector/vector_export.h"

class BackgroundExport {
public:
    struct Status {
        bool running = false;  // started and not yet ended
        std::string list_path;  // "the scene" for a scene's SVG or Lottie file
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
    // Starts writing `scene` as it is now (copied: later edits are not seen) to
    // `output_path`, an .svg or a .json. False while another export is running.
    bool start_vector(const Scene& scene, const std::string& output_path, const VectorSettings& settings);
    void cancel();
    Status status() const;
    // Waits for the thread once the export has ended; true when one ended since the
    // last call (its final status is then what status() says).
    bool collect();
    void wait();

private:
    bool begin(const std::string& list_path, const std::string& output_path, std::function<ExportResult()> work);

    mutable std::mutex mutex_;
    Status status_;
    bool end_unreported_ = false;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> cancel_requested_{false};
    std::thread thread_;
};
