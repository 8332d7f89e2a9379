// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playback.h"

#include <algorithm>
#include <utility>

#include "app/app_state.h"
#include "app/presenter.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"

namespace {

// Keeps a position in the list of rendered pictures and moves it by timer, by step or to the
// list's end. Its state lives in the_app.playback, which job() returns by reference. Stepping and
// ticking go through show_position, which draws the picture and then updates the panel's line; it
// indexes the list unchecked, so callers rule out an empty list first.
PlaybackJob& job() { return the_app.playback; }

void present() {
    const PlaybackJob& playback = job();
    present_playback(playback.pictures.empty() ? 0 : playback.pictures[playback.shown_position]->frame,
                     playback.shown_position, int(playback.pictures.size()));
}

void show_position() {
    show_picture(*job().pictures[job().shown_position]);
    present();
}

}  // namespace

const std::vector<std::shared_ptr<const FramePicture>>& playback_frames() { return job().pictures; }
int playback_position() { return job().shown_position; }
bool playback_playing() { return job().playing; }

void playback_toggle() {
    PlaybackJob& playback = job();
    if (playback.pictures.empty() || range_render_running()) return;
    playback.playing = !playback.playing;
    // The clamp keeps the divisor between 1 and MAX_PLAYBACK_FPS, so a field value of 0 cannot
    // divide by zero; 24 gives 1000 / 24 = 41.
    if (playback.playing && editor_hooks.start_playback_timer)
        editor_hooks.start_playback_timer(1000 / std::clamp(playback_fps, 1, MAX_PLAYBACK_FPS));
}

void playback_step(int by) {
    PlaybackJob& playback = job();
    if (playback.pictures.empty() || range_render_running()) return;
    playback.playing = false;
    const int count = int(playback.pictures.size());
    // C++'s remainder keeps the sign, hence the second step: with 5 pictures, position 0 and by
    // -1, -1 % 5 is -1, plus 5 is 4.
    playback.shown_position = ((playback.shown_position + by) % count + count) % count;
    show_position();
}

bool playback_tick() {
    PlaybackJob& playback = job();
    if (!playback.playing || playback.pictures.empty() || range_render_running()) {
        // Clearing the flag here means playback stays paused after a range render ends, until it
        // is toggled again.
        playback.playing = false;
        return false;
    }
    playback.shown_position = (playback.shown_position + 1) % int(playback.pictures.size());
    show_position();
    return true;
}

void playback_clear() {
    job().pictures.clear();
    job().shown_position = 0;
    job().playing = false;
    present();
}

void playback_add(std::shared_ptr<const FramePicture> picture) { job().pictures.push_back(std::move(picture)); }

void playback_show_last() {
    // Moves the position without drawing; poll_range_render has already shown the newest picture.
    job().shown_position = job().pictures.empty() ? 0 : int(job().pictures.size()) - 1;
    present();
}
