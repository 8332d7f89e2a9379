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

// The frame images of one turn. The calling thread frees the buffer when it has
// handed the turn's last frame on.
struct TurnBuffer {
    std::unique_ptr<uint32_t[]> pixels{new uint32_t[static_cast<size_t>(IMAGE_PIXELS) * FRAMES_PER_TURN]};
    FrameImage images[FRAMES_PER_TURN];
    bool ready[FRAMES_PER_TURN] = {};
    long long turn = -1;  // the turn it holds; -1 when free

    TurnBuffer() {
        for (int k = 0; k < FRAMES_PER_TURN; ++k)
            images[k] = FrameImage{IMAGE_WIDTH, IMAGE_HEIGHT, pixels.get() + static_cast<size_t>(k) * IMAGE_PIXELS};
    }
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

    // Turn t is frames t * FRAMES_PER_TURN onwards. A worker takes the next turn as soon
    // as it is free and a buffer is, so a faster core takes more turns; this thread
    // hands the frames on in order. One buffer more than workers lets a worker start
    // its next turn while this thread is still handing on an earlier one.
    const long long turns = (count + FRAMES_PER_TURN - 1) / FRAMES_PER_TURN;
    std::vector<std::unique_ptr<RenderWorkspace>> workspaces;
    for (int w = 0; w < threads; ++w) workspaces.emplace_back(new RenderWorkspace);
    std::vector<TurnBuffer> buffers(static_cast<size_t>(threads) + 1);
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    long long next_turn = 0;
    auto free_buffer = [&]() -> TurnBuffer* {
        for (TurnBuffer& buffer : buffers)
            if (buffer.turn < 0) return &buffer;
        return nullptr;
    };

    std::vector<std::thread> threads_running;
    for (int w = 0; w < threads; ++w) {
        threads_running.emplace_back([&, w] {
            for (;;) {
                TurnBuffer* buffer = nullptr;
                long long turn = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || next_turn >= turns || free_buffer(); });
                    if (stop || next_turn >= turns) return;
                    buffer = free_buffer();
                    turn = next_turn++;
                    buffer->turn = turn;
                    for (bool& ready : buffer->ready) ready = false;
                }
                for (int k = 0; k < FRAMES_PER_TURN; ++k) {
                    const long long i = turn * FRAMES_PER_TURN + k;
                    if (i >= count) break;
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        if (stop) return;
                    }
                    render_one(*workspaces[w], buffer->images[k], static_cast<long>(first + i), options);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        buffer->ready[k] = true;
                    }
                    changed.notify_all();
                }
            }
        });
    }

    for (long long i = 0; i < count; ++i) {
        const long frame = static_cast<long>(first + i);
        if (before_frame) before_frame(frame);
        const long long turn = i / FRAMES_PER_TURN;
        const int k = static_cast<int>(i % FRAMES_PER_TURN);
        TurnBuffer* buffer = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] {
                for (TurnBuffer& b : buffers)
                    if (b.turn == turn && b.ready[k]) buffer = &b;
                return buffer != nullptr;
            });
        }
        const FrameImage& rendered = buffer->images[k];
        if (encode_ppm) ::encode_ppm(rendered, ppm);  // about 30 us: no worker needs to hold it
        const bool go_on = !on_frame || on_frame(RenderedFrame{frame, rendered, ppm});
        if (!go_on || i + 1 == count) {
            copy_image(image, rendered);  // the last frame handed on stays in `image`
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (k == FRAMES_PER_TURN - 1 || i + 1 == count) buffer->turn = -1;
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
