// SPDX-License-Identifier: GPL-3.0-or-later
// Rendering a range of frames, in parallel, handing each frame on in order.
#include "batch/render_job.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/ordered_hand_off.h"
#include "files/atomic_file.h"
#include "files/frame_list.h"
#include "files/image_output.h"
#include "render/renderer.h"

namespace {

int clamp_to_int(long frame) {
    if (frame < INT_MIN) return INT_MIN;
    if (frame > INT_MAX) return INT_MAX;
    return static_cast<int>(frame);
}

RangeResult failure(const std::string& file_name, const std::string& reason) {
    RangeResult result;
    result.reason = "cannot write " + file_name + ": " + reason;
    return result;
}

void render_one(RenderWorkspace& workspace, FrameImage& image, const Scene& scene, long frame,
                const RenderOptions& options) {
    render_frame(workspace, image, scene, clamp_to_int(frame), options);
}

// The processors this process may run on, asked once: a job held to a few of the
// machine's (taskset, a container's cpuset) starts a worker for each of those, not
// one for every processor of the machine, which would only take turns.
unsigned hardware_threads() {
    static const unsigned count = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return static_cast<unsigned>(CPU_COUNT(&allowed));
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return count;
}

// Workspaces a job has finished with, kept for the next job of this process: a fresh
// one costs about a millisecond of page faults at its first sampled frame, which
// short jobs (a single frame, a preview) would pay on every render. At most one per
// hardware thread and a few more is kept; what was used stays resident (a few MB
// each), the rest of the 20 MB is never touched.
class WorkspacePool {
public:
    RenderWorkspacePtr take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                RenderWorkspacePtr workspace = std::move(idle_.back());
                idle_.pop_back();
                return workspace;
            }
        }
        return create_render_workspace();
    }
    void give_back(RenderWorkspacePtr workspace) {
        if (!workspace) return;
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t most = hardware_threads() + 2;
        if (idle_.size() < most) idle_.push_back(std::move(workspace));
    }

private:
    std::mutex mutex_;
    std::vector<RenderWorkspacePtr> idle_;
};

WorkspacePool& workspace_pool() {
    static WorkspacePool* pool = new WorkspacePool;  // never destroyed: workers may outlive main's statics
    return *pool;
}

// A workspace from the pool, given back when it goes out of scope.
class PooledWorkspace {
public:
    PooledWorkspace() : workspace_(workspace_pool().take()) {}
    ~PooledWorkspace() { workspace_pool().give_back(std::move(workspace_)); }
    PooledWorkspace(const PooledWorkspace&) = delete;
    PooledWorkspace& operator=(const PooledWorkspace&) = delete;
    RenderWorkspace& operator*() const { return *workspace_; }
    // For a workspace left holding sums of a frame that will not be finished: it is
    // freed instead of going back to the pool.
    void discard() { workspace_.reset(); }
    RenderWorkspace* get() const { return workspace_.get(); }

private:
    RenderWorkspacePtr workspace_;
};

// A frame is shared among at most this many workers.
constexpr int MAX_SHARED_PARTS = 64;

// Workers take turns of this many consecutive frames: with motion blur, a frame
// shares sub-frames with the one before it, which the same worker can then reuse.
constexpr int FRAMES_PER_TURN = 3;

void copy_image(FrameImage& to, const FrameImage& from) {
    if (to.pixels != from.pixels) std::memcpy(to.pixels, from.pixels, sizeof(uint32_t) * IMAGE_PIXELS);
}

// What every way of running a range shares: the frames, how to render them, and what
// to do before each frame and with each frame rendered, in order.
struct RangeJob {
    const Scene& scene;
    FrameImage& image;  // holds the last frame handed on, once the job ends
    long first;
    long long count;
    const RenderOptions& options;
    const std::function<void(long frame)>& before_frame;
    const std::function<bool(const RenderedFrame& rendered)>& on_frame;
    bool encode_ppm;
};

// One frame after the other on this thread, each rendered whole.
void render_one_by_one(const RangeJob& job) {
    PooledWorkspace workspace;
    std::string ppm;
    for (long long i = 0; i < job.count; ++i) {
        const long frame = static_cast<long>(job.first + i);
        if (job.before_frame) job.before_frame(frame);
        render_one(*workspace, job.image, job.scene, frame, job.options);
        if (job.encode_ppm) encode_ppm(job.image, ppm);
        if (job.on_frame && !job.on_frame(RenderedFrame{frame, job.image, ppm})) return;
    }
}

// Hands the frames on in order on this thread as the workers finish them, and stops
// the hand-off once the last is handed on or `on_frame` asks to stop. Answers whether
// every frame was handed on.
bool hand_on_in_order(const RangeJob& job, OrderedHandOff& hand_off) {
    std::string ppm;
    for (long long i = 0; i < job.count; ++i) {
        const long frame = static_cast<long>(job.first + i);
        if (job.before_frame) job.before_frame(frame);
        const FrameImage& rendered = hand_off.wait_for_frame(i);
        if (job.encode_ppm) encode_ppm(rendered, ppm);  // about 30 us: no worker needs to hold it
        const bool go_on = !job.on_frame || job.on_frame(RenderedFrame{frame, rendered, ppm});
        hand_off.handed_on(i, go_on);
        if (!go_on) return false;
    }
    hand_off.stop();
    return true;
}

// Waits for the workers to end and leaves the last frame handed on in the job's image.
void end_range(const RangeJob& job, const OrderedHandOff& hand_off, std::vector<std::thread>& workers) {
    for (std::thread& worker : workers) worker.join();
    if (const FrameImage* last = hand_off.last_handed_on()) copy_image(job.image, *last);
}

// The parts of a shared frame, gathered into one total frame after frame. The total
// takes the parts of one frame at a time, in frame order: a worker's part of frame i
// is handed in once frame i - 1 is divided. All but the last part to come are added
// into the total, one at a time; the last waits for them and divides the frame,
// adding itself as it goes, and the total takes the next frame.
class FrameTotal {
public:
    explicit FrameTotal(int parts) : parts_(parts) {}

    enum class Turn { STOPPED, ADD, DIVIDE };
    // A worker with its part of frame i: waits until the total takes frame i, and
    // answers what the part is to do.
    Turn hand_in(long long i) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || i == taking_; });
        if (stopped_) return Turn::STOPPED;
        return ++arrived_ == parts_ ? Turn::DIVIDE : Turn::ADD;
    }

    void add(RenderWorkspace& part, const RenderOptions& options) {
        {
            std::lock_guard<std::mutex> one_at_a_time(adding_);
            gather_frame_part(*total_, part, options);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++added_;
        }
        changed_.notify_all();
    }

    // The last part to come: waits until the others are added. False once stopped.
    bool wait_for_other_parts() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || added_ == parts_ - 1; });
        return !stopped_;
    }

    // The last part of frame i: divides the frame into `image`, then takes frame i + 1.
    void divide(long long i, RenderWorkspace& part, FrameImage& image, const Scene& scene, int frame,
                const RenderOptions& options) {
        RenderWorkspace* both[] = {total_.get(), &part};
        finish_frame(both, 2, image, scene, frame, options);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taking_ = i + 1;
            arrived_ = added_ = 0;
        }
        changed_.notify_all();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    // For a total that may already hold parts of a frame that will not be finished.
    void discard() { total_.discard(); }

private:
    const int parts_;
    PooledWorkspace total_;
    std::mutex adding_;  // one part at a time into the total
    std::mutex mutex_;
    std::condition_variable changed_;
    long long taking_ = 0;  // the frame whose parts the total takes
    int arrived_ = 0;       // parts of it handed in
    int added_ = 0;         // parts of it added so far
    bool stopped_ = false;
};

// Each frame's passes shared among `parts` workers, each with a workspace of its own.
// A worker takes grid rows of a frame as it goes (one slowed by something else takes
// fewer), hands in what it rendered to the frame's total and goes straight on to the
// next frame; the last part to come divides the frame into one of two images, which
// this thread hands on in order. Of the sub-frames the next frame shares, a worker
// renders again the rows it took, and finds them kept; the range's last frame keeps
// nothing.
void render_shared_frames(const RangeJob& job, int parts) {
    OrderedHandOff hand_off(job.count, 2, &job.image);
    FrameTotal total(parts);
    std::unique_ptr<std::atomic<int>[]> claims(new std::atomic<int>[static_cast<size_t>(job.count)]);  // by frame
    for (long long i = 0; i < job.count; ++i) claims[i].store(0);

    std::vector<std::thread> workers;
    for (int k = 0; k < parts; ++k) {
        workers.emplace_back([&, k] {
            PooledWorkspace workspace;
            for (long long i = 0; i < job.count; ++i) {
                const int frame = clamp_to_int(static_cast<long>(job.first + i));
                render_frame_part(*workspace, job.scene, frame, job.options,
                                  FramePart{k, parts, i + 1 < job.count, &claims[i], i > 0});
                const FrameTotal::Turn turn = total.hand_in(i);
                if (turn == FrameTotal::Turn::ADD) {
                    total.add(*workspace, job.options);
                    continue;
                }
                if (turn == FrameTotal::Turn::STOPPED || !total.wait_for_other_parts() ||
                    !hand_off.wait_for_image(i)) {
                    workspace.discard();  // it holds a part no frame will take
                    return;
                }
                total.divide(i, *workspace, hand_off.image_of(i), job.scene, frame, job.options);
                hand_off.finished(i);
            }
        });
    }

    const bool handed_on_every_frame = hand_on_in_order(job, hand_off);
    total.stop();
    end_range(job, hand_off, workers);
    if (!handed_on_every_frame) total.discard();  // parts of the next frame may be in it already
}

// Turns of FRAMES_PER_TURN consecutive frames taken by `threads` workers, each turn
// rendered by one worker (which reuses the sub-frames a frame shares with the one
// before it); this thread hands the frames on in order.
void render_ring_of_turns(const RangeJob& job, int threads) {
    // Turn t is frames t * FRAMES_PER_TURN onwards. A worker takes the next turn as soon
    // as it is free, so a faster core takes more turns. A whole turn in flight for each
    // of the first few workers; beyond them, one frame each and a few spare: many
    // workers on few cores wait for a core anyway, and every image of the ring costs
    // 0.96 MB.
    const long long turns = (job.count + FRAMES_PER_TURN - 1) / FRAMES_PER_TURN;
    constexpr int WORKERS_WITH_WHOLE_TURNS = 4;
    const int ring_size = threads <= WORKERS_WITH_WHOLE_TURNS
                              ? threads * FRAMES_PER_TURN + 1
                              : threads + WORKERS_WITH_WHOLE_TURNS * (FRAMES_PER_TURN - 1) + 1;
    OrderedHandOff hand_off(job.count, ring_size);
    std::atomic<long long> next_turn{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&] {
            for (;;) {
                const long long turn = next_turn.fetch_add(1);
                if (turn >= turns || hand_off.stopped()) return;
                // A worker holds a workspace (about 3 MB in use) only while it renders a
                // turn: one waiting for room in the ring holds none, so the workspaces in
                // use stay near the turns the ring holds, however many workers there are.
                std::optional<PooledWorkspace> workspace;
                for (int k = 0; k < FRAMES_PER_TURN; ++k) {
                    const long long i = turn * FRAMES_PER_TURN + k;
                    if (i >= job.count) break;
                    if (!hand_off.wait_for_image(i)) return;
                    if (!workspace) workspace.emplace();
                    render_one(**workspace, hand_off.image_of(i), job.scene, static_cast<long>(job.first + i),
                               job.options);
                    hand_off.finished(i);
                }
            }
        });
    }

    hand_on_in_order(job, hand_off);
    end_range(job, hand_off, workers);
}

}  // namespace

void render_frame_range(const Scene& scene, FrameImage& image, long first, long last,
                        const RenderOptions& options,
                        const std::function<void(long frame)>& before_frame,
                        const std::function<bool(const RenderedFrame& rendered)>& on_frame,
                        int threads, bool encode_ppm) {
    if (first > last) return;
    const long long count = static_cast<long long>(last) - first + 1;
    const RangeJob job{scene, image, first, count, options, before_frame, on_frame, encode_ppm};
    bool pipelined = threads > 1;  // workers render ahead while this thread hands frames on
    if (threads <= 0) {
        const int cores = static_cast<int>(hardware_threads());
        pipelined = cores > 1;
        // A plain frame takes about as long to render as to write: one core is left to
        // the thread that writes.
        const bool plain = !options.antialias && !options.motion_blur;
        threads = plain && cores > 1 ? cores - 1 : cores;
    }
    const bool sampled = options.antialias || options.motion_blur;
    if (threads > 1 && sampled && count < static_cast<long long>(threads) * FRAMES_PER_TURN) {
        // Too few frames to go round the workers: each frame is shared among them (among
        // no more than there are cores: more parts would only wait for one).
        const int cores = static_cast<int>(hardware_threads());
        return render_shared_frames(job, std::min(MAX_SHARED_PARTS, std::max(2, std::min(threads, cores))));
    }
    if (threads > count) threads = static_cast<int>(count);
    if (!pipelined || count == 1) return render_one_by_one(job);
    render_ring_of_turns(job, threads);
}

RangeResult render_frames_to_files(const Scene& scene, FrameImage& image, long first, long last,
                                   const RenderOptions& options, const std::string& label,
                                   const std::function<bool(long frame)>& before_frame, int threads,
                                   const std::function<void(const RenderedFrame& rendered)>& after_frame) {
    // The list file is emptied (and locked against another render to the label)
    // before the first frame, and gets each frame's line once its file is in place:
    // whenever the job stops, it names exactly the frames this job has written.
    const std::string list_name = list_file_name(label);
    const std::string bare_label = strip_directory(label);
    FrameList list;
    const Outcome opened = list.open(list_name, label);
    if (!opened) return failure(list_name, opened.reason);

    RangeResult result;
    result.ok = true;
    bool go_on = true;  // false once before_frame has asked to stop
    render_frame_range(
        scene, image, first, last, options,
        [&](long frame) {
            if (before_frame && !before_frame(frame)) go_on = false;
        },
        [&](const RenderedFrame& rendered) {
            if (!go_on) {
                result.ok = false;
                result.stopped = true;
                return false;
            }
            const std::string file_name = frame_file_name(label, rendered.frame);
            const Outcome written = write_file_atomically(file_name, rendered.ppm, false);
            if (!written) {
                result = failure(file_name, written.reason);
                return false;
            }
            const Outcome listed = list.add(frame_file_name(bare_label, rendered.frame));
            if (!listed) {
                result = failure(list_name, listed.reason);
                return false;
            }
            if (after_frame) after_frame(rendered);
            return true;
        },
        threads, true);

    const Outcome closed = list.close();
    if (!closed && result.ok) return failure(list_name, closed.reason);
    return result;
}
