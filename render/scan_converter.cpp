// The polygon scan converter: an edge-table / active-edge-list filler with the
// even-odd rule, on whole rows 0..399 and columns 0..599.
//
// Index
//   [row rounding]      row_of: the nearest row, halves going down
//   [bounded columns]   ceil/floor of x values that may be huge or not finite
//   [spans]             paint_span: the only code that writes the sample planes
//   [edge pass]         build_edge_table: clip, round and bucket every edge
//   [row loop]          fill_rows: step, merge, retire, sort and pair the active edges
//   [entry points]
#include <cmath>

#include "render/renderer.h"

namespace {

// ---- [row rounding] -----------------------------------------------------------
// The row of a y value is the nearest whole row; exactly halfway goes to the larger
// row: row(10.5) = 11, row(10.49) = 10, row(-0.5) = 0. Callers pass y in [0, 400].
int row_of(double y) {
    const double k = std::floor(y);
    return static_cast<int>((k + 1 - y) > (y - k) ? k : k + 1);
}

// ---- [bounded columns] --------------------------------------------------------
// Column arithmetic happens on ints; x values far outside the image (or NaN, from
// edges whose slope overflowed) are bounded first so that no conversion is out of
// range. Any bound well outside 0..599 gives the same spans.
constexpr double COLUMN_BOUND = 1.0e9;

double bounded(double x) {
    if (!(x > -COLUMN_BOUND)) return -COLUMN_BOUND;  // NaN lands here too
    if (x > COLUMN_BOUND) return COLUMN_BOUND;
    return x;
}

int ceil_column(double x) { return static_cast<int>(std::ceil(bounded(x))); }
int floor_column(double x) { return static_cast<int>(std::floor(bounded(x))); }

// The last column before x: spans are half-open, so an x on a whole column ends
// the span one column earlier.
int end_column_before(double x) {
    const double b = bounded(x);
    const double f = std::floor(b);
    return static_cast<int>(f == b ? f - 1 : f);
}

// ---- [spans] -------------------------------------------------------------------
// Columns start..end of `row`, as far as they lie inside the image. A span wholly
// outside the image paints nothing.
void paint_span(ColorPlanes& planes, int row, int start, int end, float red, float green,
                float blue) {
    if (start < 0) start = 0;
    if (end > IMAGE_WIDTH - 1) end = IMAGE_WIDTH - 1;
    if (start > end) return;
    const int base = row * IMAGE_WIDTH;
    for (int c = start; c <= end; ++c) {
        planes.red[base + c] = red;
        planes.green[base + c] = green;
        planes.blue[base + c] = blue;
    }
}

struct Fill {
    ColorPlanes& planes;
    float red, green, blue;
};

void paint_horizontal_edge(const Fill& fill, double x1, double x2, double y) {
    const int row = row_of(y);
    if (row >= IMAGE_HEIGHT) return;  // y in [399.5, 400) rounds past the last row
    const double left = x1 < x2 ? x1 : x2;
    const double right = x1 < x2 ? x2 : x1;
    paint_span(fill.planes, row, ceil_column(left), end_column_before(right), fill.red, fill.green,
               fill.blue);
}

void append(EdgeEntry*& head, EdgeEntry* entry) {
    EdgeEntry** tail = &head;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
}

// ---- [edge pass] ----------------------------------------------------------------
// Each non-horizontal edge becomes a record in the bucket of its top row. Ends
// above the image are moved along the edge to y = 0, ends at or below its bottom to
// y = 400, so an edge reaching past the bottom stays active through row 399.
// Horizontal edges are painted here at once and get no record.
void build_edge_table(RenderWorkspace& ws, const Fill& fill, const SceneObject& record,
                      const Point2f points[]) {
    EdgeTable& table = ws.edge_table;
    for (EdgeEntry*& bucket : table.buckets) bucket = nullptr;
    int used = 0;
    const int n = record.vertex_count < MAX_VERTICES ? record.vertex_count : MAX_VERTICES;

    // Edge j runs from vertex j to vertex j + 1; the last one closes the polygon.
    for (int j = 0; j < n; ++j) {
        const Point2f& p = points[j];
        const Point2f& q = points[j + 1 < n ? j + 1 : 0];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
            continue;
        if ((p.y < 0 && q.y < 0) || (p.y >= IMAGE_HEIGHT && q.y >= IMAGE_HEIGHT)) continue;
        if (p.y == q.y) {
            paint_horizontal_edge(fill, p.x, q.x, p.y);
            continue;
        }

        const float inv_slope = static_cast<float>((static_cast<double>(p.x) - q.x) /
                                                   (static_cast<double>(p.y) - q.y));
        double px = p.x, py = p.y, qx = q.x, qy = q.y;
        auto clip = [inv_slope](double& x, double& y) {
            if (y < 0) {
                x = x - y * inv_slope;
                y = 0;
            } else if (y >= IMAGE_HEIGHT) {
                x = x + (IMAGE_HEIGHT - y) * inv_slope;
                y = IMAGE_HEIGHT;
            }
        };
        clip(px, py);
        clip(qx, qy);

        const int row_p = row_of(py);
        const int row_q = row_of(qy);
        const bool q_on_top = row_p > row_q;
        const double x_top = q_on_top ? qx : px;
        const double y_top = q_on_top ? qy : py;
        const int top_row = q_on_top ? row_q : row_p;
        if (top_row >= IMAGE_HEIGHT) continue;  // lies wholly in the half row below the image

        EdgeEntry* entry = &ws.edge_pool[used++];
        entry->next = nullptr;
        entry->inv_slope = inv_slope;
        entry->end_row = q_on_top ? row_p : row_q;
        entry->current_x = static_cast<float>(x_top + (top_row - y_top) * inv_slope);

        // First-row rule: when the top row lies above the top end point and the edge is
        // so flat that extrapolating up to it shifts x by more than 4 pixels, that row
        // uses the end point's own x instead.
        const double shift = x_top - entry->current_x;
        if ((shift > 4 && inv_slope > 0) || (-shift > 4 && inv_slope < 0)) {
            entry->first_row = top_row;
            entry->first_x = static_cast<float>(x_top);
        } else {
            entry->first_row = -1;
            entry->first_x = 0.0f;
        }
        append(table.buckets[top_row], entry);
    }
}

// ---- [row loop] ------------------------------------------------------------------
// One span per pair of active edges (even-odd): columns c with xL <= c < xR. Two
// nearly parallel edges meeting on a whole column still fill that column.
void fill_pair(const Fill& fill, int row, const EdgeEntry& left, const EdgeEntry* right) {
    const float x_left = left.first_row == row ? left.first_x : left.current_x;
    const int start = ceil_column(x_left);
    int end = IMAGE_WIDTH - 1;  // an unpaired last edge runs to the right edge
    if (right) {
        const float x_right = right->first_row == row ? right->first_x : right->current_x;
        const int e = floor_column(x_right);
        const int start_in_image = start < 0 ? 0 : (start > IMAGE_WIDTH - 1 ? IMAGE_WIDTH - 1 : start);
        const bool same_side = (left.inv_slope >= 0) == (right->inv_slope >= 0);
        const double slope_gap =
            std::fabs(static_cast<double>(left.inv_slope) - right->inv_slope);
        if (e == start_in_image && same_side && slope_gap < 0.001)
            end = start_in_image;
        else
            end = end_column_before(x_right);
    }
    paint_span(fill.planes, row, start, end, fill.red, fill.green, fill.blue);
}

// Stable insertion sort by current_x: equal x keep their list order.
EdgeEntry* sort_active(EdgeEntry* list) {
    EdgeEntry* sorted = nullptr;
    while (list) {
        EdgeEntry* entry = list;
        list = list->next;
        EdgeEntry** place = &sorted;
        while (*place && (*place)->current_x <= entry->current_x) place = &(*place)->next;
        entry->next = *place;
        *place = entry;
    }
    return sorted;
}

void fill_rows(RenderWorkspace& ws, const Fill& fill) {
    EdgeEntry* active = nullptr;
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (!active && edge_table_empty_from(ws.edge_table, row)) break;
        for (EdgeEntry* e = active; e; e = e->next)
            e->current_x = static_cast<float>(static_cast<double>(e->current_x) + e->inv_slope);
        append(active, ws.edge_table.buckets[row]);
        ws.edge_table.buckets[row] = nullptr;  // taken over by the active list
        for (EdgeEntry** e = &active; *e;) {
            if ((*e)->end_row == row)
                *e = (*e)->next;
            else
                e = &(*e)->next;
        }
        active = sort_active(active);
        for (const EdgeEntry* e = active; e; e = e->next ? e->next->next : nullptr)
            fill_pair(fill, row, *e, e->next);
    }
    // Edges ending in row 400 are still active here; their records are pool slots.
}

}  // namespace

// ---- [entry points] ----------------------------------------------------------------

bool edge_table_empty_from(const EdgeTable& table, int row) {
    for (int r = row < 0 ? 0 : row; r < IMAGE_HEIGHT; ++r)
        if (table.buckets[r]) return false;
    return true;
}

void scan_convert_polygon(RenderWorkspace& workspace, const SceneObject& record,
                          const Point2f points[]) {
    const Fill fill{workspace.sample_planes, static_cast<float>(record.red),
                    static_cast<float>(record.green), static_cast<float>(record.blue)};
    build_edge_table(workspace, fill, record, points);
    fill_rows(workspace, fill);
}

void scan_convert_polygon(int object, const Point2f points[]) {
    scan_convert_polygon(default_workspace(), *the_scene.objects[object], points);
}
