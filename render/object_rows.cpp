// SPDX-License-Identifier: GPL-3.0-or-later
// One grid row painted alone, and what its painting and adding need made ready: the
// rows of lane words, and the weighted colour of every pair of lanes. The painting
// itself is object_rows.h.
#include "render/object_rows.h"

#include <type_traits>

using object_rows::EveryRow;

template <typename Word>
void paint_grid_row(RenderWorkspace& ws, const Scene& scene, const GridRow& g) {
    EveryRow every_row;
    object_rows::paint_objects<Word>(ws, scene, g, every_row);
}
template void paint_grid_row<uint16_t>(RenderWorkspace&, const Scene&, const GridRow&);
template void paint_grid_row<uint32_t>(RenderWorkspace&, const Scene&, const GridRow&);
template void paint_grid_row<WideWord>(RenderWorkspace&, const Scene&, const GridRow&);

// Zeros over zeros: a fresh page read before it is first written costs a second
// fault (see prepare_sums in renderer.cpp).
template <typename Word>
void prepare_lane_rows(RenderWorkspace& ws) {
    if constexpr (std::is_same_v<Word, WideWord>) {
        prepare_lane_rows<uint32_t>(ws);
        if (ws.lane_rows_ready[2]) return;
        std::memset(ws.lane_ids_high, 0, sizeof ws.lane_ids_high);
        ws.lane_rows_ready[2] = true;
    } else {
        constexpr int VARIANT = sizeof(Word) == 2 ? 0 : 1;
        if (ws.lane_rows_ready[VARIANT]) return;
        std::memset(lane_row<Word>(ws, 0) - LANE_WORD_OFFSET, 0, sizeof(Word) * IMAGE_HEIGHT * LANE_ROW_WORDS);
        ws.lane_rows_ready[VARIANT] = true;
    }
}
template void prepare_lane_rows<uint16_t>(RenderWorkspace&);
template void prepare_lane_rows<uint32_t>(RenderWorkspace&);
template void prepare_lane_rows<WideWord>(RenderWorkspace&);

// Lanes past the grid weigh nothing.
template <typename Weight>
void fill_pair_colours(RenderWorkspace& ws, const Scene& scene, const Weight weight[], int lanes, int pairs) {
    uint64_t colour[MAX_LANES][MAX_OBJECTS + 1];  // lane k showing object number id
    for (int k = 0; k < 2 * pairs; ++k) {
        const int64_t w = k < lanes ? weight[k] : 0;
        colour[k][0] = 0;
        for (int i = 0; i < scene.object_count; ++i) {
            const SceneObject& record = *scene.objects[i];
            colour[k][i + 1] = packed(w * channel(record.red), w * channel(record.green), w * channel(record.blue));
        }
    }
    for (int j = 0; j < pairs; ++j)
        for (int high = 0; high <= scene.object_count; ++high)
            for (int low = 0; low <= scene.object_count; ++low)
                ws.pair_colour[j][high << LANE_BITS | low] = colour[2 * j][low] + colour[2 * j + 1][high];
}
template void fill_pair_colours<int>(RenderWorkspace&, const Scene&, const int[], int, int);
template void fill_pair_colours<int64_t>(RenderWorkspace&, const Scene&, const int64_t[], int, int);
