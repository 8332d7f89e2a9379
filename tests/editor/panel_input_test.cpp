// SPDX-License-Identifier: GPL-3.0-or-later
// How queued panel input is cut into ImGui frames: a click that arrives in one
// batch must still be seen as a press and then a release.
#include "app/panel_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter per event: m move, P/R press/release of the left button, p/r of the
// right button, c a typed character, K/k Enter down/up, B/b Backspace down/up,
// w the wheel.
std::deque<InputEvent> events_from(const std::string& script) {
    std::deque<InputEvent> queue;
    for (char letter : script) {
        InputEvent event;
        switch (letter) {
        case 'm': event.type = InputEventType::MouseMove; break;
        case 'P': case 'R': case 'p': case 'r':
            event.type = InputEventType::MouseButton;
            event.code = (letter == 'P' || letter == 'R') ? 0 : 1;
            event.down = letter == 'P' || letter == 'p';
            break;
        case 'c': event.type = InputEventType::Character; event.code = 'x'; break;
        case 'K': case 'k': case 'B': case 'b':
            event.type = InputEventType::Key;
            event.code = (letter == 'K' || letter == 'k') ? 13 : 8;
            event.down = letter == 'K' || letter == 'B';
            break;
        case 'w': event.type = InputEventType::MouseWheel; event.code = 1; break;
        }
        queue.push_back(event);
    }
    return queue;
}

// The frames, written as the script's letters separated by '|'.
std::string frames_of(const std::string& script) {
    std::deque<InputEvent> queue = events_from(script);
    std::string frames;
    std::size_t at = 0;
    while (!queue.empty()) {
        const std::size_t length = next_frame_length(queue);
        if (length == 0) return frames + "|<stuck>";
        if (!frames.empty()) frames += '|';
        frames += script.substr(at, length);
        at += length;
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(length));
    }
    return frames;
}

TEST(PanelInput, FramesNeverHideAnEarlierEventOfTheSameFrame) {
    struct Case {
        const char* script;
        const char* frames;
        const char* why;
    };
    const Case cases[] = {
        {"mPR", "m|P|R", "a click where the pointer went: move, press and release apart"},
        {"mmm", "mmm", "moves alone collapse into one frame"},
        {"PmmR", "P|mm|R", "drag steps are seen while the button is held"},
        {"Pp", "Pp", "two buttons may change together"},
        {"PRPR", "P|R|P|R", "a double click keeps all four changes"},
        {"ccccKk", "cccc|K|k", "Enter sees the characters typed before it"},
        {"PRcc", "P|R|cc", "typing goes to the field the click activated"},
        {"ccKkmPR", "cc|K|km|P|R", "a click comes after the typing before it"},
        {"BbBb", "B|b|B|b", "a key pressed twice is pressed twice"},
        {"mwm", "mwm", "the wheel goes with the pointer"},
        {"", "", "nothing queued"},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.script), c.frames) << c.why;
}

}  // namespace
