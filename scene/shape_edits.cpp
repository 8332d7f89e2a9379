// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of objects in the scene. Which keys each one touches is the point:
//   delete_object              the whole record
//   delete_keyframes_at_frame  the key at one frame, in every object that has one
//   insert_vertex/delete_vertex every key of one object (vertex counts stay equal)
//   scale_object/rotate_object the key of one object at one frame only
#include "scene/shape_edits.h"

#include <cmath>
#include <utility>

bool delete_object(Scene& scene, int object) {
    if (!is_scene_object(scene, object)) return false;
    SceneObject* removed = scene.objects[object];
    for (int i = object; i + 1 < scene.object_count; ++i) scene.objects[i] = scene.objects[i + 1];
    --scene.object_count;
    scene.objects[scene.object_count] = nullptr;
    free_scene_object(removed);
    return true;
}

bool move_in_drawing_order(Scene& scene, int object, int to) {
    if (!is_scene_object(scene, object) || !is_scene_object(scene, to) || object == to) return false;
    SceneObject* moved = scene.objects[object];
    const int step = to > object ? 1 : -1;
    for (int i = object; i != to; i += step) scene.objects[i] = scene.objects[i + step];
    scene.objects[to] = moved;
    return true;
}

// The keys at frame 1 are never deleted: every object keeps a key to start from.
// An object loaded from a file may have no key at frame 1; its last key stays too,
// since an object without keys has no shape.
bool delete_keyframes_at_frame(Scene& scene, int frame) {
    if (!frame_has_keyframe(scene, frame) || frame == 1) return false;
    for (int i = 0; i < scene.object_count; ++i) {
        SceneObject& record = *scene.objects[i];
        const int k = find_keyframe(record, frame);
        if (k == -1 || record.keyframe_count <= 1) continue;
        for (int m = k; m + 1 < record.keyframe_count; ++m) record.keyframes[m] = record.keyframes[m + 1];
        --record.keyframe_count;
    }
    return true;
}

namespace {

bool ascending(const SceneObject& record) {
    for (int k = 1; k < record.keyframe_count; ++k)
        if (record.keyframes[k].frame <= record.keyframes[k - 1].frame) return false;
    return true;
}

}  // namespace

KeyEdit move_object_key(Scene& scene, int object, int from_frame, int to_frame) {
    if (!is_scene_object(scene, object)) return KeyEdit::no_key;
    SceneObject& record = *scene.objects[object];
    const int k = find_keyframe(record, from_frame);
    if (k < 0) return KeyEdit::no_key;
    if (from_frame == 1) return KeyEdit::frame_one;
    if (to_frame < 1 || to_frame > LAST_FRAME) return KeyEdit::out_of_range;
    if (find_keyframe(record, to_frame) >= 0) return KeyEdit::taken;
    const bool keep_order = ascending(record);
    record.keyframes[k].frame = to_frame;
    if (keep_order) {  // one key out of place: move it along to where it belongs
        for (int m = k; m > 0 && record.keyframes[m - 1].frame > record.keyframes[m].frame; --m)
            std::swap(record.keyframes[m - 1], record.keyframes[m]);
        for (int m = k; m + 1 < record.keyframe_count && record.keyframes[m].frame > record.keyframes[m + 1].frame; ++m)
            std::swap(record.keyframes[m], record.keyframes[m + 1]);
    }
    return KeyEdit::done;
}

KeyEdit delete_object_key(Scene& scene, int object, int frame) {
    if (!is_scene_object(scene, object)) return KeyEdit::no_key;
    SceneObject& record = *scene.objects[object];
    const int k = find_keyframe(record, frame);
    if (k < 0) return KeyEdit::no_key;
    if (frame == 1) return KeyEdit::frame_one;
    if (record.keyframe_count <= 1) return KeyEdit::only_key;
    for (int m = k; m + 1 < record.keyframe_count; ++m) record.keyframes[m] = record.keyframes[m + 1];
    --record.keyframe_count;
    return KeyEdit::done;
}

// The new vertex is a copy of the one it follows, in every key, so the outline keeps
// its shape until the vertex is moved. An index of -1, or one past the polygon (left
// behind when the selected last vertex was deleted), means the last vertex.
bool insert_vertex(Scene& scene, int object, int after) {
    if (!is_scene_object(scene, object)) return false;
    SceneObject& record = *scene.objects[object];
    if (record.vertex_count >= MAX_VERTICES) return false;
    if (after < 0 || after >= record.vertex_count) after = record.vertex_count - 1;
    for (int k = 0; k < record.keyframe_count; ++k) {
        Point2f* points = record.keyframes[k].points;
        for (int j = record.vertex_count - 1; j > after; --j) points[j + 1] = points[j];
        points[after + 1] = points[after];
    }
    ++record.vertex_count;
    return true;
}

bool delete_vertex(Scene& scene, int object, int vertex) {
    if (!is_scene_object(scene, object)) return false;
    SceneObject& record = *scene.objects[object];
    if (record.vertex_count <= MIN_VERTICES) return false;
    if (vertex < 0 || vertex >= record.vertex_count) vertex = record.vertex_count - 1;
    for (int k = 0; k < record.keyframe_count; ++k) {
        Point2f* points = record.keyframes[k].points;
        for (int j = vertex; j + 1 < record.vertex_count; ++j) points[j] = points[j + 1];
    }
    --record.vertex_count;
    return true;
}

int polygon_centroid(const Point2f points[], int count, Point2f& out) {
    if (count < 3) return 1;
    double area2 = 0.0, moment_x = 0.0, moment_y = 0.0;
    for (int i = 0; i < count; ++i) {
        const Point2f& prev = points[i == 0 ? count - 1 : i - 1];
        const Point2f& cur = points[i];
        const double f = static_cast<double>(prev.x) * cur.y - static_cast<double>(cur.x) * prev.y;
        area2 += f;
        moment_x += (static_cast<double>(prev.x) + cur.x) * f;
        moment_y += (static_cast<double>(prev.y) + cur.y) * f;
    }
    if (area2 == 0.0) return 2;
    const double mx = static_cast<float>(moment_x);
    const double my = static_cast<float>(moment_y);
    out.x = static_cast<float>(mx / (3.0 * area2));
    out.y = static_cast<float>(my / (3.0 * area2));
    return 0;
}

// Scale and rotate act on the key at `frame`. Where the object has no key there, one
// is made first from the shape it shows, exactly as a drag would make it; at
// MAX_KEYFRAMES keys nothing happens.
template <typename Transform>
static ShapeEdit transform_key(Scene& scene, int object, int frame, Transform transform) {
    ShapeEdit edit;
    if (!is_scene_object(scene, object)) return edit;
    SceneObject& record = *scene.objects[object];
    const bool had_key = find_keyframe(record, frame) != -1;
    if (!had_key && insert_keyframe_at(record, frame) == -1) return edit;

    int k = -1;  // the last key at the current frame
    for (int i = 0; i < record.keyframe_count; ++i)
        if (record.keyframes[i].frame == frame) k = i;

    Point2f* points = record.keyframes[k].points;
    Point2f c;
    const bool transformed = polygon_centroid(points, record.vertex_count, c) == 0;
    if (transformed)
        for (int j = 0; j < record.vertex_count; ++j) transform(points[j], c);
    edit.key_created = !had_key;
    edit.changed = transformed || !had_key;
    return edit;
}

namespace {

Point2f scaled(const Point2f& p, const Point2f& c, float factor) {
    return {static_cast<float>(c.x + static_cast<double>(factor) * (static_cast<double>(p.x) - c.x)),
            static_cast<float>(c.y + static_cast<double>(factor) * (static_cast<double>(p.y) - c.y))};
}

// y grows downward, so a positive angle turns a point clockwise on the screen. `s`
// and `k` are the angle's sine and cosine, each rounded to a float.
Point2f rotated(const Point2f& p, const Point2f& c, double s, double k) {
    const double dx = static_cast<double>(p.x) - c.x;
    const double dy = static_cast<double>(p.y) - c.y;
    return {static_cast<float>(c.x + k * dx - s * dy), static_cast<float>(c.y + s * dx + k * dy)};
}

double rounded_sine(float angle_radians) { return static_cast<float>(std::sin(static_cast<double>(angle_radians))); }
double rounded_cosine(float angle_radians) { return static_cast<float>(std::cos(static_cast<double>(angle_radians))); }

// The objects of the group that are in the scene, or the first that could get no
// key at `frame` (`full`).
std::vector<int> group_members(const Scene& scene, const std::vector<int>& objects, int frame, int& full) {
    std::vector<int> members;
    full = -1;
    for (int object : objects) {
        if (!is_scene_object(scene, object)) continue;
        const SceneObject& record = *scene.objects[object];
        if (find_keyframe(record, frame) < 0 && record.keyframe_count >= MAX_KEYFRAMES) {
            full = object;
            return {};
        }
        members.push_back(object);
    }
    return members;
}

// Applies `change` to every point of each member's key at `frame`, making the keys
// first; all or nothing.
template <typename Change>
GroupEdit change_group(Scene& scene, const std::vector<int>& objects, int frame, Change change) {
    GroupEdit edit;
    const std::vector<int> members = group_members(scene, objects, frame, edit.full_object);
    if (edit.full_object >= 0) return edit;
    for (int object : members) {
        SceneObject& record = *scene.objects[object];
        Point2f* points = record.keyframes[insert_keyframe_at(record, frame)].points;
        for (int j = 0; j < record.vertex_count; ++j) points[j] = change(points[j]);
        edit.changed = true;
    }
    return edit;
}

// The members' shapes at `frame`, their areas weighted together; false when they
// have no area between them.
bool group_centre(const Scene& scene, const std::vector<int>& objects, int frame, Point2f& out) {
    double weight = 0.0, x = 0.0, y = 0.0;
    Point2f points[MAX_VERTICES];
    for (int object : objects) {
        if (!is_scene_object(scene, object)) continue;
        const SceneObject& record = *scene.objects[object];
        interpolate_object(record, static_cast<float>(frame), points);
        double area2 = 0.0, moment_x = 0.0, moment_y = 0.0;
        for (int i = 0; i < record.vertex_count; ++i) {
            const Point2f& prev = points[i == 0 ? record.vertex_count - 1 : i - 1];
            const Point2f& cur = points[i];
            const double f = static_cast<double>(prev.x) * cur.y - static_cast<double>(cur.x) * prev.y;
            area2 += f;
            moment_x += (static_cast<double>(prev.x) + cur.x) * f;
            moment_y += (static_cast<double>(prev.y) + cur.y) * f;
        }
        if (area2 == 0.0) continue;
        // The centroid is moment / (3 area2) whatever the winding; its weight is |area2|.
        const double sign = area2 > 0 ? 1.0 : -1.0;
        weight += sign * area2;
        x += sign * moment_x / 3.0;
        y += sign * moment_y / 3.0;
    }
    if (weight == 0.0) return false;
    out = {static_cast<float>(x / weight), static_cast<float>(y / weight)};
    return true;
}

}  // namespace

GroupEdit move_objects(Scene& scene, const std::vector<int>& objects, int frame, double dx, double dy) {
    return change_group(scene, objects, frame, [dx, dy](const Point2f& p) {
        return Point2f{static_cast<float>(p.x + dx), static_cast<float>(p.y + dy)};
    });
}

GroupEdit scale_objects(Scene& scene, const std::vector<int>& objects, int frame, float factor) {
    Point2f c;
    if (!group_centre(scene, objects, frame, c)) return {};
    return change_group(scene, objects, frame, [c, factor](const Point2f& p) { return scaled(p, c, factor); });
}

GroupEdit rotate_objects(Scene& scene, const std::vector<int>& objects, int frame, float angle_radians) {
    Point2f c;
    if (!group_centre(scene, objects, frame, c)) return {};
    const double s = rounded_sine(angle_radians);
    const double k = rounded_cosine(angle_radians);
    return change_group(scene, objects, frame, [c, s, k](const Point2f& p) { return rotated(p, c, s, k); });
}

ShapeEdit scale_object(Scene& scene, int object, int frame, float factor) {
    return transform_key(scene, object, frame, [factor](Point2f& p, const Point2f& c) { p = scaled(p, c, factor); });
}

ShapeEdit rotate_object(Scene& scene, int object, int frame, float angle_radians) {
    const double s = rounded_sine(angle_radians);
    const double k = rounded_cosine(angle_radians);
    return transform_key(scene, object, frame, [s, k](Point2f& p, const Point2f& c) { p = rotated(p, c, s, k); });
}
