// The frame renderer: one plain pass, or many passes averaged for antialiasing
// (an n x n grid of sub-pixel offsets weighted by a Box or Bartlett filter) and
// motion blur (sub-frames at times around the frame, weighted equally).
#include "render/renderer.h"

#include <cstring>

#include "app/render_settings.h"

RenderWorkspace& default_workspace() {
    static RenderWorkspace* workspace = new RenderWorkspace();
    return *workspace;
}

int filter_grid_size(int samples) {
    if (samples > MAX_GRID_SIZE * MAX_GRID_SIZE) return MAX_GRID_SIZE;
    int n = 1;
    while (n * n < samples) ++n;
    return n;
}

// Box weighs every grid position 1; Bartlett is a tent, 1 in the corners and
// (h + 1)^2 in the centre. An even grid does not use index -h (row and column 0 of
// the table), so the total leaves those out.
int build_filter_weights(RenderWorkspace& workspace, int n, int filter) {
    const int h = n / 2;
    int sum = 0;
    for (int r = -h; r <= h; ++r) {
        for (int c = -h; c <= h; ++c) {
            const int ar = r < 0 ? -r : r, ac = c < 0 ? -c : c;
            const int weight = filter == 0 ? (h + 1 - ar) * (h + 1 - ac) : 1;
            workspace.filter_weights[r + h][c + h] = weight;
            sum += weight;
        }
    }
    if (n % 2 == 0) {
        int first_column = 0;
        for (int i = 0; i <= n; ++i) first_column += workspace.filter_weights[i][0];
        sum = sum - 2 * first_column + workspace.filter_weights[0][0];
    }
    return sum;
}

int build_filter_weights(int n) {
    return build_filter_weights(default_workspace(), n, render_settings.filter);
}

namespace {

// The centred index range of a count c: c members from lo to hi, one more on the
// positive side when c is even (4: -1..2). Empty for c <= 0.
struct IndexRange {
    int lo, hi;
};
IndexRange centred_range(int c) {
    const int hi = c / 2;
    return {c % 2 != 0 ? -hi : 1 - hi, hi};
}

void clear_sample_planes(ColorPlanes& planes) {
    std::memset(planes.red, 0, sizeof planes.red);
    std::memset(planes.green, 0, sizeof planes.green);
    std::memset(planes.blue, 0, sizeof planes.blue);
}

void draw_objects(RenderWorkspace& ws, float time, double shift_x, double shift_y) {
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& record = *the_scene.objects[i];
        interpolate_object(record, time, ws.positions);
        if (shift_x != 0.0 || shift_y != 0.0) {
            for (int j = 0; j < record.vertex_count && j < MAX_VERTICES; ++j) {
                ws.positions[j].x = static_cast<float>(ws.positions[j].x + shift_x);
                ws.positions[j].y = static_cast<float>(ws.positions[j].y + shift_y);
            }
        }
        scan_convert_polygon(ws, record, ws.positions);
    }
}

// Colour channels are whole numbers 0..255 stored as floats; truncation is exact.
// Values outside that range (never from the editor or a scene file) are held to it
// so that the conversion stays defined.
uint32_t channel(float value) {
    if (!(value > 0.0f)) return 0;
    if (value > 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

void render_plain(RenderWorkspace& ws, FrameImage& image, int frame) {
    clear_sample_planes(ws.sample_planes);
    draw_objects(ws, static_cast<float>(frame), 0.0, 0.0);
    const ColorPlanes& s = ws.sample_planes;
    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        if (s.red[p] == 0.0f && s.green[p] == 0.0f && s.blue[p] == 0.0f) continue;
        image.pixels[p] = pack_pixel(channel(s.red[p]), channel(s.green[p]), channel(s.blue[p]));
    }
}

void render_sampled(RenderWorkspace& ws, FrameImage& image, int frame, bool antialias,
                    int aa_samples, bool motion_blur, int mb_samples, int filter) {
    int n = 1;
    int total_weight = 1;
    if (antialias) {
        n = filter_grid_size(aa_samples);
        total_weight = build_filter_weights(ws, n, filter);
    }
    const int h = n / 2;
    const float step = n == 1 ? 0.0f : static_cast<float>((filter == 0 ? 1.0 : 0.5) / h);
    const IndexRange grid = centred_range(n);

    const int m = motion_blur ? mb_samples : 1;
    const IndexRange subframes = centred_range(m);
    const float time_step = subframes.lo <= subframes.hi
                                ? static_cast<float>(1.0 / (m / 2 + 1))
                                : 0.0f;

    AccumulationPlanes& acc = ws.accumulation_planes;
    std::memset(&acc, 0, sizeof acc);
    long long counted = 0;  // sub-frames rendered for one grid position

    for (int u = grid.lo; u <= grid.hi; ++u) {
        for (int v = grid.lo; v <= grid.hi; ++v) {
            const uint64_t weight = antialias ? static_cast<uint64_t>(ws.filter_weights[v + h][u + h]) : 1;
            counted = 0;
            for (long long s = subframes.lo; s <= subframes.hi; ++s) {
                const float time = static_cast<float>(frame + static_cast<double>(s) * time_step);
                if (time < 1.0f) continue;  // before the first frame: neither drawn nor counted
                ++counted;
                clear_sample_planes(ws.sample_planes);
                draw_objects(ws, time, static_cast<double>(v) * step, static_cast<double>(u) * step);
                const ColorPlanes& sp = ws.sample_planes;
                for (int p = 0; p < IMAGE_PIXELS; ++p) {
                    acc.red[p] += weight * channel(sp.red[p]);
                    acc.green[p] += weight * channel(sp.green[p]);
                    acc.blue[p] += weight * channel(sp.blue[p]);
                }
            }
        }
    }

    if (counted == 0) return;  // every sub-frame skipped: the image stays black
    const uint64_t divisor = static_cast<uint64_t>(counted) * static_cast<uint64_t>(total_weight);
    for (int p = 0; p < IMAGE_PIXELS; ++p) {
        image.pixels[p] = pack_pixel(static_cast<uint32_t>(acc.red[p] / divisor),
                                     static_cast<uint32_t>(acc.green[p] / divisor),
                                     static_cast<uint32_t>(acc.blue[p] / divisor));
    }
}

}  // namespace

void render_frame(RenderWorkspace& workspace, FrameImage& image, int frame, bool antialias,
                  int aa_samples, bool motion_blur, int mb_samples, int filter) {
    std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);
    if (!antialias && !motion_blur)
        render_plain(workspace, image, frame);
    else
        render_sampled(workspace, image, frame, antialias, aa_samples, motion_blur, mb_samples, filter);
}

void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples, bool motion_blur,
                  int mb_samples) {
    render_frame(default_workspace(), image, frame, antialias, aa_samples, motion_blur, mb_samples,
                 render_settings.filter);
}
