// SPDX-License-Identifier: GPL-3.0-or-later
// The kept sub-frame store. With motion blur, consecutive frames of a range share
// sub-frame times: the later sub-frames of frame f are the earlier ones of frame f+1.
// While frame f renders those, the store notes, pixel by pixel, what each added to
// the packed sums; frame f+1 then adds the noted amounts instead of rendering the
// sub-frame again, but only when the sub-frame is described by exactly the same
// time, grid, filter, objects, colours and shapes, and the same grid rows of it were
// rendered (a frame shared among workers renders some rows of each; a description
// compared field by field). The store belongs to one workspace and holds the last
// frame's sub-frames.
#include <cstring>

#include "render/render_workspace.h"

// The settings and scene a sub-frame at `time` is rendered from, as a record to keep.
void describe_subframe(const RenderWorkspace& ws, const Scene& scene, KeptSubframe& record, float time,
                       bool antialias, int n, int filter, unsigned grid_rows) {
    record.time = time;
    record.grid_rows = grid_rows;
    record.antialias = antialias;
    record.grid_size = n;
    record.filter = filter;
    record.object_count = scene.object_count;
    for (int i = 0; i < scene.object_count; ++i) {
        const SceneObject& object = *scene.objects[i];
        const int count = object.vertex_count < MAX_VERTICES ? object.vertex_count : MAX_VERTICES;
        record.vertex_count[i] = count;
        record.colour[i][0] = object.red;
        record.colour[i][1] = object.green;
        record.colour[i][2] = object.blue;
        std::memcpy(record.positions[i], ws.positions[i], sizeof(Point2f) * static_cast<size_t>(count < 0 ? 0 : count));
    }
}

// Whether `kept` was made from exactly what `now` describes (positions compared bit
// for bit).
static bool same_subframe(const KeptSubframe& kept, const KeptSubframe& now) {
    if (std::memcmp(&kept.time, &now.time, sizeof now.time) != 0 || kept.antialias != now.antialias ||
        kept.grid_size != now.grid_size || kept.filter != now.filter || kept.object_count != now.object_count ||
        kept.grid_rows != now.grid_rows)
        return false;
    for (int i = 0; i < now.object_count; ++i) {
        if (kept.vertex_count[i] != now.vertex_count[i] ||
            std::memcmp(kept.colour[i], now.colour[i], sizeof now.colour[i]) != 0 ||
            std::memcmp(kept.positions[i], now.positions[i],
                        sizeof(Point2f) * static_cast<size_t>(now.vertex_count[i] < 0 ? 0 : now.vertex_count[i])) != 0)
            return false;
    }
    return true;
}

const KeptSubframe* find_kept_subframe(const KeptSubframes& kept, const KeptSubframe& now) {
    for (int i = 0; i < kept.count; ++i)
        if (same_subframe(kept.records[i], now)) return &kept.records[i];
    return nullptr;
}

// Once the last frame's sub-frames have been looked up: the store is emptied for this
// frame's.
void forget_kept_subframes(KeptSubframes& kept) {
    kept.count = kept.entries = 0;
    kept.full = false;
}

// Before a sub-frame that is to be kept.
void start_keeping(RenderWorkspace& ws) {
    ws.keeping_first_entry = ws.kept.entries;
    ws.keeping_failed = ws.kept.count == MAX_KEPT_SUBFRAMES || ws.kept.full;
}

// While it renders, before the changes of a row's blocks are added (packed_sums.cpp):
// the sums each run of KEPT_RUN columns held before the sub-frame first changed it, so
// that finish_keeping can take them off again. A run is noted once a sub-frame.
void note_sums_before_change(RenderWorkspace& ws, int row, const int16_t changed[], int count, int block_columns) {
    KeptSubframes& kept = ws.kept;
    const uint64_t* sums = ws.packed_sums[ws.packed_level][row];
    uint64_t* touched = ws.subframe_touched[row];
    ws.subframe_row_touched[row] = true;
    for (int b = 0; b < count; ++b) {
        for (int c = changed[b]; c < changed[b] + block_columns; c += KEPT_RUN) {
            const uint64_t bit = uint64_t{1} << (c & 63);
            if (touched[c >> 6] & bit) continue;
            touched[c >> 6] |= bit;
            if (kept.entries + KEPT_RUN > KEPT_ENTRY_CAPACITY) {
                ws.keeping_failed = true;
            } else if (!ws.keeping_failed) {
                for (int t = 0; t < KEPT_RUN; ++t) {
                    kept.keys[kept.entries + t] = static_cast<uint32_t>(row) << 16 | static_cast<uint32_t>(c + t);
                    kept.values[kept.entries + t] = sums[c + t];
                }
                kept.entries += KEPT_RUN;
            }
        }
    }
}

// After it: each noted column's entry becomes what the sub-frame added there. Nothing
// is kept when the store ran out of room.
void finish_keeping(RenderWorkspace& ws) {
    KeptSubframes& kept = ws.kept;
    for (int row = 0; row < IMAGE_HEIGHT; ++row) {
        if (!ws.subframe_row_touched[row]) continue;
        ws.subframe_row_touched[row] = false;
        std::memset(ws.subframe_touched[row], 0, sizeof ws.subframe_touched[row]);
    }
    const int first = ws.keeping_first_entry;
    if (ws.keeping_failed) {
        kept.full = kept.full || kept.entries + KEPT_RUN > KEPT_ENTRY_CAPACITY;
        kept.entries = first;
        return;
    }
    int entries = first;
    for (int e = first; e < kept.entries; ++e) {  // written always, kept where it added anything
        const uint32_t key = kept.keys[e];
        const uint64_t added = ws.packed_sums[ws.packed_level][key >> 16][key & 0xFFFF] - kept.values[e];
        kept.keys[entries] = key;
        kept.values[entries] = added;
        entries += added != 0;
    }
    kept.entries = entries;
    KeptSubframe& record = kept.records[kept.count++];
    record = ws.subframe;
    record.first_entry = first;
    record.entry_count = entries - first;
}

void add_kept_subframe(RenderWorkspace& ws, const KeptSubframes& store, const KeptSubframe& kept) {
    auto& sums = ws.packed_sums[ws.packed_level];
    bool* used = ws.packed_used[ws.packed_level];
    for (int e = kept.first_entry; e < kept.first_entry + kept.entry_count; ++e) {
        const uint32_t row = store.keys[e] >> 16;
        sums[row][store.keys[e] & 0xFFFF] += store.values[e];
        used[row] = true;
    }
    ++ws.subframes_reused;
}
