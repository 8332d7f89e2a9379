// SPDX-License-Identifier: GPL-3.0-or-later
// Frames rendered by workers in any order, handed on in frame order by one thread,
// through a ring of images.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/frame_image.h"

// The ordered hand-off of frames 0..count-1 of a range. Its invariants:
// - frame i is rendered into image i % slots, and only once frame i - slots has been
//   handed on, so every frame in flight has an image of its own;
// - the handing thread hands frame i on only once a worker has said it is finished,
//   and hands the frames on in order, each once;
// - after stop() no wait blocks and no image is freed again: the image of the last
//   frame handed on keeps that frame (last_handed_on) until the hand-off goes.
class OrderedHandOff {
public:
    // `first_image`, when given, serves as image 0 (the caller's own, say); the other
    // images are the hand-off's. No more images are made than there are frames.
    OrderedHandOff(long long count, int slots, FrameImage* first_image = nullptr);
    OrderedHandOff(const OrderedHandOff&) = delete;
    OrderedHandOff& operator=(const OrderedHandOff&) = delete;

    long long count() const { return count_; }
    // The image frame i is rendered into.
    FrameImage& image_of(long long i);

    // A worker, before it renders frame i: waits until its image is free. False once
    // the hand-off is stopped: the frame is not to be rendered.
    bool wait_for_image(long long i);
    // A worker: frame i is in its image.
    void finished(long long i);

    // The handing thread: waits until frame i is finished (a stop does not end this
    // wait: only the handing thread stops) and answers its image.
    const FrameImage& wait_for_frame(long long i);
    // The handing thread: frame i has been handed on (frames are handed on in order).
    // With `go_on` its image may take frame i + slots; without, the hand-off stops
    // there, and the image keeps frame i.
    void handed_on(long long i, bool go_on);

    // Ends the hand-off, whether or not every frame was handed on.
    void stop();
    bool stopped() const;
    // The image of the last frame handed on, or null when none was.
    const FrameImage* last_handed_on() const;

private:
    size_t slot_of(long long i) const { return static_cast<size_t>(i % slots_); }

    const long long count_;
    const int slots_;
    std::unique_ptr<uint32_t[]> pixels_;
    std::vector<FrameImage> images_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<long long> finished_;  // by image: the frame it holds finished, or -1
    long long handed_on_ = 0;          // frames handed on so far
    bool stopped_ = false;
};
