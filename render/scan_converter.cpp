// The polygon scan converter's entry points: the spans of scan_spans.h written into
// colour planes.
#include "render/scan_converter.h"

#include "render/scan_spans.h"

bool edge_table_empty_from(const EdgeTable& table, int row) {
    for (int r = row < 0 ? 0 : row; r < IMAGE_HEIGHT; ++r)
        if (table.buckets[r]) return false;
    return true;
}

void scan_convert_polygon(ColorPlanes& planes, const SceneObject& record, const Point2f points[]) {
    ScanEdges edges;
    const float red = static_cast<float>(record.red);
    const float green = static_cast<float>(record.green);
    const float blue = static_cast<float>(record.blue);
    scan_polygon_spans(edges, points, record.vertex_count, [&](int row, int first, int last) {
        const int base = row * IMAGE_WIDTH;
        for (int c = first; c <= last; ++c) {
            planes.red[base + c] = red;
            planes.green[base + c] = green;
            planes.blue[base + c] = blue;
        }
    });
}
