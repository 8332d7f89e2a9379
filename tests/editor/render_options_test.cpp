// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's render settings as the renderer takes them.
#include <gtest/gtest.h>

#include "app/render_settings.h"
#include "render/renderer.h"

namespace {

// Box and Bartlett weigh a 4 x 4 grid to 16 and 64 in all.
TEST(RenderOptions, TheFilterComesFromThePanelsSetting) {
    FilterWeightTable weights;
    render_settings.filter = 1;
    EXPECT_EQ(build_filter_weights(weights, 4, current_render_options().filter), 16);
    render_settings.filter = 0;
    EXPECT_EQ(build_filter_weights(weights, 4, current_render_options().filter), 64);
    render_settings = RenderSettings{};
}

}  // namespace
