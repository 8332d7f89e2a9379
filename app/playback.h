// SPDX-License-Identifier: GPL-3.0-or-later
// Playback of the last range's frames from memory, in the Render Window: space
// plays in a loop at the panel's Playback FPS and pauses, the arrows step.
#pragma once

#include <memory>
#include <vector>

#include "jobs/background_render.h"

// Live variable of the panel's "Playback FPS" field (in the app's record).
extern int& playback_fps;
constexpr int DEFAULT_PLAYBACK_FPS = 24;
constexpr int MAX_PLAYBACK_FPS = 60;

// The pictures of the last Multiple Frames render (a cancelled one's too), in frame order.
const std::vector<std::shared_ptr<const FramePicture>>& playback_frames();
int playback_position();  // index into playback_frames of the picture shown
bool playback_playing();
void playback_toggle();      // space: plays or pauses
void playback_step(int by);  // the arrows: one picture back or on, pausing, wrapping round
bool playback_tick();        // the playback timer: the next picture; true while playing

// ---- fed by the range render ----
void playback_clear();  // a new range starts: no pictures, not playing
void playback_add(std::shared_ptr<const FramePicture> picture);
void playback_show_last();  // a range's newest picture is shown: the position is its last picture
