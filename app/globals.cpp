// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide records of the GUI shell: the control panel's live variables and
// the frame image.
#include "app/render_settings.h"

RenderSettings render_settings;
FrameImage* frame_image = nullptr;
