// SPDX-License-Identifier: GPL-3.0-or-later
// The polygon scan converter's records: the edge table and its edges. The rules
// that fill a polygon with them live in scan_spans.h, which every filler of the
// renderer shares.
#pragma once

#include "render/frame_image.h"
#include "scene/scene.h"

struct EdgeEntry {
    int end_row;        // leaves the active list here; takes part in rows top..end_row-1
    int first_row;      // the top row when the first-row rule applies, else -1
    float first_x;      // x of the top end point, used in first_row only
    float current_x;    // x at the row being filled
    float inv_slope;    // dx/dy of the unclipped end points
    EdgeEntry* next;
};

// One bucket per image row: the edges whose top row it is, in the order met. Every
// fill takes over all the buckets it filled, so the table is empty between fills.
struct EdgeTable {
    EdgeEntry* buckets[IMAGE_HEIGHT];
};

// The edge table and its records: a polygon has at most MAX_VERTICES edges, so the
// records come from a fixed pool and nothing is allocated while filling.
struct ScanEdges {
    EdgeTable table = {};
    EdgeEntry pool[MAX_VERTICES];
};

// True if `row` is 400 or more or no bucket from `row` to 399 holds an edge.
bool edge_table_empty_from(const EdgeTable& table, int row);
