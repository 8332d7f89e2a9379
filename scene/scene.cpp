// SPDX-License-Identifier: GPL-3.0-or-later
// The scene table, key lookup, interpolation between keys and object colours.
#include "scene/scene.h"

#include <climits>
#include <cstdlib>
#include <cstring>

SceneObject* new_scene_object() {
    // Value-initialised: every key slot and point is zero, so copying a whole key
    // (as interpolation and key insertion do) never reads indeterminate values.
    return new SceneObject();
}

void free_scene_object(SceneObject* record) { delete record; }

void clear_scene(Scene& scene) {
    for (int i = 0; i < scene.object_count; ++i) {
        free_scene_object(scene.objects[i]);
        scene.objects[i] = nullptr;
    }
    scene.object_count = 0;
}

bool is_scene_object(const Scene& scene, int object) { return object >= 0 && object < scene.object_count; }

int find_keyframe(const SceneObject& record, int frame) {
    for (int k = 0; k < record.keyframe_count; ++k)
        if (record.keyframes[k].frame == frame) return k;
    return -1;
}

bool frame_has_keyframe(const Scene& scene, int frame) {
    for (int i = 0; i < scene.object_count; ++i)
        if (find_keyframe(*scene.objects[i], frame) != -1) return true;
    return false;
}

// The frame a time belongs to: truncation toward zero, bounded to the int range
// first so that no time converts out of range.
static int truncated_frame(float time) {
    if (time != time) return 0;
    if (time >= 2147483520.0f) return INT_MAX;
    if (time <= -2147483520.0f) return INT_MIN;
    return static_cast<int>(time);
}

// Interpolation uses the nearest key at or before the truncated time n (searching
// frames n, n-1, ... 0) and the nearest key after it (frames n+1 ... LAST_FRAME).
// Both searches are by frame number; with two keys at one frame the lower slot wins.
// Scanning the keys once gives the same keys as walking the frames one by one.
void interpolate_object(const SceneObject& record, float time, Point2f out[MAX_VERTICES]) {
    const int n = truncated_frame(time);
    int earlier = -1, later = -1;
    for (int k = 0; k < record.keyframe_count; ++k) {
        const int f = record.keyframes[k].frame;
        if (f >= 0 && f <= n) {
            if (earlier == -1 || f > record.keyframes[earlier].frame) earlier = k;
        } else if (n < LAST_FRAME && f > n && f <= LAST_FRAME) {
            if (later == -1 || f < record.keyframes[later].frame) later = k;
        }
    }

    // With no key at or before the time (a time below 1, or a file whose first key
    // comes later), the object shows its next key, or slot 0 when there is none.
    if (earlier == -1) {
        const int shown = later != -1 ? later : 0;
        std::memcpy(out, record.keyframes[shown].points, sizeof(Point2f) * MAX_VERTICES);
        return;
    }
    const Keyframe& p = record.keyframes[earlier];
    if (later == -1) {
        std::memcpy(out, p.points, sizeof(Point2f) * MAX_VERTICES);
        return;
    }
    const Keyframe& q = record.keyframes[later];
    const float d = static_cast<float>((static_cast<double>(time) - p.frame) /
                                       (static_cast<double>(q.frame) - p.frame));
    const double dd = d;
    for (int j = 0; j < record.vertex_count && j < MAX_VERTICES; ++j) {
        out[j].x = static_cast<float>(dd * q.points[j].x + (1.0 - dd) * p.points[j].x);
        out[j].y = static_cast<float>(dd * q.points[j].y + (1.0 - dd) * p.points[j].y);
    }
}

void assign_object_color(SceneObject& record, int& color_counter) {
    ++color_counter;
    switch (color_counter % 3) {
        case 1:
            record.green = 255;
            record.red = std::rand() % 255;
            record.blue = std::rand() % 255;
            break;
        case 2:
            record.blue = 255;
            record.red = std::rand() % 255;
            record.green = std::rand() % 255;
            break;
        default:  // 0, or negative after the counter wraps
            record.red = 255;
            record.green = std::rand() % 255;
            record.blue = std::rand() % 255;
            break;
    }
}

int insert_keyframe_at(SceneObject& record, int frame) {
    const int existing = find_keyframe(record, frame);
    if (existing != -1) return existing;
    if (record.keyframe_count >= MAX_KEYFRAMES) return -1;

    Point2f shape[MAX_VERTICES];
    interpolate_object(record, static_cast<float>(frame), shape);

    // Keys stay in ascending frame order: the new key goes before the first later one.
    int slot = 0;
    while (slot < record.keyframe_count && record.keyframes[slot].frame <= frame) ++slot;
    for (int k = record.keyframe_count; k > slot; --k) record.keyframes[k] = record.keyframes[k - 1];

    Keyframe& key = record.keyframes[slot];
    key.frame = frame;
    std::memcpy(key.points, shape, sizeof(Point2f) * record.vertex_count);
    ++record.keyframe_count;
    return slot;
}

SceneSnapshot::SceneSnapshot(const Scene& scene) : records_(), scene_() {
    scene_.object_count = scene.object_count;
    for (int i = 0; i < scene.object_count; ++i) {
        records_[i] = *scene.objects[i];
        scene_.objects[i] = &records_[i];
    }
}
