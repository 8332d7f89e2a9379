// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/outline_playback.h"

#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "app/playback.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/current_scene.h"

namespace {

// Stopping only clears the `playing` flag kept here. No timer is cancelled; the next tick finds
// the flag off and returns false.
OutlinePlaybackJob& job() { return the_app.outline_playback; }

// The frames played: 1 to the last frame that holds a key of any object.
int last_key_frame() {
    // Starting at 1 means an empty scene, or one keyed only on frame 1, yields 1, which toggle and
    // tick both take as nothing to play.
    int last = 1;
    for (int i = 0; i < the_scene.object_count; ++i) {
        const SceneObject& record = *the_scene.objects[i];
        for (int k = 0; k < record.keyframe_count; ++k) last = std::max(last, record.keyframes[k].frame);
    }
    return std::min(last, LAST_FRAME);
}

}  // namespace

bool outline_playback_playing() { return job().playing; }

void outline_playback_toggle() {
    if (job().playing) return outline_playback_stop();
    if (last_key_frame() <= 1) {
        report("Nothing to play: no object has a key after frame 1");
        return;
    }
    job().playing = true;
    report("Playing frames 1 to " + std::to_string(last_key_frame()) + " (Space stops)");
    // The clamp comes before the division, so a rate of 0 counts as 1 and cannot divide by zero.
    // Integer division shortens the interval: 24 frames per second gives 41.
    if (editor_hooks.start_playback_timer)
        editor_hooks.start_playback_timer(1000 / std::clamp(playback_fps, 1, MAX_PLAYBACK_FPS));
}

void outline_playback_stop() {
    if (!job().playing) return;
    job().playing = false;
    report("Stopped at frame " + std::to_string(editor_state.current_frame));
}

bool outline_playback_tick() {
    if (!job().playing) return false;
    const int last = last_key_frame();  // the scene may change while it plays
    if (last <= 1) {
        outline_playback_stop();
        return false;
    }
    // `>=` also brings back a current frame beyond the last key: with the last key at 30, both 30
    // and 45 go to 1.
    const int next = editor_state.current_frame >= last ? 1 : editor_state.current_frame + 1;
    set_frame_spinner(next);
    refresh_delete_keyframe_button();
    return true;
}
