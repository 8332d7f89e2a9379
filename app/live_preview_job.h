// SPDX-License-Identifier: GPL-3.0-or-later
// The live preview: the current frame at the panel's settings, rendered in the
// background, for two places. While "Live" is ticked it is shown in the Render
// Window; while "Show Render in Edit Screen" is ticked (the editor's settings,
// editor/editor_settings.h) the Edit Screen draws it under the outlines. It is
// asked for where the scene, the frame or a setting changes (the hook table's
// follow_changes), never from drawing a window.
#pragma once

#include <cstdint>

// Live variable of the panel's "Live" checkbox (in the app's record).
extern int& live_preview_on;

// Asks for the current frame when "Live" or "Show Render in Edit Screen" is on;
// the newest request wins. For the Edit Screen alone, a picture of exactly what is
// shown is not asked for again.
void follow_with_live_preview();
void on_live_toggled(int id);
// Takes a finished picture to where it is shown; true while a render is under way.
bool poll_live_preview();
// "Live" off, no preview made and no picture kept (a new editor's); waits for a
// render under way.
void reset_live_preview();

// What the Edit Screen draws under its outlines: nothing (null pixels) while "Show
// Render in Edit Screen" is off or before its first picture; otherwise the newest
// picture (IMAGE_PIXELS in the frame image's layout) and the brightness to draw it
// at. A picture that no longer shows the current frame of the scene at the
// panel's settings, after an edit, a frame step or a new setting, is drawn at
// STALE_BRIGHTNESS of its brightness until its successor arrives, so that it is
// never taken for the current one.
constexpr float DIMMED_BRIGHTNESS = 0.5f;  // "Dim Render"
constexpr float STALE_BRIGHTNESS = 0.5f;
struct EditScreenBackdrop {
    const std::uint32_t* pixels = nullptr;
    long frame = 0;        // the frame it shows
    bool current = false;  // it shows the current frame, scene and settings
    float brightness = 0;  // 1 for the picture as rendered
};
EditScreenBackdrop edit_screen_backdrop();
