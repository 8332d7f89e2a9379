// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a sampled frame: its grid of sub-pixel offsets and their weights, its
// sub-frame times, and how its grid rows chain one image row apart. renderer.cpp
// makes it (plan_frame); the part's schedule (part_schedule.h) reads it.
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
    // The grid row (from 0) of each of a sub-frame's claimed passes: every grid row
    // followed by the one exactly one image row below it, which reads its spans.
    int pass_row[MAX_GRID_SIZE];
    // Where the chain of grid rows one image row apart that pass_row[i] belongs to
    // ends (one past its last pass): the rows of a chain are claimed together.
    int chain_end[MAX_GRID_SIZE];
    // How many lanes a group of a grid row takes: up to MAX_GROUP_LANES where grid rows
    // lie one image row apart (the spans one row down are kept group by group); a
    // whole grid row otherwise, in a wide group past MAX_GROUP_LANES.
    int group_lanes;
};

// The time of sub-frame s: frame + s x time step, worked out in double.
inline float subframe_time(const FramePlan& plan, int frame, long long s) {
    return static_cast<float>(frame + static_cast<double>(s) * plan.time_step);
}
