// SPDX-License-Identifier: GPL-3.0-or-later
// Playing the outlines: Space over the Edit Screen steps the current frame on at
// the panel's Playback FPS, round the frames from 1 to the scene's last key, until
// Space again (or a click on the Edit Screen) stops it. Nothing is rendered: the
// Edit Screen draws the outlines of each frame, and the Frame spinner follows.
#pragma once

void outline_playback_toggle();  // Space over the Edit Screen
void outline_playback_stop();    // a click on the Edit Screen; nothing when not playing
bool outline_playback_playing();
bool outline_playback_tick();    // the playback timer: the next frame; true while playing
