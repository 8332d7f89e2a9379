// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ordered_hand_off.h"

#include <algorithm>
#include <cassert>

// Runs a bounded ring of images between rendering threads and the one thread that consumes frames
// in order. A worker waits for room, renders into its frame's slot and marks it finished; the
// consumer waits for that mark, uses the image, then advances handed_on_, which frees the slot.
// One mutex guards the progress state, and one condition variable serves both kinds of waiter.
OrderedHandOff::OrderedHandOff(long long count, int slots, FrameImage* first_image)
    : count_(count), slots_(slots) {
    assert(slots >= 1 && "a hand-off needs an image");
    // With fewer frames than slots, i % slots is i itself, so count images suffice: 3 frames in 8
    // slots use images 0 to 2.
    const int used = static_cast<int>(std::min<long long>(slots, std::max(count, 1LL)));
    const int own = first_image ? used - 1 : used;
    if (own > 0) pixels_.reset(new uint32_t[static_cast<size_t>(IMAGE_PIXELS) * own]);
    if (first_image) images_.push_back(*first_image);
    for (int k = 0; k < own; ++k)
        images_.push_back(FrameImage{IMAGE_WIDTH, IMAGE_HEIGHT, pixels_.get() + static_cast<size_t>(k) * IMAGE_PIXELS});
    finished_.assign(images_.size(), -1);
}

FrameImage& OrderedHandOff::image_of(long long i) {
    return images_[slot_of(i)];
}

bool OrderedHandOff::wait_for_image(long long i) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 2 slots, frame 2 waits until handed_on_ reaches 1, when frame 0 has left image 0.
    changed_.wait(lock, [&] { return stopped_ || i < handed_on_ + slots_; });
    return !stopped_;
}

void OrderedHandOff::finished(long long i) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_[slot_of(i)] = i;
    }
    // Wakes all, since a single wake-up could go to a thread whose condition is still false.
    changed_.notify_all();
}

const FrameImage& OrderedHandOff::wait_for_frame(long long i) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return finished_[slot_of(i)] == i; });
    return images_[slot_of(i)];
}

void OrderedHandOff::handed_on(long long i, bool go_on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(i == handed_on_ && "frames are handed on in order");
        handed_on_ = i + 1;
        // Set under the same lock as the advance; otherwise a worker could see room for frame i +
        // slots and overwrite this image.
        if (!go_on) stopped_ = true;
        if (!stopped_) finished_[slot_of(i)] = -1;
    }
    changed_.notify_all();
}

void OrderedHandOff::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool OrderedHandOff::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

const FrameImage* OrderedHandOff::last_handed_on() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handed_on_ == 0 ? nullptr : &images_[slot_of(handed_on_ - 1)];
}
