// The polygon scan converter's entry points. The rules themselves live in
// scan_spans.h; here the spans are written into the sample planes.
#include "render/renderer.h"
#include "render/scan_spans.h"

bool edge_table_empty_from(const EdgeTable& table, int row) {
    for (int r = row < 0 ? 0 : row; r < IMAGE_HEIGHT; ++r)
        if (table.buckets[r]) return false;
    return true;
}

void scan_convert_polygon(RenderWorkspace& workspace, const SceneObject& record,
                          const Point2f points[]) {
    ColorPlanes& planes = workspace.sample_planes;
    const float red = static_cast<float>(record.red);
    const float green = static_cast<float>(record.green);
    const float blue = static_cast<float>(record.blue);
    // Values are overwritten, not blended: a later object covers an earlier one.
    scan_polygon_spans(workspace, points, record.vertex_count, [&](int row, int first, int last) {
        const int base = row * IMAGE_WIDTH;
        for (int c = first; c <= last; ++c) {
            planes.red[base + c] = red;
            planes.green[base + c] = green;
            planes.blue[base + c] = blue;
        }
    });
}

void scan_convert_polygon(int object, const Point2f points[]) {
    scan_convert_polygon(default_workspace(), *the_scene.objects[object], points);
}
