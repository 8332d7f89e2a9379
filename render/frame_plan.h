// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a sampled frame: its grid of sub-pixel offsets and their weights, and
// its sub-frame times. renderer.cpp makes it (plan_frame); the part's schedule
// (part_schedule.h) and the grid rows (grid_row_twins.h) read it.
#pragma once

#include "render/renderer.h"

// The centred index range of a count c: c members from lo to hi, one more on the
// positive side when c is even (4: -1..2). Empty for c <= 0.
struct IndexRange {
    int lo, hi;
};
inline IndexRange centred_range(int c) {
    const int hi = c / 2;
    return {c % 2 != 0 ? -hi : 1 - hi, hi};
}

// What a sampled frame is made of: the grid, its weights and offsets, the sub-frame
// times, and the total weight the sums are divided by.
struct FramePlan {
    bool antialias;
    int filter;
    int n;  // grid side
    int h;  // n / 2: grid offsets run over `grid`, weights are indexed from -h
    float step;
    IndexRange grid;
    int m;  // sub-frames
    IndexRange subframes;
    float time_step;
    int total_weight;     // of one sub-frame's grid
    long long counted;    // sub-frames at or after time 1: the others are neither drawn nor counted
};

// The time of sub-frame s: frame + s x time step, worked out in double.
inline float subframe_time(const FramePlan& plan, int frame, long long s) {
    return static_cast<float>(frame + static_cast<double>(s) * plan.time_step);
}

// The weight of the grid rows in `rows` (bit 0: the first): what one sub-frame of them
// adds to a pixel's total weight (the whole grid's is plan.total_weight).
inline int64_t rows_weight(const FramePlan& plan, const FilterWeightTable& weights, unsigned rows) {
    if (!plan.antialias) return rows & 1u;
    if (rows == (1u << plan.n) - 1) return plan.total_weight;
    int64_t weight = 0;
    for (int u = plan.grid.lo; u <= plan.grid.hi; ++u) {
        if (!(rows >> (u - plan.grid.lo) & 1u)) continue;
        for (int v = plan.grid.lo; v <= plan.grid.hi; ++v) weight += weights[v + plan.h][u + plan.h];
    }
    return weight;
}
