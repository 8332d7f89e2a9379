// The work that goes on while the editor stays responsive: a range rendered in the
// background (progress on the panel, each finished frame in the Render Window,
// Render! turned into Cancel), playback of the frames of the last range from
// memory, the live preview of the current frame, and an export started from the
// panel. No GLUT here: the window shell installs the two timers it asks for, and
// calls back into this file from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jobs/background_render.h"
#include "render/renderer.h"

struct AnimationHooks {
    // Call poll_animation_jobs soon, and again while it returns true.
    void (*start_polling)() = nullptr;
    // Call playback_tick after `interval_ms`, and again while it returns true.
    void (*start_playback_timer)(int interval_ms) = nullptr;
};
extern AnimationHooks animation_hooks;

// Live variables of the panel's "Live" checkbox and "Playback FPS" field.
extern int live_preview_on;
extern int playback_fps;
constexpr int DEFAULT_PLAYBACK_FPS = 24;
constexpr int MAX_PLAYBACK_FPS = 60;

// ---- the background render ----
bool range_render_running();
// Starts frames first..last on a snapshot of the_scene; Render! becomes Cancel.
// False while a render runs (a second one is never queued).
bool start_range_render(long first, long last, const RenderOptions& options, const std::string& label);
void cancel_range_render();
// Waits until a running range has ended and takes its frames and outcome, as the
// polls would (for tests and for leaving the program).
void wait_for_range_render();

// Takes what the jobs finished since the last call: frames into the Render Window
// and the playback list, the progress onto the panel, the outcome onto the status
// line; runs a queued export. True while there is more to wait for.
bool poll_animation_jobs();

// ---- playback of the last range, from memory ----
// The pictures of the last Multiple Frames render (a cancelled one's too), in frame order.
const std::vector<std::shared_ptr<const FramePicture>>& playback_frames();
int playback_position();  // index into playback_frames of the picture shown
bool playback_playing();
void playback_toggle();      // space: plays or pauses
void playback_step(int by);  // the arrows: one picture back or on, pausing, wrapping round
bool playback_tick();        // the playback timer: the next picture; true while playing

// ---- the live preview ----
// Asks for the current frame at the panel's settings when "Live" is on; called on
// every redraw of the Edit Screen, which every edit and frame change causes.
void follow_with_live_preview();
void on_live_toggled(int id);

// ---- export ----
// Says on the status line that the export of `list_path` to `output_path` has
// begun, and runs it on the next poll (so the status line is painted first).
void queue_export(const std::string& list_path, const std::string& output_path);

// The panel's options as the renderer takes them (both sample counts as they
// stand, also while their fields are disabled).
RenderOptions current_render_options();
