// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered hand-off: frames finished in any order go on in frame order, an image
// is reused only once its frame has gone on, and a stop frees every waiting worker and
// keeps the last frame handed on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "batch/ordered_hand_off.h"

namespace {

using namespace std::chrono_literals;

// A wait that should end: bounded, so that a hang fails the test instead of stopping it.
constexpr auto ENDS_WITHIN = 10s;

TEST(OrderedHandOff, FramesFinishedOutOfOrderGoOnInOrderAndAnImageWaitsForItsFrameToGoOn) {
    OrderedHandOff hand_off(5, 2);
    EXPECT_NE(hand_off.image_of(0).pixels, hand_off.image_of(1).pixels);
    EXPECT_EQ(hand_off.image_of(0).pixels, hand_off.image_of(2).pixels) << "frame i goes into image i % slots";

    ASSERT_TRUE(hand_off.wait_for_image(0));
    ASSERT_TRUE(hand_off.wait_for_image(1));
    hand_off.image_of(1).pixels[0] = 101;
    hand_off.finished(1);
    hand_off.image_of(0).pixels[0] = 100;

    std::atomic<bool> frame_2_started{false};
    auto worker = std::async(std::launch::async, [&] {
        const bool may = hand_off.wait_for_image(2);
        frame_2_started = true;
        if (may) {
            hand_off.image_of(2).pixels[0] = 102;
            hand_off.finished(2);
        }
        return may;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(frame_2_started) << "image 0 still holds frame 0, which has not gone on";

    hand_off.finished(0);
    auto frame_0 = std::async(std::launch::async, [&] { return hand_off.wait_for_frame(0).pixels[0]; });
    ASSERT_EQ(frame_0.wait_for(ENDS_WITHIN), std::future_status::ready);
    EXPECT_EQ(frame_0.get(), 100u);
    EXPECT_FALSE(frame_2_started) << "a finished frame still holds its image until it goes on";
    hand_off.handed_on(0, true);

    ASSERT_EQ(worker.wait_for(ENDS_WITHIN), std::future_status::ready);
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(hand_off.wait_for_frame(1).pixels[0], 101u);
    hand_off.handed_on(1, true);
    EXPECT_EQ(hand_off.wait_for_frame(2).pixels[0], 102u);
    hand_off.handed_on(2, true);
    ASSERT_NE(hand_off.last_handed_on(), nullptr);
    EXPECT_EQ(hand_off.last_handed_on()->pixels[0], 102u);
}

// A stop, by the handing thread's `go_on` or by stop(), ends the waits of every worker
// at once, now and later, and the image of the last frame handed on is not given to
// another frame.
TEST(OrderedHandOff, AStopFreesEveryWaitingWorkerAndKeepsTheLastFrameHandedOn) {
    struct Case {
        const char* name;
        bool by_go_on;
    };
    for (const Case& stop : {Case{"go_on false", true}, Case{"stop()", false}}) {
        OrderedHandOff hand_off(6, 2);
        for (long long i = 0; i < 2; ++i) {
            ASSERT_TRUE(hand_off.wait_for_image(i));
            hand_off.image_of(i).pixels[0] = static_cast<uint32_t>(i + 1);
            hand_off.finished(i);
        }
        std::vector<std::future<bool>> waiting;
        for (long long i = 3; i < 6; ++i)
            waiting.push_back(std::async(std::launch::async, [&hand_off, i] { return hand_off.wait_for_image(i); }));

        EXPECT_EQ(hand_off.wait_for_frame(0).pixels[0], 1u);
        if (stop.by_go_on) {
            hand_off.handed_on(0, false);
        } else {
            hand_off.handed_on(0, true);
            EXPECT_EQ(hand_off.wait_for_frame(1).pixels[0], 2u);
            hand_off.stop();
        }
        for (auto& worker : waiting) {
            ASSERT_EQ(worker.wait_for(ENDS_WITHIN), std::future_status::ready) << stop.name;
            EXPECT_FALSE(worker.get()) << stop.name << ": no frame is rendered after a stop";
        }
        EXPECT_TRUE(hand_off.stopped()) << stop.name;
        EXPECT_FALSE(hand_off.wait_for_image(2)) << stop.name << ": frame 0's image keeps frame 0";
        ASSERT_NE(hand_off.last_handed_on(), nullptr) << stop.name;
        EXPECT_EQ(hand_off.last_handed_on()->pixels[0], 1u) << stop.name;
    }
}

TEST(OrderedHandOff, TheCallersImageServesAsImageZero) {
    std::vector<uint32_t> own(IMAGE_PIXELS);
    FrameImage caller{IMAGE_WIDTH, IMAGE_HEIGHT, own.data()};
    OrderedHandOff single(1, 2, &caller);
    EXPECT_EQ(single.image_of(0).pixels, own.data());
    EXPECT_EQ(single.last_handed_on(), nullptr) << "nothing handed on yet";

    OrderedHandOff pair(3, 2, &caller);
    EXPECT_EQ(pair.image_of(0).pixels, own.data());
    EXPECT_NE(pair.image_of(1).pixels, own.data());
    EXPECT_EQ(pair.image_of(2).pixels, own.data());
}

}  // namespace
