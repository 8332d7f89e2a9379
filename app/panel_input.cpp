// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/panel_input.h"

namespace {

// Finds the longest run at the front of the queue in which no event hides an earlier one; the
// queue itself is left unchanged.
bool is_button(const InputEvent& event) { return event.type == InputEventType::MouseButton; }

bool hides_earlier(const InputEvent& event, const InputEvent& earlier) {
    if (event.type == earlier.type && (is_button(event) || event.type == InputEventType::Key))
        return event.code == earlier.code;
    // A move followed by a press gives a length of 1, while a left press followed by a right press
    // gives 2.
    if (is_button(event) != is_button(earlier)) return true;
    return event.type == InputEventType::Key && earlier.type == InputEventType::Character;
}

}  // namespace

std::size_t next_frame_length(const std::deque<InputEvent>& queue) {
    std::size_t length = 0;
    while (length < queue.size()) {
        for (std::size_t earlier = 0; earlier < length; ++earlier) {
            if (hides_earlier(queue[length], queue[earlier])) return length;
        }
        ++length;
    }
    return length;
}
