// SPDX-License-Identifier: GPL-3.0-or-later
// The scene table, key lookup, interpolation between keys and object colours.
#include "scene/scene.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scene/bezier_axis.h"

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

EasingCurve easing_curve(const Easing& easing) {
    switch (easing.kind) {
    case EasingKind::ease_in: return {0.42, 0.0, 1.0, 1.0};
    case EasingKind::ease_out: return {0.0, 0.0, 0.58, 1.0};
    case EasingKind::ease_in_out: return {0.42, 0.0, 0.58, 1.0};
    case EasingKind::cubic_bezier: return {easing.x1, easing.y1, easing.x2, easing.y2};
    case EasingKind::linear:
    case EasingKind::hold: break;
    }
    return {0.0, 0.0, 1.0, 1.0};
}

bool same_easing(const Easing& a, const Easing& b) {
    if (a.kind != b.kind) return false;
    return a.kind != EasingKind::cubic_bezier ||
           (a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
}

namespace {

// The parameter s in 0..1 where x(s) = d. With x1, x2 in 0..1, x rises (not
// strictly where its slope touches 0) from 0 to 1, so bisection always finds it.
// Newton's steps, tried first, find it in a few, and are taken only while the step
// left is tiny, which a flat stretch of x (a slope near 0) never gives.
double solve_parameter(const BezierAxis& x, double d) {
    double s = d;
    for (int step = 0; step < 8; ++step) {
        const double error = x.at(s) - d;
        const double slope = x.slope(s);
        if (std::fabs(error) <= 1e-12 * std::fabs(slope)) return s;
        if (std::fabs(slope) < 1e-6) break;
        s -= error / slope;
        if (!(s >= 0.0 && s <= 1.0)) break;
    }
    double low = 0.0, high = 1.0;
    for (int step = 0; step < 64; ++step) {
        s = 0.5 * (low + high);
        if (x.at(s) < d) low = s;
        else high = s;
    }
    return 0.5 * (low + high);
}

}  // namespace

double eased_progress(const Easing& easing, double d) {
    if (!(d > 0.0)) return 0.0;
    if (d >= 1.0) return 1.0;
    if (easing.kind == EasingKind::linear) return d;
    if (easing.kind == EasingKind::hold) return 0.0;
    const EasingCurve curve = easing_curve(easing);
    const BezierAxis x(curve.x1, curve.x2);
    const BezierAxis y(curve.y1, curve.y2);
    return y.at(solve_parameter(x, d));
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
    float d = static_cast<float>((static_cast<double>(time) - p.frame) /
                                 (static_cast<double>(q.frame) - p.frame));
    // A linear key blends by d itself; any other timing puts its eased progress,
    // rounded to a float the same way, in d's place.
    if (p.easing.kind != EasingKind::linear) d = static_cast<float>(eased_progress(p.easing, d));
    const double dd = d;
    for (int j = 0; j < record.vertex_count && j < MAX_VERTICES; ++j) {
        out[j].x = static_cast<float>(dd * q.points[j].x + (1.0 - dd) * p.points[j].x);
        out[j].y = static_cast<float>(dd * q.points[j].y + (1.0 - dd) * p.points[j].y);
    }
}

int earlier_key(const SceneObject& record, int frame) {
    int earlier = -1;
    for (int k = 0; k < record.keyframe_count; ++k) {
        const int f = record.keyframes[k].frame;
        if (f >= 0 && f <= frame && (earlier == -1 || f > record.keyframes[earlier].frame)) earlier = k;
    }
    return earlier;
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
    const int earlier = earlier_key(record, frame);
    const Easing timing = earlier != -1 ? record.keyframes[earlier].easing : Easing{};

    // Keys stay in ascending frame order: the new key goes before the first later one.
    int slot = 0;
    while (slot < record.keyframe_count && record.keyframes[slot].frame <= frame) ++slot;
    for (int k = record.keyframe_count; k > slot; --k) record.keyframes[k] = record.keyframes[k - 1];

    Keyframe& key = record.keyframes[slot];
    key.frame = frame;
    std::memcpy(key.points, shape, sizeof(Point2f) * record.vertex_count);
    key.easing = timing;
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
