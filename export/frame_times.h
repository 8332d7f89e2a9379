// SPDX-License-Identifier: GPL-3.0-or-later
// When each frame of an exported animation starts, for the writers whose formats
// time their frames in ticks.
#pragma once

// The start of frame `index` on a timeline of `units_per_second` ticks, rounded to the
// nearest tick, so that durations in whole ticks never drift from the frame rate.
inline long export_frame_start(long index, int fps, int units_per_second) {
    return (index * units_per_second + fps / 2) / fps;
}
