// SPDX-License-Identifier: GPL-3.0-or-later
// Builds tweenly's example scenes in memory and saves them with save_scene, so the
// files follow the format exactly:
//
//   walk.obs    a figure walking across a landscape, a thrown ball, a setting sun
//   star.obs    self-intersecting stars that show the even-odd fill rule
//   bounce.obs  a ball that squashes on the floor and leaps up again
//   heavy.obs   the benchmark's scene: 10 objects of 100 vertices, three of them
//               covering most of the window, all moving across it
//
// Usage: make_examples <directory>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/scene_file.h"
#include "scene/scene.h"

namespace {

using Shape = std::vector<Point2f>;
using Key = std::pair<int, Shape>;  // frame, shape

const double PI = 3.14159265358979323846;

// Coordinates kept to two decimals so that the saved file shows them as built.
float round2(double value) {
    return static_cast<float>(std::round(value * 100.0) / 100.0);
}

Point2f point(double x, double y) {
    return Point2f{round2(x), round2(y)};
}

Shape rectangle(double left, double top, double right, double bottom) {
    return {point(left, top), point(right, top), point(right, bottom), point(left, bottom)};
}

// An ellipse approximated by `count` vertices, clockwise on screen from `phase`.
Shape ellipse(double cx, double cy, double rx, double ry, int count, double phase = 0.0) {
    Shape shape;
    for (int i = 0; i < count; ++i) {
        const double angle = phase + 2.0 * PI * i / count;
        shape.push_back(point(cx + rx * std::cos(angle), cy + ry * std::sin(angle)));
    }
    return shape;
}

// The star polygon {points/step}: its outline crosses itself, so the even-odd rule
// leaves holes where it winds twice.
Shape star_polygon(double cx, double cy, double radius, int points, int step, double phase) {
    Shape shape;
    for (int i = 0; i < points; ++i) {
        const double angle = phase + 2.0 * PI * ((i * step) % points) / points;
        shape.push_back(point(cx + radius * std::sin(angle), cy - radius * std::cos(angle)));
    }
    return shape;
}

// A wavy ring: `count` vertices alternating between two radii.
Shape spiky(double cx, double cy, double outer, double inner, int count, double phase) {
    Shape shape;
    for (int i = 0; i < count; ++i) {
        const double angle = phase + 2.0 * PI * i / count;
        const double radius = i % 2 == 0 ? outer : inner;
        shape.push_back(point(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
    }
    return shape;
}

Shape translated(const Shape& shape, double dx, double dy) {
    Shape moved;
    for (const Point2f& p : shape) moved.push_back(point(p.x + dx, p.y + dy));
    return moved;
}

// Appends an object to the scene being built. Keys come in ascending frame order starting at
// frame 1, all with the same number of vertices.
Scene scene = {};  // the example being built

void add_object(int red, int green, int blue, const std::vector<Key>& keys) {
    assert(scene.object_count < MAX_OBJECTS);
    assert(!keys.empty() && keys.size() <= static_cast<std::size_t>(MAX_KEYFRAMES));
    assert(keys.front().first == 1);
    SceneObject* record = new_scene_object();
    record->red = red;
    record->green = green;
    record->blue = blue;
    record->vertex_count = static_cast<int>(keys.front().second.size());
    assert(record->vertex_count >= MIN_VERTICES && record->vertex_count <= MAX_VERTICES);
    record->keyframe_count = static_cast<int>(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        assert(k == 0 || keys[k].first > keys[k - 1].first);
        assert(keys[k].second.size() == keys.front().second.size());
        record->keyframes[k].frame = keys[k].first;
        for (std::size_t v = 0; v < keys[k].second.size(); ++v)
            record->keyframes[k].points[v] = keys[k].second[v];
    }
    scene.objects[scene.object_count++] = record;
}

// ---- the scenes ------------------------------------------------------------------

void build_walk() {
    // Sky-wide sun, setting slowly to the right and down.
    add_object(250, 200, 60, {{1, ellipse(470, 70, 38, 38, 16)}, {100, ellipse(540, 150, 38, 38, 16)}});
    // Hills, then the ground: static.
    add_object(70, 120, 70, {{1, {point(0, 330), point(0, 250), point(120, 200), point(260, 260),
                                  point(390, 210), point(520, 250), point(600, 230), point(600, 330)}}});
    add_object(110, 80, 40, {{1, rectangle(0, 320, 600, 400)}});

    // The walker: body and head move steadily right; the legs swing every 12 frames.
    const int stride_frames[] = {1, 13, 25, 37, 49, 61, 73, 85, 100};
    std::vector<Key> body, head, near_leg, far_leg;
    for (std::size_t i = 0; i < sizeof stride_frames / sizeof stride_frames[0]; ++i) {
        const int frame = stride_frames[i];
        const double x = 30.0 + (frame - 1) * 5.0;  // hip position, 5 pixels a frame
        const double swing = (i % 2 == 0) ? 22.0 : -22.0;
        const double bob = (i % 2 == 0) ? 0.0 : -4.0;
        body.push_back({frame, rectangle(x - 14, 200 + bob, x + 14, 262 + bob)});
        head.push_back({frame, ellipse(x, 184 + bob, 14, 15, 12)});
        near_leg.push_back({frame, {point(x - 6, 258 + bob), point(x + 6, 258 + bob),
                                    point(x + swing + 5, 322), point(x + swing - 7, 322)}});
        far_leg.push_back({frame, {point(x - 6, 258 + bob), point(x + 6, 258 + bob),
                                   point(x - swing + 5, 322), point(x - swing - 7, 322)}});
    }
    add_object(30, 40, 120, far_leg);
    add_object(50, 90, 200, body);
    add_object(240, 190, 160, head);
    add_object(40, 60, 160, near_leg);

    // A ball thrown back and forth high over the scene: fast enough that motion
    // blur smears it.
    const Shape ball = ellipse(0, 0, 13, 13, 10);
    add_object(220, 40, 40, {{1, translated(ball, 20, 300)},
                             {10, translated(ball, 300, 40)},
                             {20, translated(ball, 580, 300)},
                             {30, translated(ball, 300, 40)},
                             {40, translated(ball, 20, 300)},
                             {60, translated(ball, 580, 120)},
                             {80, translated(ball, 20, 300)},
                             {100, translated(ball, 580, 60)}});
}

void build_star() {
    add_object(20, 20, 60, {{1, rectangle(0, 0, 600, 400)}});
    // A pentagram turning a fifth of a turn: the centre pentagon stays unfilled.
    add_object(255, 215, 0, {{1, star_polygon(300, 175, 150, 5, 2, 0.0)},
                             {50, star_polygon(300, 175, 150, 5, 2, PI / 5)},
                             {100, star_polygon(300, 175, 150, 5, 2, 2 * PI / 5)}});
    // A seven-pointed star {7/3} rolling along the bottom: holes within holes.
    add_object(120, 200, 255, {{1, star_polygon(70, 330, 60, 7, 3, 0.0)},
                               {100, star_polygon(530, 330, 60, 7, 3, 2 * PI)}});
}

void build_bounce() {
    add_object(200, 200, 190, {{1, rectangle(0, 340, 600, 400)}});
    std::vector<Key> keys;
    for (int i = 0; i < 10; ++i) {
        const int frame = i == 0 ? 1 : i * 11;
        const double x = 60 + 50.0 * i;
        if (i % 2 == 0)  // high in the air, round
            keys.push_back({frame, ellipse(x, 80 + 20.0 * i, 30, 30, 20)});
        else  // on the floor, squashed
            keys.push_back({frame, ellipse(x, 324, 40, 16, 20)});
    }
    add_object(230, 60, 120, keys);
}

void build_heavy() {
    const int frames[] = {1, 25, 50, 75, 100};
    // Three large ellipses, each covering most of the window, drifting across it.
    const double drift[] = {0, 120, -80, 140, 0};
    for (int big = 0; big < 3; ++big) {
        std::vector<Key> keys;
        for (int k = 0; k < 5; ++k) {
            const double dx = (big % 2 == 0 ? 1 : -1) * drift[k] + 30.0 * (big - 1);
            keys.push_back({frames[k], ellipse(300 + dx, 200 + 20.0 * (big - 1) - 0.3 * drift[k],
                                               330 - 30.0 * big, 230 - 20.0 * big, 100,
                                               0.1 * k + big)});
        }
        add_object(60 + 70 * big, 180 - 50 * big, 90 + 60 * big, keys);
    }
    // Seven wavy rings of 100 vertices crossing the window at different heights.
    for (int ring = 0; ring < 7; ++ring) {
        std::vector<Key> keys;
        const double y = 40.0 + 52.0 * ring;
        for (int k = 0; k < 5; ++k) {
            const double x = (ring % 2 == 0) ? -20.0 + 160.0 * k : 620.0 - 160.0 * k;
            keys.push_back({frames[k], spiky(x, y + 15.0 * ((k + ring) % 2), 60 - 4.0 * ring,
                                             40 - 3.0 * ring, 100, 0.2 * k)});
        }
        add_object(255 - 30 * ring, 40 + 30 * ring, 120 + 15 * ring, keys);
    }
}

bool save(const std::string& directory, const char* name, void (*build)()) {
    clear_scene(scene);
    build();
    const std::string path = directory + "/" + name;
    Outcome saved = save_scene(scene, path.c_str());
    if (!saved.ok) {
        std::fprintf(stderr, "make_examples: cannot write %s: %s\n", path.c_str(), saved.reason.c_str());
        return false;
    }
    std::printf("%s: %d objects\n", path.c_str(), scene.object_count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_examples <directory>\n");
        return 2;
    }
    const std::string directory = argv[1];
    bool ok = save(directory, "walk.obs", build_walk);
    ok = save(directory, "star.obs", build_star) && ok;
    ok = save(directory, "bounce.obs", build_bounce) && ok;
    ok = save(directory, "heavy.obs", build_heavy) && ok;
    return ok ? 0 : 1;
}
