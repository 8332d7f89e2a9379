// SPDX-License-Identifier: GPL-3.0-or-later
// The scan converter and the frame renderer on tiny random scenes.
//
// The input chooses up to ten objects (0..100 vertices, 1..10 keys at any frames,
// any colours) whose coordinates may be anything a float holds: NaN, infinities,
// denormals, huge values. It also chooses the frame, the antialiasing and motion
// blur switches and counts, and the filter. The shipped renderer must not touch
// memory outside its tables or reach undefined behaviour, and its image must equal
// the simple reference renderer's pixel for pixel, whatever the inputs.
//
// Bound: an input's work is the passes rendered (grid positions x the sub-frames at
// or after time 1) times what one pass costs the reference renderer, which clears,
// draws into and accumulates whole 600 x 400 planes every pass: one image of fixed
// cost, plus for each object at most its rows (those of its keys' bounding box, which
// holds every shape in between, widened by the sub-pixel offsets) across the image,
// and one span per vertex for edges that lie flat on a row. That work must stay
// within WORK_BUDGET: objects that would take it past are left out of the scene, and
// settings past it even with an empty scene are skipped. So large settings come with
// a few objects a few rows tall, and objects over the whole image with few passes.
//
// Under the sanitizers and the fuzzer's comparison tracing one pass of the reference
// costs about 9 ms of CPU whatever the shapes, so the budget is 128 image passes, just
// above the 121 of a grid of side 11: about 1.2 s at most. Grids of side 9 to 11 thus
// come with one drawn sub-frame, and many sub-frames with small grids (up to 128 at
// side 1, 32 at side 2, 14 at side 3, 5 at side 5, 2 at sides 7 and 8). Sub-frames
// before time 1 are neither drawn nor counted: at frame 1 about half of a count is
// drawn, before it none.
//
// The settings come from the first bytes. When the first byte is below 8 they are
// read as they always were (small counts, then the frame). Otherwise the frame comes
// first, the grid side is one of 1 to 11 with equal chances, its sample count one that
// gives that side (now and then any count), and the sub-frame count is chosen up to
// what the budget admits at that grid and frame, often near that limit. Objects may
// then also be small shapes around a point, moving along their row, so that such
// settings are reached with scenes that fit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "render/frame_image.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "tests/reference/reference_renderer.h"

namespace {

// In pixels cleared, drawn or accumulated by the reference: 128 image passes.
constexpr long long WORK_BUDGET = 128LL * IMAGE_PIXELS;
// Sub-frame steps both renderers walk, drawn or not (grid positions x the count):
// large counts are admitted when their sub-frames fall before time 1.
constexpr long long STEP_BUDGET = 1LL << 20;

RenderWorkspace* workspace = nullptr;
FrameImage* shipped_image = nullptr;
FrameImage* reference_image = nullptr;

struct Settings {
    bool antialias;
    bool motion_blur;
    int filter;
    int aa_samples;
    int mb_samples;
    int frame;
};

// The sub-frames at or after time 1, the ones both renderers draw (times as the
// renderers compute them). Counts of 0 or below have none.
long long drawn_subframes(const Settings& s) {
    const int m = s.motion_blur ? s.mb_samples : 1;
    const int hm = m / 2;
    const int lo = m % 2 != 0 ? -hm : 1 - hm;
    const float time_step = lo <= hm ? static_cast<float>(1.0 / (hm + 1)) : 0.0f;
    long long drawn = 0;
    for (long long step = lo; step <= hm; ++step)
        if (static_cast<float>(s.frame + static_cast<double>(step) * time_step) >= 1.0f) ++drawn;
    return drawn;
}

long long grid_side(const Settings& s) { return s.antialias ? filter_grid_size(s.aa_samples) : 1; }

// The most sub-frames the budget admits at a grid side and frame, for an empty
// scene: at frame 1 only the later half is drawn, before it none is.
int most_subframes(long long side, int frame) {
    const long long drawn = std::max(1LL, WORK_BUDGET / IMAGE_PIXELS / (side * side));
    if (frame <= 0) return static_cast<int>(STEP_BUDGET / (side * side));
    return static_cast<int>(frame == 1 ? 2 * drawn - 1 : drawn);
}

// A sample count whose grid side is `side` (1..11); now and then any count.
int samples_for_side(FuzzBytes& in, int side) {
    const uint8_t kind = in.byte();
    if (kind % 8 == 0) return in.any_int(-2, 200);
    if (side == 1) return in.in_range(-2, 1);
    if (side == MAX_GRID_SIZE && kind % 8 == 1) return in.in_range(122, 377);  // past 121: still 11
    return in.in_range((side - 1) * (side - 1) + 1, side * side);
}

// A sub-frame count: none, small, any up to the most the budget admits at this
// grid, near that most, or any count at all (admitted when few are drawn).
int subframes_for_grid(FuzzBytes& in, long long side, int frame) {
    const int most = most_subframes(side, frame);
    switch (in.byte() % 8) {
    case 0: return in.in_range(-3, 0);
    case 1:
    case 2: return in.in_range(1, 10);
    case 3:
    case 4: return 1 + static_cast<int>(in.u32() % static_cast<uint32_t>(most));
    case 5:
    case 6: {
        const int from = std::max(1, most * 3 / 4);
        return from + static_cast<int>(in.u32() % static_cast<uint32_t>(most - from + 1));
    }
    default: return in.any_int(-3, 4096);
    }
}

Settings read_settings(FuzzBytes& in) {
    const uint8_t switches = in.byte();
    Settings s;
    s.antialias = switches & 1;
    s.motion_blur = switches & 2;
    s.filter = (switches >> 2) & 1;
    if (switches < 8) {
        s.aa_samples = in.any_int(-2, 30);
        s.mb_samples = in.any_int(-3, 10);
        s.frame = in.any_int(-2, LAST_FRAME + 2);
    } else {
        s.frame = in.any_int(-2, LAST_FRAME + 2);
        s.aa_samples = samples_for_side(in, 1 + in.byte() % MAX_GRID_SIZE);
        s.mb_samples = subframes_for_grid(in, grid_side(s), s.frame);
    }
    return s;
}

// What one pass of the reference spends on an object: its rows (bounding box of all
// its keys, which holds every shape in between, widened by the sub-pixel offsets
// of at most a pixel) across the image, a row for its tables, and one span per
// vertex for the edges that lie flat on a row.
long long object_work(const SceneObject& record) {
    if (record.vertex_count == 0) return IMAGE_WIDTH;
    double top = INFINITY, bottom = -INFINITY, left = INFINITY, right = -INFINITY;
    for (int k = 0; k < record.keyframe_count; ++k) {
        for (int v = 0; v < record.vertex_count; ++v) {
            const Point2f& p = record.keyframes[k].points[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))  // anywhere: every row, full-width spans
                return IMAGE_PIXELS + static_cast<long long>(IMAGE_WIDTH) * (1 + record.vertex_count);
            top = std::min(top, static_cast<double>(p.y));
            bottom = std::max(bottom, static_cast<double>(p.y));
            left = std::min(left, static_cast<double>(p.x));
            right = std::max(right, static_cast<double>(p.x));
        }
    }
    const double first_row = std::max(0.0, std::floor(top) - 2);
    const double last_row = std::min(IMAGE_HEIGHT - 1.0, std::ceil(bottom) + 2);
    const double first_column = std::max(0.0, std::floor(left) - 2);
    const double last_column = std::min(IMAGE_WIDTH - 1.0, std::ceil(right) + 2);
    const long long rows = last_row < first_row ? 0 : static_cast<long long>(last_row - first_row) + 1;
    const long long columns = last_column < first_column ? 0 : static_cast<long long>(last_column - first_column) + 1;
    return (rows + 1) * IMAGE_WIDTH + record.vertex_count * columns;
}

// An object's keys: anywhere (free), or a small shape around a point that may move
// anywhere along its row and a little up and down (small), as large settings need.
void read_keys(FuzzBytes& in, SceneObject& record, bool small) {
    float x = 0, y = 0, size = 0;
    if (small) {
        x = in.coordinate(IMAGE_WIDTH);
        y = in.coordinate(IMAGE_HEIGHT);
        size = static_cast<float>(1 + in.byte() % 64) / 8.0f;
    }
    for (int k = 0; k < record.keyframe_count; ++k) {
        Keyframe& key = record.keyframes[k];
        key.frame = in.any_int(-2, LAST_FRAME + 2);
        const float key_x = small ? x + static_cast<float>(in.in_range(-2400, 2400)) / 4.0f : 0;
        const float key_y = small ? y + static_cast<float>(in.in_range(-8, 8)) / 4.0f : 0;
        for (int v = 0; v < record.vertex_count; ++v) {
            if (small) {
                key.points[v].x = key_x + size * static_cast<float>(in.in_range(-128, 127)) / 128.0f;
                key.points[v].y = key_y + size * static_cast<float>(in.in_range(-128, 127)) / 128.0f;
            } else {
                key.points[v].x = in.coordinate(IMAGE_WIDTH);
                key.points[v].y = in.coordinate(IMAGE_HEIGHT);
            }
        }
    }
}

// Builds the scene; objects whose work per pass would go past `allowed` are left out.
void build_scene(FuzzBytes& in, bool with_small_shapes, long long allowed) {
    clear_scene();
    const int objects = in.byte() % 16 == 0 ? in.in_range(0, MAX_OBJECTS) : in.in_range(0, 3);
    long long used = 0;
    for (int i = 0; i < objects; ++i) {
        SceneObject* record = new_scene_object();
        const bool small = with_small_shapes && in.byte() % 2 == 0;
        record->vertex_count = in.byte() % 8 == 0 ? in.in_range(0, MAX_VERTICES) : in.in_range(0, 8);
        record->keyframe_count = in.byte() % 8 == 0 ? in.in_range(1, MAX_KEYFRAMES) : in.in_range(1, 3);
        record->red = in.in_range(0, 255);
        record->green = in.in_range(0, 255);
        record->blue = in.in_range(0, 255);
        read_keys(in, *record, small);
        const long long work = object_work(*record);
        if (used + work > allowed) {
            free_scene_object(record);
            continue;
        }
        used += work;
        the_scene.objects[the_scene.object_count++] = record;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workspace = create_render_workspace().release();
    shipped_image = create_frame_image();
    reference_image = create_frame_image();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const bool extended = size > 0 && data[0] >= 8;
    const Settings s = read_settings(in);

    const long long side = grid_side(s);
    const long long steps = s.motion_blur ? std::max(0, s.mb_samples) : 1;
    if (side * side * steps > STEP_BUDGET) return 0;
    const long long passes = s.antialias || s.motion_blur ? side * side * drawn_subframes(s) : 1;
    const long long per_pass = passes == 0 ? WORK_BUDGET : WORK_BUDGET / passes;
    if (per_pass < IMAGE_PIXELS) return 0;

    build_scene(in, extended, per_pass - IMAGE_PIXELS);

    // Leftovers of the previous input must not matter.
    std::memset(shipped_image->pixels, 0xA5, sizeof(uint32_t) * IMAGE_PIXELS);
    std::memset(reference_image->pixels, 0x5A, sizeof(uint32_t) * IMAGE_PIXELS);

    render_frame(*workspace, *shipped_image, the_scene, s.frame,
                 RenderOptions{s.antialias, s.aa_samples, s.motion_blur, s.mb_samples, s.filter});
    reference::render_frame(*reference_image, the_scene, s.frame, s.antialias, s.aa_samples, s.motion_blur,
                            s.mb_samples, s.filter);

    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        if (shipped_image->pixels[p] == reference_image->pixels[p]) continue;
        int differing = 0;
        for (int q = p; q < IMAGE_PIXELS; ++q) differing += shipped_image->pixels[q] != reference_image->pixels[q];
        FUZZ_CHECK(false,
                   "row %d column %d: renderer %06x, reference %06x (%d pixels differ); frame %d, "
                   "antialias %d (%d), motion blur %d (%d), filter %d, %d objects",
                   p / IMAGE_WIDTH, p % IMAGE_WIDTH, shipped_image->pixels[p], reference_image->pixels[p],
                   differing, s.frame, s.antialias, s.aa_samples, s.motion_blur, s.mb_samples, s.filter,
                   the_scene.object_count);
    }
    return 0;
}
