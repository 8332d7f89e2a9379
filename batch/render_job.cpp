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

Outcome failure(const std::string& file_name, const std::string& reason) {
    return Outcome::failure("cannot write " + file_name + ": " + reason);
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

// Each frame's passes shared among `parts` workers, each with a workspace of its own.
// A worker takes passes of a frame as it goes (one slowed by something else takes
// fewer), adds what it rendered into one `total` once that takes the frame, and goes
// straight on to the next frame; the last to come adds its part as it divides the
// frame into one of two images, and lets `total` take the next. This thread hands
// the frames on, in order, while the workers render. Of the sub-frames the next
// frame shares, a worker renders again the rows it took, and finds them kept; the
// range's last frame keeps nothing.
void render_shared_frames(const RangeJob& job, int parts) {
    const Scene& scene = job.scene;
    FrameImage& image = job.image;
    const long first = job.first;
    const long long count = job.count;
    const RenderOptions& options = job.options;
    PooledWorkspace total;
    std::unique_ptr<std::atomic<int>[]> claims(new std::atomic<int>[static_cast<size_t>(count)]);  // by frame
    for (long long i = 0; i < count; ++i) claims[i].store(0);
    // Frame i is divided into images[i % 2] once frame i - 2 has been handed on (a
    // single frame needs only the caller's).
    std::unique_ptr<uint32_t[]> second_pixels(count > 1 ? new uint32_t[IMAGE_PIXELS] : nullptr);
    FrameImage second{IMAGE_WIDTH, IMAGE_HEIGHT, second_pixels.get()};
    FrameImage* images[] = {&image, &second};
    long long taking = 0;     // the frame whose parts `total` takes
    int arrived = 0;          // parts of it rendered and handed in
    int added = 0;            // parts of it added so far
    long long divided = 0;    // frames divided into their image
    long long handed_on = 0;  // frames handed on
    bool stop = false;
    std::mutex mutex;
    std::mutex adding;  // one part at a time into `total`
    std::condition_variable changed;

    std::vector<std::thread> workers;
    for (int k = 0; k < parts; ++k) {
        workers.emplace_back([&, k] {
            PooledWorkspace workspace;
            for (long long i = 0; i < count; ++i) {
                const int frame = clamp_to_int(static_cast<long>(first + i));
                render_frame_part(*workspace, scene, frame, options,
                                  FramePart{k, parts, i + 1 < count, &claims[i], i > 0});
                bool last = false;  // to come with its part: it divides the frame
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || i == taking; });
                    if (stop) {
                        workspace.discard();  // it holds a part no frame will take
                        return;
                    }
                    last = ++arrived == parts;
                }
                if (!last) {
                    {
                        std::lock_guard<std::mutex> one_at_a_time(adding);
                        gather_frame_part(*total, *workspace, options);
                    }
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ++added;
                    }
                    changed.notify_all();
                    continue;
                }
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // The other parts in, and the image free (frame i - 2 handed on).
                    changed.wait(lock, [&] { return stop || (added == parts - 1 && handed_on >= i - 1); });
                    if (stop) {
                        workspace.discard();
                        return;
                    }
                }
                // Its own part is added as the frame is divided.
                RenderWorkspace* both[] = {total.get(), workspace.get()};
                finish_frame(both, 2, *images[i % 2], scene, frame, options);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    divided = i + 1;
                    taking = i + 1;  // the workers may add their parts of the next frame
                    arrived = added = 0;
                }
                changed.notify_all();
            }
        });
    }

    std::string ppm;
    bool stopped_early = false;
    long long last_handed = -1;
    for (long long i = 0; i < count; ++i) {
        const long frame = static_cast<long>(first + i);
        if (job.before_frame) job.before_frame(frame);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return divided > i; });
        }
        const FrameImage& divided_image = *images[i % 2];
        if (job.encode_ppm) encode_ppm(divided_image, ppm);
        last_handed = i;
        const bool go_on = !job.on_frame || job.on_frame(RenderedFrame{frame, divided_image, ppm});
        {
            // A stop frees no image: frame i + 2 would be divided into this frame's,
            // which must hold the last frame handed on.
            std::lock_guard<std::mutex> lock(mutex);
            if (go_on) handed_on = i + 1;
            else stop = true;
        }
        changed.notify_all();
        if (!go_on) {
            stopped_early = true;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers) worker.join();
    if (last_handed >= 0) copy_image(image, *images[last_handed % 2]);  // the last frame handed on stays in `image`
    if (stopped_early) total.discard();  // parts of the next frame may be in it already
}

// Turns of FRAMES_PER_TURN consecutive frames taken by `threads` workers, each turn
// rendered by one worker (which reuses the sub-frames a frame shares with the one
// before it); this thread hands the frames on in order.
void render_ring_of_turns(const RangeJob& job, int threads) {
    const Scene& scene = job.scene;
    FrameImage& image = job.image;
    const long first = job.first;
    const long long count = job.count;
    const RenderOptions& options = job.options;
    std::string ppm;
    // Turn t is frames t * FRAMES_PER_TURN onwards. A worker takes the next turn as soon
    // as it is free, so a faster core takes more turns; this thread hands the frames on
    // in order. Frame i is rendered into image i % ring_size once the frame that used
    // it before has been handed on, so every frame in flight has its own.
    const long long turns = (count + FRAMES_PER_TURN - 1) / FRAMES_PER_TURN;
    // A whole turn in flight for each of the first few workers; beyond them, one frame
    // each and a few spare: many workers on few cores wait for a core anyway, and
    // every image of the ring costs 0.96 MB.
    constexpr int WORKERS_WITH_WHOLE_TURNS = 4;
    const int ring_size = threads <= WORKERS_WITH_WHOLE_TURNS
                              ? threads * FRAMES_PER_TURN + 1
                              : threads + WORKERS_WITH_WHOLE_TURNS * (FRAMES_PER_TURN - 1) + 1;
    std::unique_ptr<uint32_t[]> ring_pixels(new uint32_t[static_cast<size_t>(IMAGE_PIXELS) * ring_size]);
    std::vector<FrameImage> ring;
    std::vector<long long> ready(ring_size, -1);  // the frame each image holds, once rendered
    for (int r = 0; r < ring_size; ++r)
        ring.push_back(FrameImage{IMAGE_WIDTH, IMAGE_HEIGHT, ring_pixels.get() + static_cast<size_t>(r) * IMAGE_PIXELS});
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    long long next_turn = 0;
    long long handed_on = 0;  // frames handed on so far

    std::vector<std::thread> threads_running;
    for (int w = 0; w < threads; ++w) {
        threads_running.emplace_back([&] {
            for (;;) {
                long long turn = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (stop || next_turn >= turns) return;
                    turn = next_turn++;
                }
                // A worker holds a workspace (about 3 MB in use) only while it renders a
                // turn: one waiting for room in the ring holds none, so the workspaces in
                // use stay near the turns the ring holds, however many workers there are.
                std::optional<PooledWorkspace> workspace;
                for (int k = 0; k < FRAMES_PER_TURN; ++k) {
                    const long long i = turn * FRAMES_PER_TURN + k;
                    if (i >= count) break;
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        changed.wait(lock, [&] { return stop || i < handed_on + ring_size; });
                        if (stop) return;
                    }
                    if (!workspace) workspace.emplace();
                    FrameImage& target = ring[static_cast<size_t>(i % ring_size)];
                    render_one(**workspace, target, scene, static_cast<long>(first + i), options);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ready[static_cast<size_t>(i % ring_size)] = i;
                    }
                    changed.notify_all();
                }
            }
        });
    }

    for (long long i = 0; i < count; ++i) {
        const long frame = static_cast<long>(first + i);
        if (job.before_frame) job.before_frame(frame);
        const size_t r = static_cast<size_t>(i % ring_size);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready[r] == i; });
        }
        const FrameImage& rendered = ring[r];
        if (job.encode_ppm) encode_ppm(rendered, ppm);  // about 30 us: no worker needs to hold it
        const bool go_on = !job.on_frame || job.on_frame(RenderedFrame{frame, rendered, ppm});
        if (!go_on || i + 1 == count) {
            copy_image(image, rendered);  // the last frame handed on stays in `image`
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready[r] = -1;
            handed_on = i + 1;
            if (!go_on) stop = true;
        }
        changed.notify_all();
        if (!go_on) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads_running) thread.join();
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

Outcome render_frames_to_files(const Scene& scene, FrameImage& image, long first, long last,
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

    Outcome result = Outcome::success();
    bool go_on = true;  // false once before_frame has asked to stop
    render_frame_range(
        scene, image, first, last, options,
        [&](long frame) {
            if (before_frame && !before_frame(frame)) go_on = false;
        },
        [&](const RenderedFrame& rendered) {
            if (!go_on) {
                result.ok = false;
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
