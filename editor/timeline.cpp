// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/timeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor_hooks.h"

// Turns the keys of a scene into what a timeline strip and an onion skin need: a mark and a timing
// per frame, the frame under a point, the numbers to write and the nearest keys. Marks and timings
// are arrays indexed directly by frame, so keys outside 1..TIMELINE_FRAMES are skipped before they
// can index. Higher KeyMark and KeyTiming values win a shared frame, whatever the object order,
// except that the selected object's own timing overrides the rest. Results depend on the arguments
// alone; toggle_onion_skin is the exception and changes the shared onion_skin.
std::array<KeyMark, TIMELINE_FRAMES + 1> timeline_marks(const Scene& scene, int selected_object, int picked_frame) {
    std::array<KeyMark, TIMELINE_FRAMES + 1> marks;
    marks.fill(KeyMark::None);
    for (int object = 0; object < scene.object_count; ++object) {
        const SceneObject& record = *scene.objects[object];
        const KeyMark mark = object == selected_object ? KeyMark::SelectedObject : KeyMark::AnyObject;
        for (int slot = 0; slot < record.keyframe_count; ++slot) {
            const int frame = record.keyframes[slot].frame;
            if (frame < 1 || frame > TIMELINE_FRAMES) continue;
            if (static_cast<int>(mark) > static_cast<int>(marks[frame])) marks[frame] = mark;
        }
    }
    if (picked_frame >= 1 && picked_frame <= TIMELINE_FRAMES && marks[picked_frame] == KeyMark::SelectedObject)
        marks[picked_frame] = KeyMark::PickedKey;
    return marks;
}

std::array<KeyTiming, TIMELINE_FRAMES + 1> timeline_key_timings(const Scene& scene, int selected_object) {
    std::array<KeyTiming, TIMELINE_FRAMES + 1> timings;
    timings.fill(KeyTiming::Linear);
    std::array<bool, TIMELINE_FRAMES + 1> selected_key{};
    for (int object = 0; object < scene.object_count; ++object) {
        const SceneObject& record = *scene.objects[object];
        for (int slot = 0; slot < record.keyframe_count; ++slot) {
            const Keyframe& key = record.keyframes[slot];
            if (key.frame < 1 || key.frame > TIMELINE_FRAMES) continue;
            const KeyTiming timing = key.easing.kind == EasingKind::linear ? KeyTiming::Linear
                                     : key.easing.kind == EasingKind::hold ? KeyTiming::Hold
                                                                           : KeyTiming::Eased;
            if (object == selected_object) {
                // The selected object's key at the frame (its lower slot) is what the mark shows.
                if (!selected_key[key.frame]) timings[key.frame] = timing;
                // Set even for a Linear key: the timing value alone could not tell "the selected
                // object's linear key" from "no key yet", and a later object's Hold would replace
                // it.
                selected_key[key.frame] = true;
            } else if (!selected_key[key.frame] && static_cast<int>(timing) > static_cast<int>(timings[key.frame])) {
                timings[key.frame] = timing;
            }
        }
    }
    return timings;
}

int timeline_frame_at(float x, float left, float width) {
    if (width <= 0) return 1;
    // On a strip 500 wide, a point 12 from the left gives 2.4, so cell 2 and frame 3. The right
    // edge itself gives cell 100, one too many, which the check below turns into frame 100.
    const int cell = static_cast<int>(std::floor((x - left) / width * TIMELINE_FRAMES));
    if (cell < 0) return 1;
    if (cell >= TIMELINE_FRAMES) return TIMELINE_FRAMES;
    return cell + 1;
}

namespace {

TimelineNumber place_number(int frame, float cell_width, float width, float digit_width, bool current) {
    const float text_width = digit_width * static_cast<float>(std::to_string(frame).size());
    const float centre = (static_cast<float>(frame) - 0.5f) * cell_width;
    // The inner max keeps the upper bound from falling below 0 when the text is wider than the
    // strip, as std::clamp needs ordered bounds. With cells 5 wide, a strip of 500 and digits of
    // 6, frame 100 would start at 488.5 and is moved to 482.
    const float left = std::clamp(centre - text_width / 2, 0.0f, std::max(0.0f, width - text_width));
    return {frame, left, text_width, current};
}

bool crowds(const TimelineNumber& a, const TimelineNumber& b, float gap) {
    return a.left < b.left + b.width + gap && b.left < a.left + a.width + gap;
}

}  // namespace

std::vector<TimelineNumber> timeline_numbers(int frames, int current_frame, float width, float digit_width,
                                             float gap) {
    std::vector<TimelineNumber> numbers;
    if (frames < 1 || width <= 0) return numbers;
    const float cell_width = width / static_cast<float>(frames);
    const float widest = digit_width * static_cast<float>(std::to_string(frames).size());
    // The fallback when no candidate fits. With digits of 6 and a gap of 4, "100" needs 22: cells
    // 3 wide give 30 for ten frames, so step 10; cells 2 wide give only 20, so step 20.
    int step = 100;
    for (int candidate : {10, 20, 50}) {
        if (static_cast<float>(candidate) * cell_width >= widest + gap) {
            step = candidate;
            break;
        }
    }
    std::vector<int> wanted = {1};
    for (int frame = step; frame <= frames; frame += step) wanted.push_back(frame);
    if (current_frame >= 1 && current_frame <= frames) wanted.push_back(current_frame);
    // The current frame may equal 1 or a step; sorting puts the duplicates side by side, which
    // std::unique needs to remove them.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // Of two numbers that would crowd each other the current frame's stays, and
    // otherwise the later one (the last frame's at the strip's end).
    for (int frame : wanted) {
        const TimelineNumber number = place_number(frame, cell_width, width, digit_width, frame == current_frame);
        bool kept = true;
        // A loop, since removing one number can bring the new one up against the number before it.
        while (kept && !numbers.empty() && crowds(numbers.back(), number, gap)) {
            if (numbers.back().current) kept = false;
            else numbers.pop_back();
        }
        if (kept) numbers.push_back(number);
    }
    return numbers;
}

bool onion_skin_shows(const Scene& scene, int selected_object, int object, unsigned selected_set) {
    if (!is_scene_object(scene, selected_object) || object == selected_object) return true;
    // The range is checked before the shift because a negative shift count is undefined.
    return object >= 0 && object < MAX_OBJECTS && (selected_set >> object & 1u) != 0;
}

NeighbourKeys neighbour_keys(const SceneObject& record, int frame) {
    NeighbourKeys found;
    for (int slot = 0; slot < record.keyframe_count; ++slot) {
        const int key_frame = record.keyframes[slot].frame;
        // Strict comparisons keep the lower slot when two keys share a frame. For slots at frames
        // 40, 10 and 20 and `frame` 25, previous goes from slot 1 to slot 2 and next stays slot 0.
        if (key_frame < frame &&
            (found.previous < 0 || key_frame > record.keyframes[found.previous].frame))
            found.previous = slot;
        if (key_frame > frame && (found.next < 0 || key_frame < record.keyframes[found.next].frame))
            found.next = slot;
    }
    return found;
}

void toggle_onion_skin() {
    onion_skin = onion_skin ? 0 : 1;
    if (editor_hooks.set_onion_skin_checkbox) editor_hooks.set_onion_skin_checkbox(onion_skin);
    request_redraw();
}
