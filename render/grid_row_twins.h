// SPDX-License-Identifier: GPL-3.0-or-later
// The grid rows of a sub-frame, rendered (grid_row_twins.cpp): the one place that
// knows grid-row twins, a grid row and the one exactly one image row below it.
#pragma once

#include "render/frame_plan.h"
#include "render/render_workspace.h"

// Whether grid row u + h (h = n/2) lies exactly one image row below grid row u: the
// two are twins.
bool one_row_above(const FramePlan& plan, int u);

// Paints and adds up the grid rows of `rows` (bit 0: the plan's first grid row) of
// the sub-frame whose shapes are in ws.positions; `keeping`: the sub-frame is to be
// kept (its additions noted).
void render_grid_rows(RenderWorkspace& ws, const Scene& scene, const FramePlan& plan, unsigned rows, bool keeping);
