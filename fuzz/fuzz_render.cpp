// The scan converter and the frame renderer on tiny random scenes.
//
// The input chooses up to ten objects (0..100 vertices, 1..10 keys at any frames,
// any colours) whose coordinates may be anything a float holds: NaN, infinities,
// denormals, huge values. It also chooses the frame, the antialiasing and motion
// blur switches and counts, and the filter. The shipped renderer must not touch
// memory outside its tables or reach undefined behaviour, and its image must equal
// the simple reference renderer's pixel for pixel, whatever the inputs.
//
// Bound: inputs asking for more than MAX_PASSES passes (grid positions x sub-frames
// rendered) are skipped, so that each input renders in tens of milliseconds under
// the sanitizers. That admits grids of side 1 to 4 (antialiasing counts up to 16,
// any count of 1 or less) and up to 16 motion-blur sub-frames; grids of side 5 to 11
// are left to the renderer's tests. Counts that give no pass at all (a motion-blur
// count of 0 or below) pass whatever the grid.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "render/frame_image.h"
#include "render/renderer.h"
#include "scene/scene.h"
#include "tests/reference/reference_renderer.h"

namespace {

constexpr long MAX_PASSES = 16;

RenderWorkspace* workspace = nullptr;
FrameImage* shipped_image = nullptr;
FrameImage* reference_image = nullptr;

void build_scene(FuzzBytes& in) {
    clear_scene();
    const int objects = in.byte() % 16 == 0 ? in.in_range(0, MAX_OBJECTS) : in.in_range(0, 3);
    for (int i = 0; i < objects; ++i) {
        SceneObject* record = new_scene_object();
        record->vertex_count = in.byte() % 8 == 0 ? in.in_range(0, MAX_VERTICES) : in.in_range(0, 8);
        record->keyframe_count = in.byte() % 8 == 0 ? in.in_range(1, MAX_KEYFRAMES) : in.in_range(1, 3);
        record->red = in.in_range(0, 255);
        record->green = in.in_range(0, 255);
        record->blue = in.in_range(0, 255);
        for (int k = 0; k < record->keyframe_count; ++k) {
            Keyframe& key = record->keyframes[k];
            key.frame = in.any_int(-2, LAST_FRAME + 2);
            for (int v = 0; v < record->vertex_count; ++v) {
                key.points[v].x = in.coordinate(IMAGE_WIDTH);
                key.points[v].y = in.coordinate(IMAGE_HEIGHT);
            }
        }
        the_scene.objects[i] = record;
        the_scene.object_count = i + 1;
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
    const uint8_t switches = in.byte();
    const bool antialias = switches & 1;
    const bool motion_blur = switches & 2;
    const int filter = (switches >> 2) & 1;
    const int aa_samples = in.any_int(-2, 30);
    const int mb_samples = in.any_int(-3, 10);
    const int frame = in.any_int(-2, LAST_FRAME + 2);

    const long grid = antialias ? filter_grid_size(aa_samples) : 1;
    const long subframes = motion_blur ? (mb_samples < 0 ? 0 : mb_samples) : 1;
    if (grid * grid * subframes > MAX_PASSES) return 0;

    build_scene(in);

    // Leftovers of the previous input must not matter.
    std::memset(shipped_image->pixels, 0xA5, sizeof(uint32_t) * IMAGE_PIXELS);
    std::memset(reference_image->pixels, 0x5A, sizeof(uint32_t) * IMAGE_PIXELS);

    render_frame(*workspace, *shipped_image, the_scene, frame, RenderOptions{antialias, aa_samples, motion_blur, mb_samples, filter});
    reference::render_frame(*reference_image, the_scene, frame, antialias, aa_samples, motion_blur, mb_samples, filter);

    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        if (shipped_image->pixels[p] == reference_image->pixels[p]) continue;
        int differing = 0;
        for (int q = p; q < IMAGE_PIXELS; ++q) differing += shipped_image->pixels[q] != reference_image->pixels[q];
        FUZZ_CHECK(false,
                   "row %d column %d: renderer %06x, reference %06x (%d pixels differ); frame %d, "
                   "antialias %d (%d), motion blur %d (%d), filter %d, %d objects",
                   p / IMAGE_WIDTH, p % IMAGE_WIDTH, shipped_image->pixels[p], reference_image->pixels[p],
                   differing, frame, antialias, aa_samples, motion_blur, mb_samples, filter,
                   the_scene.object_count);
    }
    return 0;
}
