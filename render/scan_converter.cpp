// SPDX-License-Identifier: GPL-3.0-or-later
// The edge table, which every fill leaves empty.
#include "render/scan_converter.h"

bool edge_table_empty_from(const EdgeTable& table, int row) {
    for (int r = row < 0 ? 0 : row; r < IMAGE_HEIGHT; ++r)
        if (table.buckets[r]) return false;
    return true;
}
