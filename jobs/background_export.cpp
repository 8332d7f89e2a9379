// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/background_export.h"

#include <memory>
#include <utility>

// The worker's lambda captures `this`, so the thread must be joined before any member goes away.
// Cancelling first lets a run started by start() end at its next progress call instead of its last
// frame.
BackgroundExport::~BackgroundExport() {
    cancel();
    wait();
}

bool BackgroundExport::begin(const std::string& list_path, const std::string& output_path,
                             std::function<ExportResult()> work) {
    if (status().running) return false;
    // A finished run that nobody collected leaves its thread joinable, and assigning over a
    // joinable std::thread terminates the program.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = Status();
        status_.running = true;
        status_.list_path = list_path;
        status_.output_path = output_path;
        end_unreported_ = false;
        started_ = std::chrono::steady_clock::now();
    }
    // Cleared before the thread exists, so a cancel meant for the previous run cannot stop this
    // one.
    cancel_requested_ = false;
    thread_ = std::thread([this, work = std::move(work)] {
        // Runs without the mutex, which the progress callback and status() both take while the
        // export is under way.
        ExportResult result = work();
        std::lock_guard<std::mutex> lock(mutex_);
        status_.result = std::move(result);
        // Changes under the same lock as the result, so whoever sees running false also sees the
        // outcome.
        status_.running = false;
        status_.elapsed_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        end_unreported_ = true;
    });
    return true;
}

bool BackgroundExport::start(const std::string& list_path, const std::string& output_path, ExportSettings settings) {
    // Replaces any callback the caller had set; returning false asks the export to stop.
    settings.progress = [this](size_t done, size_t total) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.frames_done = done;
        status_.frames_total = total;
        return !cancel_requested_.load();
    };
    return begin(list_path, output_path, [list_path, output_path, settings = std::move(settings)] {
        return export_animation(list_path, output_path, settings);
    });
}

bool BackgroundExport::start_vector(const Scene& scene, const std::string& output_path,
                                    const VectorSettings& settings) {
    if (status().running) return false;
    // Copied on the caller's thread, before the editor can change or free a record.
    std::shared_ptr<const SceneSnapshot> copy = std::make_shared<const SceneSnapshot>(scene);
    // std::function needs a copyable callable, so its copies share one snapshot through the
    // pointer.
    return begin("the scene", output_path, [copy, output_path, settings] {
        const Outcome written = export_vector(copy->scene(), output_path, settings);
        ExportResult result;
        result.ok = written.ok;
        result.reason = written.reason;
        // Both ends count: frames 5 to 8 give 4.
        if (written.ok) result.frames = settings.last_frame - settings.first_frame + 1;
        result.width = 600;
        result.height = 400;
        return result;
    });
}

void BackgroundExport::cancel() { cancel_requested_ = true; }

BackgroundExport::Status BackgroundExport::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Status copy = status_;
    // Computed afresh during a run; afterwards the worker's final figure stands.
    if (copy.running)
        copy.elapsed_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return copy;
}

// True once per finished run, even if wait() has already joined the thread.
bool BackgroundExport::collect() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!end_unreported_) return false;
        end_unreported_ = false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

void BackgroundExport::wait() {
    if (thread_.joinable()) thread_.join();
}
