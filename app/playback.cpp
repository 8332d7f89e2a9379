// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playback.h"

#include <algorithm>
#include <utility>

#include "app/presenter.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/editor_hooks.h"

int playback_fps = 0;

namespace {

std::vector<std::shared_ptr<const FramePicture>> played;
int shown_position = 0;
bool playing = false;

void present() {
    present_playback(played.empty() ? 0 : played[shown_position]->frame, shown_position, int(played.size()));
}

void show_position() {
    show_picture(*played[shown_position]);
    present();
}

}  // namespace

const std::vector<std::shared_ptr<const FramePicture>>& playback_frames() { return played; }
int playback_position() { return shown_position; }
bool playback_playing() { return playing; }

void playback_toggle() {
    if (played.empty() || range_render_running()) return;
    playing = !playing;
    if (playing && editor_hooks.start_playback_timer)
        editor_hooks.start_playback_timer(1000 / std::clamp(playback_fps, 1, MAX_PLAYBACK_FPS));
}

void playback_step(int by) {
    if (played.empty() || range_render_running()) return;
    playing = false;
    const int count = int(played.size());
    shown_position = ((shown_position + by) % count + count) % count;
    show_position();
}

bool playback_tick() {
    if (!playing || played.empty() || range_render_running()) {
        playing = false;
        return false;
    }
    shown_position = (shown_position + 1) % int(played.size());
    show_position();
    return true;
}

void playback_clear() {
    played.clear();
    shown_position = 0;
    playing = false;
    present();
}

void reset_playback() {
    played.clear();
    shown_position = 0;
    playing = false;
    playback_fps = 0;
}

void playback_add(std::shared_ptr<const FramePicture> picture) { played.push_back(std::move(picture)); }

void playback_show_last() {
    shown_position = played.empty() ? 0 : int(played.size()) - 1;
    present();
}
