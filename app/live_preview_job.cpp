// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_preview_job.h"

#include <cstring>
#include <memory>
#include <utility>

#include "app/presenter.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "jobs/live_preview.h"

int live_preview_on = 0;

namespace {

std::unique_ptr<LivePreview> preview;  // made when it is first asked for

// What a picture is rendered from.
struct PictureSource {
    std::shared_ptr<const SceneSnapshot> scene;  // null: nothing
    int frame = 0;
    RenderOptions options;
};

PictureSource last_asked;  // the newest request

// The newest picture, kept for the Edit Screen.
FramePicture edit_screen_picture;
PictureSource edit_screen_source;

bool render_in_edit_screen() { return the_editor.settings.render_in_edit_screen != 0; }

// Sample counts and filters that the renderer ignores make no other picture.
bool same_options(const RenderOptions& a, const RenderOptions& b) {
    return a.antialias == b.antialias && (!a.antialias || (a.aa_samples == b.aa_samples && a.filter == b.filter)) &&
           a.motion_blur == b.motion_blur && (!a.motion_blur || a.mb_samples == b.mb_samples);
}

bool same_key(const Keyframe& a, const Keyframe& b, int vertex_count) {
    return a.frame == b.frame && same_easing(a.easing, b.easing) &&
           std::memcmp(a.points, b.points, sizeof(Point2f) * static_cast<std::size_t>(vertex_count)) == 0;
}

// Everything of the two scenes that a render reads. Coordinates compare bit for bit,
// so a scene always equals itself.
bool same_scene(const Scene& a, const Scene& b) {
    if (a.object_count != b.object_count) return false;
    for (int object = 0; object < a.object_count; ++object) {
        const SceneObject& x = *a.objects[object];
        const SceneObject& y = *b.objects[object];
        if (x.vertex_count != y.vertex_count || x.keyframe_count != y.keyframe_count || x.red != y.red ||
            x.green != y.green || x.blue != y.blue)
            return false;
        for (int key = 0; key < x.keyframe_count; ++key)
            if (!same_key(x.keyframes[key], y.keyframes[key], x.vertex_count)) return false;
    }
    return true;
}

// The picture made from `source` is the one the editor shows now.
bool shows_what_is_edited(const PictureSource& source) {
    return source.scene && source.frame == editor_state.current_frame &&
           same_options(source.options, current_render_options()) && same_scene(source.scene->scene(), the_scene);
}

}  // namespace

void follow_with_live_preview() {
    if (!live_preview_on && !render_in_edit_screen()) return;
    // The Render Window may want a picture again (Live ticked anew); the Edit Screen
    // has, or is about to have, the picture of what it shows.
    if (!live_preview_on && shows_what_is_edited(last_asked)) return;
    if (!preview) preview = std::make_unique<LivePreview>();
    last_asked.scene = std::make_shared<SceneSnapshot>(the_scene);
    last_asked.frame = editor_state.current_frame;
    last_asked.options = current_render_options();
    preview->request(last_asked.scene, last_asked.frame, last_asked.options);
    start_polling();
}

// Ticking Live asks for the Render Window, also after the user closed it.
void on_live_toggled(int) {
    if (live_preview_on) want_render_window();
    follow_with_live_preview();
}

void reset_live_preview() {
    preview.reset();  // waits for a render under way
    live_preview_on = 0;
    last_asked = PictureSource();
    edit_screen_picture = FramePicture();
    edit_screen_source = PictureSource();
}

// A picture that arrives after "Live" was switched off, or while a range renders,
// is not shown in the Render Window: it then belongs to the range's frames. The
// Edit Screen keeps every picture, for when it is asked to show them.
bool poll_live_preview() {
    if (!preview) return false;
    FramePicture picture;
    PictureSource source;
    if (preview->take_picture(picture, source.scene, source.options)) {
        source.frame = static_cast<int>(picture.frame);
        if (live_preview_on && !range_render_running()) {
            show_picture(picture);
            present_other_picture(picture.frame, "Live");
        }
        edit_screen_picture = std::move(picture);
        edit_screen_source = std::move(source);
        if (render_in_edit_screen()) request_redraw();
    }
    return preview->busy();
}

EditScreenBackdrop edit_screen_backdrop() {
    EditScreenBackdrop backdrop;
    if (!render_in_edit_screen() || edit_screen_picture.pixels.empty()) return backdrop;
    backdrop.pixels = edit_screen_picture.pixels.data();
    backdrop.frame = edit_screen_picture.frame;
    backdrop.current = shows_what_is_edited(edit_screen_source);
    backdrop.brightness = (the_editor.settings.dim_render ? DIMMED_BRIGHTNESS : 1.0f) *
                          (backdrop.current ? 1.0f : STALE_BRIGHTNESS);
    return backdrop;
}
