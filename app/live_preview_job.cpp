// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_preview_job.h"

#include <cstring>
#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/presenter.h"
#include "app/range_render.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "jobs/live_preview.h"

namespace {

LivePreviewJob& job() { return the_app.live_preview; }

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
    if (!live_preview_on && shows_what_is_edited(job().last_asked)) return;
    std::unique_ptr<LivePreview>& preview = job().preview;
    if (!preview) preview = std::make_unique<LivePreview>();
    PictureSource& asked = job().last_asked;
    asked.scene = std::make_shared<SceneSnapshot>(the_scene);
    asked.frame = editor_state.current_frame;
    asked.options = current_render_options();
    preview->request(asked.scene, asked.frame, asked.options);
    start_polling();
}

// Ticking Live asks for the Render Window, also after the user closed it.
void on_live_toggled(int) {
    if (live_preview_on) want_render_window();
    follow_with_live_preview();
}

void reset_live_preview() {
    job() = LivePreviewJob{};  // the old preview waits for a render under way
}

// A picture that arrives after "Live" was switched off, or while a range renders,
// is not shown in the Render Window: it then belongs to the range's frames. The
// Edit Screen keeps every picture, for when it is asked to show them.
bool poll_live_preview() {
    LivePreview* preview = job().preview.get();
    if (preview == nullptr) return false;
    FramePicture picture;
    PictureSource source;
    if (preview->take_picture(picture, source.scene, source.options)) {
        source.frame = static_cast<int>(picture.frame);
        if (live_preview_on && !range_render_running()) {
            show_picture(picture);
            present_other_picture(picture.frame, "Live");
        }
        job().edit_screen_picture = std::move(picture);
        job().edit_screen_source = std::move(source);
        if (render_in_edit_screen()) request_redraw();
    }
    return preview->busy();
}

EditScreenBackdrop edit_screen_backdrop() {
    EditScreenBackdrop backdrop;
    const FramePicture& picture = job().edit_screen_picture;
    if (!render_in_edit_screen() || picture.pixels.empty()) return backdrop;
    backdrop.pixels = picture.pixels.data();
    backdrop.frame = picture.frame;
    backdrop.current = shows_what_is_edited(job().edit_screen_source);
    backdrop.brightness = (the_editor.settings.dim_render ? DIMMED_BRIGHTNESS : 1.0f) *
                          (backdrop.current ? 1.0f : STALE_BRIGHTNESS);
    return backdrop;
}
