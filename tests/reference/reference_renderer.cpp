// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/reference/reference_renderer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace reference {
namespace {

// Fills a scene's polygons row by row into packed 32-bit pixels, and writes an image as a PPM
// file. render_frame makes one pass per grid offset and sub-frame time: it clears the sample
// planes, then interpolates, shifts and fills the objects in scene order, so later ones cover
// earlier ones. Passes are added up as weighted integers and divided at the end; with both effects
// off, a single pass goes straight to the image. The planes, sums, weights and edge table are
// shared globals, so two renders must not overlap in time.
constexpr int W = IMAGE_WIDTH;
constexpr int H = IMAGE_HEIGHT;

struct Planes {
    float red[IMAGE_PIXELS], green[IMAGE_PIXELS], blue[IMAGE_PIXELS];
};
struct Accumulation {
    uint64_t red[IMAGE_PIXELS], green[IMAGE_PIXELS], blue[IMAGE_PIXELS];
};
// One non-horizontal polygon side. It is active from its top row up to but not including end_row;
// current_x is its crossing at the current row and grows by inv_slope per row. first_x replaces
// current_x on first_row alone, and a first_row of -1 matches no row.
struct Edge {
    int end_row, first_row;
    float first_x, current_x, inv_slope;
    Edge* next;
};

Planes* sample_planes = new Planes;
Accumulation* accumulation = new Accumulation;
Edge* edge_table[H];
int filter_weights[81][81];

// Nearest row, with halves going down the image: 2.4 gives 2, 2.5 gives 3.
int row_of(double y) {
    double k = std::floor(y);
    return (int)((k + 1 - y) > (y - k) ? k : k + 1);
}

// x values are bounded before any conversion to int; +-1e9 is far outside the image.
double bound(double x) { return !(x > -1e9) ? -1e9 : (x > 1e9 ? 1e9 : x); }

void set_pixel(int row, int c, const SceneObject& o) {
    sample_planes->red[row * W + c] = (float)o.red;
    sample_planes->green[row * W + c] = (float)o.green;
    sample_planes->blue[row * W + c] = (float)o.blue;
}

// Columns start..end, only the part inside the image.
void span(int row, int start, int end, const SceneObject& o) {
    // Only columns are clipped here; callers must pass a row within 0..H-1.
    int from = start < 0 ? 0 : start;
    int to = end > W - 1 ? W - 1 : end;
    for (int c = from; c <= to; ++c) set_pixel(row, c, o);
}

// Walks to the tail, so existing order is kept. `e` may be a whole chain or null, which lets a
// row's complete edge list be spliced in at once.
void append(Edge** head, Edge* e) {
    while (*head) head = &(*head)->next;
    *head = e;
}

bool empty_from(int row) {
    for (int r = row; r < H; ++r)
        if (edge_table[r]) return false;
    return true;
}

void scan_convert(const SceneObject& o, const Point2f* pts) {
    for (int r = 0; r < H; ++r) edge_table[r] = nullptr;
    int n = o.vertex_count;
    for (int j = 0; j < n; ++j) {
        Point2f P = pts[j];
        Point2f Q = pts[(j + 1) % n];
        if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(Q.x) || !std::isfinite(Q.y)) continue;
        if (P.y < 0 && Q.y < 0) continue;
        if (P.y >= H && Q.y >= H) continue;
        // A horizontal side has no slope, so it is drawn at once. The right end is exclusive: x
        // from 10 to 20 fills columns 10..19. This also fills a shape's bottom row, which the row
        // loop leaves out because edges are dropped at end_row.
        if (P.y == Q.y) {
            double left = P.x < Q.x ? P.x : Q.x;
            double right = P.x < Q.x ? Q.x : P.x;
            int start = (int)std::ceil(bound(left));
            double fr = std::floor(bound(right));
            int end = (int)(fr == bound(right) ? fr - 1 : fr);
            int row = row_of(P.y);
            if (row < H) span(row, start, end, o);
            continue;
        }
        Edge* e = new Edge;
        e->next = nullptr;
        e->inv_slope = (float)(((double)P.x - Q.x) / ((double)P.y - Q.y));
        double px = P.x, py = P.y, qx = Q.x, qy = Q.y;
        // Ends outside the image slide along the side to y = 0 or y = H, so the rows computed
        // below stay within 0..H.
        if (py < 0) { px = px - py * e->inv_slope; py = 0; }
        else if (py >= H) { px = px + (H - py) * e->inv_slope; py = H; }
        if (qy < 0) { qx = qx - qy * e->inv_slope; qy = 0; }
        else if (qy >= H) { qx = qx + (H - qy) * e->inv_slope; qy = H; }
        int rp = row_of(py), rq = row_of(qy);
        double xt, yt;
        int rt;
        if (rp > rq) { xt = qx; yt = qy; rt = rq; e->end_row = rp; }
        else { xt = px; yt = py; rt = rp; e->end_row = rq; }
        // A top just above H can round to row H, which has no slot in edge_table.
        if (rt >= H) { delete e; continue; }
        // Moves x from the vertex to the centre of its rounded row. If that row lies above the
        // vertex and the side is nearly flat, x overshoots: with yt = 10.4 and slope 20, row 10
        // gives xt - 8. The first row then uses the vertex's own x, while current_x keeps the
        // extrapolated value so that row 11 correctly gets xt + 12.
        e->current_x = (float)(xt + (rt - yt) * e->inv_slope);
        if ((xt - e->current_x > 4 && e->inv_slope > 0) || (e->current_x - xt > 4 && e->inv_slope < 0)) {
            e->first_row = rt;
            e->first_x = (float)xt;
        } else {
            e->first_row = -1;
            e->first_x = 0;
        }
        append(&edge_table[rt], e);
    }

    Edge* active = nullptr;
    for (int k = 0; k < H; ++k) {
        if (!active && empty_from(k)) break;
        // Advance before adding this row's new edges, whose current_x is already right for row k.
        for (Edge* e = active; e; e = e->next) e->current_x = (float)((double)e->current_x + e->inv_slope);
        append(&active, edge_table[k]);
        edge_table[k] = nullptr;
        Edge** link = &active;
        // Removal must follow the splice: a side whose two ends round to the same row enters and
        // leaves here. Since end_row is tested for equality, missing that row would keep it active
        // to the bottom.
        while (*link) {
            if ((*link)->end_row == k) {
                Edge* dead = *link;
                *link = dead->next;
                delete dead;
            } else {
                link = &(*link)->next;
            }
        }
        // Stable insertion sort by current_x; edges with equal x keep their order.
        Edge* sorted = nullptr;
        while (active) {
            Edge* e = active;
            active = active->next;
            Edge** place = &sorted;
            while (*place && (*place)->current_x <= e->current_x) place = &(*place)->next;
            e->next = *place;
            *place = e;
        }
        active = sorted;
        // Edges are taken in pairs, left and right. A last edge without a partner fills to the
        // right border.
        for (Edge* L = active; L; L = L->next ? L->next->next : nullptr) {
            Edge* R = L->next;
            float xL = L->first_row == k ? L->first_x : L->current_x;
            int start = (int)std::ceil(bound(xL));
            int end = W - 1;
            if (R) {
                float xR = R->first_row == k ? R->first_x : R->current_x;
                double b = bound(xR);
                int e = (int)std::floor(b);
                int clamped = start < 0 ? 0 : (start > W - 1 ? W - 1 : start);
                bool same = (L->inv_slope >= 0 && R->inv_slope >= 0) || (L->inv_slope < 0 && R->inv_slope < 0);
                // Near-parallel sides keep a one-pixel sliver that the exclusive right end would
                // drop: xL = 11.5 and xR = 12 give start 12 and would give end 11, an empty span.
                if (e == clamped && same && std::fabs((double)L->inv_slope - R->inv_slope) < 0.001)
                    end = clamped;
                else
                    end = std::floor(b) == b ? e - 1 : e;
            }
            span(k, start, end, o);
        }
    }
    // Edges ending at row H are never removed by the loop, so they are freed here.
    while (active) {
        Edge* e = active;
        active = active->next;
        delete e;
    }
}

void clear_samples() {
    std::memset(sample_planes, 0, sizeof(Planes));
}

// Interpolates into a local buffer, so the sub-pixel shift never touches the scene. No object may
// have more than MAX_VERTICES vertices.
void draw_all(const Scene& scene, float t, double dx, double dy) {
    Point2f buffer[MAX_VERTICES];
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& o = *scene.objects[i];
        interpolate_object(o, t, buffer);
        for (int j = 0; j < o.vertex_count; ++j) {
            buffer[j].x = (float)(buffer[j].x + dx);
            buffer[j].y = (float)(buffer[j].y + dy);
        }
        scan_convert(o, buffer);
    }
}

// Truncates to 0..255; NaN fails the first comparison and becomes 0.
uint32_t channel(float v) { return !(v > 0) ? 0 : (v > 255 ? 255 : (uint32_t)v); }

// Fills a table of side 2 * (n / 2) + 1 and returns the total weight of the positions render_frame
// visits. Filter 0 falls off linearly from the centre; other values weigh each position 1.
int build_weights(int n, int filter) {
    int h = n / 2, sum = 0;
    for (int r = -h; r <= h; ++r)
        for (int c = -h; c <= h; ++c) {
            int w = filter == 0 ? (h + 1 - std::abs(r)) * (h + 1 - std::abs(c)) : 1;
            filter_weights[r + h][c + h] = w;
            sum += w;
        }
    // An even n skips offset -h in both directions, so the first row and column are taken off and
    // their shared corner added back. For n = 4 and filter 0: 81 - 2 * 9 + 1 = 64.
    if (n % 2 == 0) {
        int col = 0;
        for (int i = 0; i <= n; ++i) col += filter_weights[i][0];
        sum = sum - 2 * col + filter_weights[0][0];
    }
    return sum;
}

}  // namespace

void render_frame(FrameImage& image, const Scene& scene, int frame, bool antialias, int aa_samples,
                  bool motion_blur, int mb_samples, int filter) {
    for (int p = 0; p < W * H; ++p) image.pixels[p] = 0;
    if (!antialias && !motion_blur) {
        clear_samples();
        draw_all(scene, (float)frame, 0, 0);
        for (int p = 0; p < W * H; ++p) {
            if (sample_planes->red[p] == 0 && sample_planes->green[p] == 0 && sample_planes->blue[p] == 0) continue;
            image.pixels[p] = (channel(sample_planes->blue[p]) << 16) | (channel(sample_planes->green[p]) << 8) |
                              channel(sample_planes->red[p]);
        }
        return;
    }
    int n = 1, total = 1;
    if (antialias) {
        n = 1;
        // Smallest n with n * n >= aa_samples, capped at 11: 10 samples give a 4 by 4 grid.
        if (aa_samples > 121) n = 11;
        else while (n * n < aa_samples) ++n;
        total = build_weights(n, filter);
    }
    int h = n / 2;
    // n = 1 makes h zero, hence the separate case. For n = 4 and filter 0 the offsets are -0.5, 0,
    // 0.5 and 1.
    float step = n == 1 ? 0.0f : (float)((filter == 0 ? 1.0 : 0.5) / h);
    int lo = n % 2 ? -h : 1 - h;
    int m = motion_blur ? mb_samples : 1;
    int hm = m / 2;
    int mlo = m % 2 ? -hm : 1 - hm;
    // Eight samples give s = -3..4 in steps of 0.2. A count of zero or less leaves the range
    // empty, and the test avoids dividing by zero when hm is -1.
    float time_step = mlo <= hm ? (float)(1.0 / (hm + 1)) : 0.0f;
    std::memset(accumulation, 0, sizeof(Accumulation));
    long long K = 0;
    for (int u = lo; u <= h; ++u)
        for (int v = lo; v <= h; ++v) {
            // The times are the same at each grid position, so K restarts and ends as one
            // position's count; the grid itself is already covered by `total`.
            K = 0;
            for (long long s = mlo; s <= hm; ++s) {
                float t = (float)(frame + (double)s * time_step);
                // Times before frame 1 are left out of both sum and divisor: eight samples at
                // frame 1 skip 0.4, 0.6 and 0.8, so K is 5.
                if (t < 1.0f) continue;
                ++K;
                uint64_t w = antialias ? filter_weights[v + h][u + h] : 1;
                clear_samples();
                draw_all(scene, t, (double)v * step, (double)u * step);
                for (int p = 0; p < W * H; ++p) {
                    accumulation->red[p] += w * channel(sample_planes->red[p]);
                    accumulation->green[p] += w * channel(sample_planes->green[p]);
                    accumulation->blue[p] += w * channel(sample_planes->blue[p]);
                }
            }
        }
    // With no pass counted the image stays black, and a zero divisor is avoided.
    if (K == 0) return;
    // A pixel with colour c in each counted pass sums to exactly c * D, so the division returns c;
    // other results round down.
    uint64_t D = (uint64_t)K * (uint64_t)total;
    for (int p = 0; p < W * H; ++p)
        image.pixels[p] = (uint32_t)((accumulation->blue[p] / D) << 16 | (accumulation->green[p] / D) << 8 |
                                     (accumulation->red[p] / D));
}

void write_ppm(const char* path, const FrameImage& image) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return;
    std::fprintf(file, "P6\n# Comment Line\n%d %d\n255\n", image.width, image.height);
    for (int i = 0; i < image.width * image.height; ++i) {
        // Red sits in the low byte, as render_frame packs it, so shifting upwards yields the
        // file's red, green, blue order.
        const uint32_t p = image.pixels[i];
        std::fputc(static_cast<int>(p & 0xFF), file);
        std::fputc(static_cast<int>((p >> 8) & 0xFF), file);
        std::fputc(static_cast<int>((p >> 16) & 0xFF), file);
    }
    std::fclose(file);
}

}  // namespace reference
