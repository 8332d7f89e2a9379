// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/timeline.h"

#include <cmath>

#include "editor/editor_hooks.h"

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
    const int cell = static_cast<int>(std::floor((x - left) / width * TIMELINE_FRAMES));
    if (cell < 0) return 1;
    if (cell >= TIMELINE_FRAMES) return TIMELINE_FRAMES;
    return cell + 1;
}

bool onion_skin_shows(const Scene& scene, int selected_object, int object) {
    return !is_scene_object(scene, selected_object) || object == selected_object;
}

NeighbourKeys neighbour_keys(const SceneObject& record, int frame) {
    NeighbourKeys found;
    for (int slot = 0; slot < record.keyframe_count; ++slot) {
        const int key_frame = record.keyframes[slot].frame;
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
