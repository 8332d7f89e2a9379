// The frame renderer: one plain pass, or many passes averaged for antialiasing (an
// n x n grid of sub-pixel offsets weighted by a Box or Bartlett filter) and motion
// blur (sub-frames at times around the frame, weighted equally).
//
// Index
//   [grid and filter]   filter_grid_size, build_filter_weights, the centred ranges
//   [one pass]          every object, topmost first, its visible runs summed per row
//   [frame]             plain and sampled paths, and the final division
//
// A pixel's value is the sum over passes of weight x the colour of the highest object
// covering it, divided by the total weight. The sums are integers, so passes can run
// in any order: each sub-frame's shapes are interpolated once for all grid positions.
#include "render/renderer.h"

#include <algorithm>
#include <cstring>

#include "app/render_settings.h"
#include "render/scan_spans.h"

RenderWorkspace::RenderWorkspace() {
    // The large arrays are left as they are until used; only what must start empty is cleared.
    std::memset(&edge_table, 0, sizeof edge_table);
    std::memset(filter_weights, 0, sizeof filter_weights);
    std::memset(run_count, 0, sizeof run_count);
    std::memset(row_scratch, 0, sizeof row_scratch);
    std::memset(sums, 0, sizeof sums);
    std::memset(sums_used, 0, sizeof sums_used);
}

RenderWorkspace& default_workspace() {
    static RenderWorkspace* workspace = new RenderWorkspace;
    return *workspace;
}

// ---- [grid and filter] -------------------------------------------------------------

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

// Colours are whole numbers 0..255; values outside that range (never from the editor
// or a scene file) are held to it so that every conversion stays defined.
int64_t channel(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// ---- [one pass] ------------------------------------------------------------------------

// Adds a row's queued runs into its sums: first as differences in a scratch row that
// stays in the cache, then into the row's sums in one sweep.
void add_runs_to_scratch(RenderWorkspace& ws, int row) {
    int64_t (*scratch)[3] = ws.row_scratch;
    for (int i = 0; i < ws.run_count[row]; ++i) {
        const VisibleRun& run = ws.runs[row][i];
        const int64_t* colour = ws.object_colour[run.object];
        for (int k = 0; k < 3; ++k) {
            const int64_t amount = run.weight * colour[k];
            scratch[run.first][k] += amount;
            scratch[run.last + 1][k] -= amount;
        }
    }
    ws.run_count[row] = 0;
}

void flush_runs(RenderWorkspace& ws, int row) {
    add_runs_to_scratch(ws, row);
    int64_t* sums = &ws.sums[row][0][0];
    int64_t* flat = &ws.row_scratch[0][0];
    for (int i = 0; i < (IMAGE_WIDTH + 1) * 3; ++i) {
        sums[i] += flat[i];
        flat[i] = 0;
    }
    ws.sums_used[row] = true;
}

void set_object_colours(RenderWorkspace& ws) {
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& record = *the_scene.objects[i];
        ws.object_colour[i][0] = channel(record.red);
        ws.object_colour[i][1] = channel(record.green);
        ws.object_colour[i][2] = channel(record.blue);
    }
}

inline void queue_run(RenderWorkspace& ws, int row, int first, int last, int weight, int object) {
    if (ws.run_count[row] == RUNS_PER_ROW) flush_runs(ws, row);
    ws.runs[row][ws.run_count[row]++] = {static_cast<uint16_t>(first), static_cast<uint16_t>(last),
                                         static_cast<uint16_t>(weight), static_cast<uint16_t>(object)};
}

// Hands `visible(first, last)` the parts of columns first..last of `row` that no
// higher object has claimed, left to right, and claims the whole span. The row's
// claimed intervals stay sorted, disjoint and not touching (touching ones merge).
template <typename Visible>
inline void claim_span(RenderWorkspace& ws, int row, int first, int last, Visible&& visible) {
    ColumnInterval* claimed = ws.claimed[row];
    const int count = ws.claimed_count[row];
    // The first interval that is not wholly left of the span (touching counts as not).
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) >> 1;
        if (claimed[mid].last < first - 1)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int i = lo;
    int j = i;
    int next_open = first;
    int merged_first = first, merged_last = last;
    while (j < count && claimed[j].first <= last + 1) {   // overlapping or touching
        if (claimed[j].first > next_open) visible(next_open, std::min<int>(claimed[j].first - 1, last));
        if (claimed[j].last + 1 > next_open) next_open = claimed[j].last + 1;
        if (claimed[j].first < merged_first) merged_first = claimed[j].first;
        if (claimed[j].last > merged_last) merged_last = claimed[j].last;
        ++j;
    }
    if (next_open <= last) visible(next_open, last);

    // Intervals i..j-1 become one.
    const ColumnInterval merged{static_cast<int16_t>(merged_first), static_cast<int16_t>(merged_last)};
    if (j == i) {
        for (int k = count; k > i; --k) claimed[k] = claimed[k - 1];
        claimed[i] = merged;
        ws.claimed_count[row] = static_cast<int16_t>(count + 1);
    } else {
        claimed[i] = merged;
        if (j > i + 1) {
            int to = i + 1;
            for (int k = j; k < count; ++k) claimed[to++] = claimed[k];
            ws.claimed_count[row] = static_cast<int16_t>(to);
        }
    }
}

void start_pass(RenderWorkspace& ws) {
    std::memset(ws.claimed_count, 0, sizeof ws.claimed_count);
}

// One pass: every object at its cached positions shifted by (dx, dy), with `weight`.
void render_pass(RenderWorkspace& ws, double dx, double dy, int weight) {
    start_pass(ws);
    for (int i = the_scene.object_count - 1; i >= 0; --i) {
        const SceneObject& record = *the_scene.objects[i];
        const int n = record.vertex_count < MAX_VERTICES ? record.vertex_count : MAX_VERTICES;
        const Point2f* points = ws.positions[i];
        if (dx != 0.0 || dy != 0.0) {
            for (int j = 0; j < n; ++j) {
                ws.shifted[j].x = static_cast<float>(points[j].x + dx);
                ws.shifted[j].y = static_cast<float>(points[j].y + dy);
            }
            points = ws.shifted;
        }
        scan_polygon_spans(ws, points, n, [&](int row, int first, int last) {
            claim_span(ws, row, first, last, [&](int from, int to) { queue_run(ws, row, from, to, weight, i); });
        });
    }
}

void interpolate_all(RenderWorkspace& ws, float time) {
    for (int i = 0; i < the_scene.object_count; ++i)
        interpolate_object(*the_scene.objects[i], time, ws.positions[i]);
}

// ---- [frame] ----------------------------------------------------------------------------

// pixel = (sum / divisor) per channel, row by row along the running sums; the sums
// are cleared on the way for the next frame.
void resolve(RenderWorkspace& ws, FrameImage& image, uint64_t divisor) {
    const double reciprocal = 1.0 / static_cast<double>(divisor);
    auto divide = [&](int64_t sum) -> uint32_t {
        const uint64_t s = static_cast<uint64_t>(sum);
        uint64_t q = static_cast<uint64_t>(static_cast<double>(s) * reciprocal);
        while (q * divisor > s) --q;
        while ((q + 1) * divisor <= s) ++q;
        return static_cast<uint32_t>(q > 255 ? 255 : q);
    };
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        add_runs_to_scratch(ws, row);
        int64_t (*differences)[3] = ws.row_scratch;
        if (ws.sums_used[row]) {  // earlier runs of this row, already added up
            int64_t* sums = &ws.sums[row][0][0];
            int64_t* flat = &ws.row_scratch[0][0];
            for (int i = 0; i < (IMAGE_WIDTH + 1) * 3; ++i) {
                flat[i] += sums[i];
                sums[i] = 0;
            }
            ws.sums_used[row] = false;
        }
        uint32_t* out = image.pixels + row * IMAGE_WIDTH;
        int64_t red = 0, green = 0, blue = 0;
        uint32_t pixel = 0;
        for (int c = 0; c < IMAGE_WIDTH; ++c) {
            if (differences[c][0] | differences[c][1] | differences[c][2]) {
                red += differences[c][0], green += differences[c][1], blue += differences[c][2];
                differences[c][0] = differences[c][1] = differences[c][2] = 0;
                pixel = pack_pixel(divide(red), divide(green), divide(blue));
            }
            out[c] = pixel;
        }
        differences[IMAGE_WIDTH][0] = differences[IMAGE_WIDTH][1] = differences[IMAGE_WIDTH][2] = 0;
    }
}

// Writes every pixel of the image and answers true, or answers false when every
// sub-frame came before the first frame and nothing was rendered.
bool render_sampled(RenderWorkspace& ws, FrameImage& image, int frame, bool antialias,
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
    const float time_step =
        subframes.lo <= subframes.hi ? static_cast<float>(1.0 / (m / 2 + 1)) : 0.0f;

    set_object_colours(ws);
    long long counted = 0;  // sub-frames at or after time 1
    for (long long s = subframes.lo; s <= subframes.hi; ++s) {
        const float time = static_cast<float>(frame + static_cast<double>(s) * time_step);
        if (time < 1.0f) continue;  // before the first frame: neither drawn nor counted
        ++counted;
        interpolate_all(ws, time);
        for (int u = grid.lo; u <= grid.hi; ++u) {
            for (int v = grid.lo; v <= grid.hi; ++v) {
                const int weight = antialias ? ws.filter_weights[v + h][u + h] : 1;
                render_pass(ws, static_cast<double>(v) * step, static_cast<double>(u) * step, weight);
            }
        }
    }
    if (counted == 0) return false;
    resolve(ws, image, static_cast<uint64_t>(counted) * static_cast<uint64_t>(total_weight));
    return true;
}

// The plain path: one pass at the frame's own time, any frame number; each pixel
// takes the colour of the highest object covering it.
void render_plain(RenderWorkspace& ws, FrameImage& image, int frame) {
    interpolate_all(ws, static_cast<float>(frame));
    for (int i = 0; i < the_scene.object_count; ++i) {  // in drawing order: later ones cover
        const SceneObject& record = *the_scene.objects[i];
        const uint32_t pixel = pack_pixel(static_cast<uint32_t>(channel(record.red)),
                                          static_cast<uint32_t>(channel(record.green)),
                                          static_cast<uint32_t>(channel(record.blue)));
        scan_polygon_spans(ws, ws.positions[i], record.vertex_count, [&](int row, int first, int last) {
            uint32_t* out = image.pixels + row * IMAGE_WIDTH;
            std::fill(out + first, out + last + 1, pixel);
        });
    }
}

}  // namespace

void render_frame(RenderWorkspace& workspace, FrameImage& image, int frame, bool antialias,
                  int aa_samples, bool motion_blur, int mb_samples, int filter) {
    if (!antialias && !motion_blur) {
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);
        render_plain(workspace, image, frame);
    } else if (!render_sampled(workspace, image, frame, antialias, aa_samples, motion_blur, mb_samples,
                               filter)) {
        std::memset(image.pixels, 0, sizeof(uint32_t) * IMAGE_PIXELS);  // nothing counted: black
    }
}

void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples, bool motion_blur,
                  int mb_samples) {
    render_frame(default_workspace(), image, frame, antialias, aa_samples, motion_blur, mb_samples,
                 render_settings.filter);
}
