// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_preview_job.h"

#include <memory>

#include "app/animation_jobs.h"
#include "app/presenter.h"
#include "app/range_render.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_state.h"
#include "jobs/live_preview.h"

int live_preview_on = 0;

namespace {

std::unique_ptr<LivePreview> preview;  // made when "Live" is first switched on

}  // namespace

void follow_with_live_preview() {
    if (!live_preview_on) return;
    if (!preview) preview = std::make_unique<LivePreview>();
    preview->request(std::make_shared<SceneSnapshot>(the_scene), editor_state.current_frame,
                     current_render_options());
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
}

// A picture that arrives after "Live" was switched off, or while a range renders,
// is dropped: the Render Window then belongs to the range's frames.
bool poll_live_preview() {
    if (!preview) return false;
    FramePicture picture;
    if (preview->take_picture(picture) && live_preview_on && !range_render_running()) {
        show_picture(picture);
        present_other_picture(picture.frame, "Live");
    }
    return preview->busy();
}
