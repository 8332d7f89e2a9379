/*
 * Fills in what the editor's calls leave out, the scene, the panel's filter and a lasting
 * workspace, then passes them to the renderer's overloads of the same names.
 */
#include "app/render_with_panel.h"

#include "app/render_settings.h"
#include "editor/editor_state.h"

FilterWeightTable filter_weights;

RenderWorkspace& default_workspace() {
    // Created at the first call and released from its owner, so it is never destroyed, not even at
    // exit.
    static RenderWorkspace* workspace = create_render_workspace().release();
    return *workspace;
}

int build_filter_weights(int n) { return build_filter_weights(filter_weights, n, render_settings.filter); }

void render_frame(FrameImage& image, int frame, bool antialias, int aa_samples, bool motion_blur,
                  int mb_samples) {
    RenderOptions options;
    options.antialias = antialias;
    options.aa_samples = aa_samples;
    options.motion_blur = motion_blur;
    options.mb_samples = mb_samples;
    options.filter = render_settings.filter;
    render_frame(default_workspace(), image, the_scene, frame, options);
}
