// The renderer's entry points as the editor calls them: on the editor's scene
// (the_scene), with the panel's filter (render_settings.filter), and with one
// workspace of the editor's own, which keeps the sub-frames of one render for the
// next. Thin wrappers of render/renderer.h.
#pragma once

#include "render/renderer.h"

RenderWorkspace& default_workspace();

// The editor's filter table, filled by build_filter_weights(n).
extern FilterWeightTable filter_weights;

// Fills filter_weights for grid side n with the panel's filter; returns the total weight.
int build_filter_weights(int n);

// Renders frame `frame` of the_scene into `image`.
void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples, bool motion_blur,
                  int mb_samples);
