// SPDX-License-Identifier: GPL-3.0-or-later
// The scene model: a table of animated, flat-coloured polygons and their keys.
//
// Coordinates are edit-screen pixels as 32-bit floats: x to the right, y downward
// from the top-left corner of the 600 x 400 Edit Screen. The same numbers are the
// rows and columns of the rendered frame image.
#pragma once

constexpr int MAX_OBJECTS = 10;
constexpr int MAX_VERTICES = 100;
constexpr int MAX_KEYFRAMES = 10;
constexpr int MIN_VERTICES = 3;
constexpr int LAST_FRAME = 100;

struct Point2f {
    float x;
    float y;
};

// How the motion that leaves a key, towards the object's next key, runs in time.
// Linear is constant speed; the named curves are CSS's; hold keeps the key's shape
// until the next key's frame. For cubic_bezier x1, y1, x2, y2 are the curve's two
// inner control points (x1, x2 in 0..1, y1, y2 in -5..5, beyond 0..1 an overshoot);
// for the other kinds they are not used. A zero-filled Easing is linear.
enum class EasingKind : int { linear = 0, ease_in, ease_out, ease_in_out, hold, cubic_bezier };

struct Easing {
    EasingKind kind;
    float x1, y1, x2, y2;
};

constexpr float EASING_Y_LIMIT = 5.0f;  // |y1|, |y2| of a cubic-bezier at most this

struct Keyframe {
    int frame;
    Point2f points[MAX_VERTICES];  // only the owner's first vertex_count are meaningful
    Easing easing;                 // the timing towards the next key; the last key's moves nothing
};

// One animated filled polygon. A fixed-size block with no pointers inside; keys
// are kept in ascending frame order by the editor (a loaded file may break that,
// and lookups search by frame number, so nothing depends on it but key insertion).
struct SceneObject {
    int vertex_count;
    Keyframe keyframes[MAX_KEYFRAMES];
    int keyframe_count;
    int red;
    int green;
    int blue;
};

// A table of objects. Objects are packed from index 0; table order is drawing
// order, so later objects cover earlier ones. The records belong to whoever filled
// the table (the editor's scene, a loaded file, a snapshot).
struct Scene {
    SceneObject* objects[MAX_OBJECTS];
    int object_count;
};

// A new, zero-filled record; release with free_scene_object.
SceneObject* new_scene_object();
void free_scene_object(SceneObject* record);

// Frees every record of `scene` and leaves it empty.
void clear_scene(Scene& scene);

// True when `object` names a record of `scene`. A selection that names no object
// (-1, or an index a load has left past the end) counts as no selection.
bool is_scene_object(const Scene& scene, int object);

// First key slot of the object whose frame equals `frame`, or -1.
int find_keyframe(const SceneObject& record, int frame);

// True if any object of `scene` has a key at `frame`.
bool frame_has_keyframe(const Scene& scene, int frame);

// The inner control points of the curve an easing follows: the named kinds' exactly
// as CSS has them (0.42 as a double, not a float), a cubic_bezier's own, and
// (0, 0, 1, 1) for linear and hold (hold is no curve).
struct EasingCurve {
    double x1, y1, x2, y2;
};
EasingCurve easing_curve(const Easing& easing);

// The eased progress e for the progress d (0..1) of a motion between two keys:
// y(s) where x(s) = d on the cubic Bezier from (0, 0) through (x1, y1), (x2, y2) to
// (1, 1). Exactly 0 at d <= 0 and 1 at d >= 1; linear gives d itself and hold 0
// (below 1). Solved to about 1e-12, far below a float's precision.
double eased_progress(const Easing& easing, double d);

// Whether two easings time a motion the same (a kind and, for cubic_bezier, its points).
bool same_easing(const Easing& a, const Easing& b);

// The object's vertex positions at `time`: between the nearest keys before and
// after, each vertex moves as the earlier key's easing times it (linear: at a
// constant speed). `out` holds MAX_VERTICES points.
void interpolate_object(const SceneObject& record, float time, Point2f out[MAX_VERTICES]);

// The slot of the key the motion at `frame` comes from, whose easing times it: the
// key of the highest frame from 0 up to `frame` (of two at one frame, the lower
// slot), as interpolation finds it; -1 when there is none.
int earlier_key(const SceneObject& record, int frame);

// Gives a new drawing its colour: green, blue, red in turn at 255, the other two
// from rand() % 255. `color_counter` counts the drawings so far; the generator is
// never seeded, so every run repeats the cycle.
void assign_object_color(SceneObject& record, int& color_counter);

// Inserts a key at `frame` holding the shape the object shows there, in frame
// order. The new key times its motion as the key the motion came from did (linear
// when there is none before it). Returns the slot of the key at `frame` (the existing one if there is
// already a key), or -1 when the object already has MAX_KEYFRAMES keys.
int insert_keyframe_at(SceneObject& record, int frame);

// A scene copied with records of its own: what a render keeps while the editor goes
// on changing (or freeing) the records of the live scene.
class SceneSnapshot {
public:
    explicit SceneSnapshot(const Scene& scene);
    SceneSnapshot(const SceneSnapshot&) = delete;
    SceneSnapshot& operator=(const SceneSnapshot&) = delete;

    const Scene& scene() const { return scene_; }

private:
    SceneObject records_[MAX_OBJECTS];
    Scene scene_;
};
