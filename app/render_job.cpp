// Rendering a range of frames, in parallel, handing each frame on in order.
#include "app/render_job.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/atomic_file.h"
#include "files/image_output.h"
#include "render/renderer.h"

namespace {

int clamp_to_int(long frame) {
    if (frame < INT_MIN) return INT_MIN;
    if (frame > INT_MAX) return INT_MAX;
    return static_cast<int>(frame);
}

RenderJobResult failure(const std::string& file_name, const std::string& reason) {
    RenderJobResult result;
    result.ok = false;
    result.error = "cannot write " + file_name + ": " + reason;
    return result;
}

void render_one(RenderWorkspace& workspace, FrameImage& image, long frame, const RenderOptions& o) {
    render_frame(workspace, image, clamp_to_int(frame), o.antialias, o.aa_samples, o.motion_blur,
                 o.mb_samples, o.filter);
}

// Workers take turns of this many consecutive frames: with motion blur, a frame
// shares sub-frames with the one before it, which the same worker can then reuse.
constexpr int FRAMES_PER_TURN = 3;

// A frame image of a worker's own; one per frame of a turn, so that a worker renders
// on while the calling thread writes what it rendered before.
struct Slot {
    std::unique_ptr<uint32_t[]> pixels{new uint32_t[IMAGE_PIXELS]};
    FrameImage image{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.get()};
    long long index = -1;  // which frame of the range it holds, once ready
    bool ready = false;
};

struct Worker {
    std::unique_ptr<RenderWorkspace> workspace{new RenderWorkspace};
    Slot slots[FRAMES_PER_TURN];
    std::thread thread;
};

void copy_image(FrameImage& to, const FrameImage& from) {
    if (to.pixels != from.pixels) std::memcpy(to.pixels, from.pixels, sizeof(uint32_t) * IMAGE_PIXELS);
}

}  // namespace

void render_frame_range(FrameImage& image, long first, long last, const RenderOptions& options,
                        const std::function<void(long frame)>& before_frame,
                        const std::function<bool(const RenderedFrame& rendered)>& on_frame,
                        int threads, bool encode_ppm) {
    if (first > last) return;
    const long long count = static_cast<long long>(last) - first + 1;
    bool pipelined = threads > 1;  // workers render ahead while this thread hands frames on
    if (threads <= 0) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        pipelined = cores > 1;
        // A plain frame takes about as long to render as to write: one core is left to
        // the thread that writes.
        const bool plain = !options.antialias && !options.motion_blur;
        threads = plain && cores > 1 ? cores - 1 : cores;
    }
    if (threads > count) threads = static_cast<int>(count);

    std::string ppm;
    if (!pipelined || count == 1) {
        for (long long i = 0; i < count; ++i) {
            const long frame = static_cast<long>(first + i);
            if (before_frame) before_frame(frame);
            render_one(default_workspace(), image, frame, options);
            if (encode_ppm) ::encode_ppm(image, ppm);
            if (on_frame && !on_frame(RenderedFrame{frame, image, ppm})) return;
        }
        return;
    }

    // Frame i of the range goes to worker (i / FRAMES_PER_TURN) % threads, into its slot
    // i % FRAMES_PER_TURN.
    // Workers render ahead; this thread hands the frames on in order.
    std::vector<Worker> workers(threads);
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    auto worker_of = [&](long long i) { return static_cast<int>((i / FRAMES_PER_TURN) % threads); };
    auto slot_of = [&](long long i) -> Slot& { return workers[worker_of(i)].slots[i % FRAMES_PER_TURN]; };

    for (int w = 0; w < threads; ++w) {
        workers[w].thread = std::thread([&, w] {
            for (long long i = static_cast<long long>(w) * FRAMES_PER_TURN; i < count;
                 i += (i + 1) % FRAMES_PER_TURN != 0 ? 1 : 1 + static_cast<long long>(threads - 1) * FRAMES_PER_TURN) {
                Slot& slot = slot_of(i);
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || !slot.ready; });
                    if (stop) return;
                }
                render_one(*workers[w].workspace, slot.image, static_cast<long>(first + i), options);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    slot.index = i;
                    slot.ready = true;
                }
                changed.notify_all();
            }
        });
    }

    for (long long i = 0; i < count; ++i) {
        const long frame = static_cast<long>(first + i);
        if (before_frame) before_frame(frame);
        Slot& slot = slot_of(i);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return slot.ready && slot.index == i; });
        }
        if (encode_ppm) ::encode_ppm(slot.image, ppm);  // about 30 us: no worker needs to hold it
        const bool go_on = !on_frame || on_frame(RenderedFrame{frame, slot.image, ppm});
        if (!go_on || i + 1 == count) {
            copy_image(image, slot.image);  // the last frame handed on stays in `image`
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = false;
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
    for (Worker& worker : workers) worker.thread.join();
}

RenderJobResult render_frames_to_files(FrameImage& image, long first, long last,
                                       const RenderOptions& options, const std::string& label,
                                       const std::function<void(long frame)>& before_frame,
                                       int threads) {
    // The list file is written beside its frames and replaces an old one only when
    // the whole range has been written; a failed job leaves the old list as it was.
    const std::string list_name = list_file_name(label);
    const std::string bare_label = strip_directory(label);
    AtomicFile list;
    std::string reason;
    if (!open_atomic_file(list_name, list, reason)) return failure(list_name, reason);
    list.durable = false;

    RenderJobResult result;
    render_frame_range(
        image, first, last, options, before_frame,
        [&](const RenderedFrame& rendered) {
            const std::string file_name = frame_file_name(label, rendered.frame);
            std::string why;
            if (!write_file_atomically(file_name, rendered.ppm, why, false)) {
                result = failure(file_name, why);
                return false;
            }
            std::fprintf(list.stream, "%s\n", frame_file_name(bare_label, rendered.frame).c_str());
            return true;
        },
        threads, true);

    if (!result.ok) {
        discard_atomic_file(list);
        return result;
    }
    if (!commit_atomic_file(list, reason)) return failure(list_name, reason);
    return result;
}
