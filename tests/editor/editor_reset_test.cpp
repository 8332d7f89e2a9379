// SPDX-License-Identifier: GPL-3.0-or-later
// reset_editor: whatever a session did, the editor is back as a new process starts it.
#include "app/editor_reset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/app_state.h"
#include "app/export_job.h"
#include "app/live_preview_job.h"
#include "app/outline_playback.h"
#include "app/panel_controls.h"
#include "editor/current_scene.h"
#include "editor/edit_input.h"
#include "editor/edit_view.h"
#include "editor/editor_session.h"
#include "editor/editor_state.h"
#include "editor/timeline.h"
#include "editor_fixture.h"

namespace {

namespace fs = std::filesystem;

class EditorReset : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        state = fs::temp_directory_path() / ("tweenly-reset-" + std::to_string(getpid()));
        fs::remove_all(state);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    void TearDown() override {
        EditorTest::TearDown();
        fs::remove_all(state);
    }
    // Three shift-clicks from (x, 100), and a plain click on empty ground ends the drawing.
    static void draw_triangle(int x) {
        for (auto [dx, y] : {std::pair{0, 100}, {40, 100}, {20, 140}}) {
            edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, x + dx, y);
            edit_mouse(LEFT_BUTTON, BUTTON_UP, MODIFIER_SHIFT, x + dx, y);
        }
        edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 550, 380);
        edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 550, 380);
    }
    fs::path state;
};

TEST_F(EditorReset, ASessionThatChangedEveryRecordEndsAsANewProcessStarts) {
    // A drawing given up: the colour cycle moves on all the same.
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_SHIFT, 50, 50);
    edit_key(ESCAPE);
    draw_triangle(100);  // object 0
    draw_triangle(300);  // object 1
    // Object 0 picked with the right button (anchoring a drag), then its vertex 1.
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 100, 100);
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, 0, 140, 100);
    edit_motion(141, 100);
    edit_mouse(LEFT_BUTTON, BUTTON_UP, 0, 141, 100);
    edit_key(CONTROL_Z);  // the drag of vertex 1 waits to be redone
    // A drawing under way, a colour chosen for the next object drawn, and the redo
    // brings back the drag with vertex 1 of object 0 selected; it ends the drag the
    // button still makes, so the rest of it moves nothing.
    edit_mouse(LEFT_BUTTON, BUTTON_DOWN, MODIFIER_CTRL, 400, 300);
    set_selected_or_next_color(1, 2, 3);
    edit_key(CONTROL_Z, MODIFIER_SHIFT);
    edit_motion(402, 300);  // too near the last point to draw, and the drag is over
    edit_key(CONTROL_C);    // object 0 on the clipboard
    undo_change();
    pick_object_key(1);
    panel_controls.frame_spinner->set_int_val(7);
    edit_key('o');
    edit_viewport = fit_edit_viewport(1200, 500);
    ASSERT_TRUE(write_recovery_now());

    // Every record is away from its start.
    ASSERT_EQ(the_scene.object_count, 2);
    ASSERT_NE(editor_state.pending_object, nullptr);
    ASSERT_EQ(editor_state.drag_drawing, 1);
    ASSERT_EQ(editor_state.last_drawn_x, 400);
    ASSERT_EQ(editor_state.drag_anchor_x, 100);
    ASSERT_TRUE(editor_state.motion_ignored);
    ASSERT_EQ(editor_state.selected_object, 0);
    ASSERT_EQ(editor_state.selected_vertex, 1);
    ASSERT_EQ(picked_key_frame(), 1);
    ASSERT_TRUE(editor_state.next_color_chosen);
    ASSERT_EQ(the_editor.clipboard.objects.size(), 1u);
    ASSERT_EQ(editor_state.current_frame, 7);
    ASSERT_EQ(onion_skin, 1);
    ASSERT_EQ(edit_viewport.left, 225);
    ASSERT_EQ(undo_steps(), 2u);
    ASSERT_EQ(redo_steps(), 1u);
    ASSERT_EQ(status_message(), "Undid: Moved vertex 1 of object 0 at frame 1");
    ASSERT_TRUE(has_unsaved_changes());
    ASSERT_FALSE(recovery_copies().own_copy_name().empty());

    reset_editor();

    EXPECT_EQ(the_scene.object_count, 0);
    for (const SceneObject* record : the_scene.objects) EXPECT_EQ(record, nullptr);
    const EditorState& editor = editor_state;
    EXPECT_EQ(editor.selected_object, -1);
    EXPECT_EQ(editor.selected_vertex, -1);
    EXPECT_EQ(editor.current_frame, 0);  // 1 once a panel is built
    EXPECT_EQ(editor.pending_object, nullptr);
    EXPECT_EQ(editor.drag_drawing, 0);
    EXPECT_EQ(editor.last_drawn_x, 0);
    EXPECT_EQ(editor.last_drawn_y, 0);
    EXPECT_EQ(editor.drag_anchor_x, 0);
    EXPECT_EQ(editor.drag_anchor_y, 0);
    EXPECT_FALSE(editor.drag_recorded);
    EXPECT_FALSE(editor.motion_ignored);
    EXPECT_EQ(editor.selected_key_object, -1);
    EXPECT_EQ(editor.selected_key_frame, 0);
    EXPECT_FALSE(editor.next_color_chosen);
    EXPECT_EQ(the_editor.clipboard.holds, Clipboard::Holds::nothing);
    EXPECT_TRUE(the_editor.clipboard.objects.empty());
    EXPECT_EQ(editor.next_red + editor.next_green + editor.next_blue, 0);
    EXPECT_EQ(onion_skin, 0);
    EXPECT_EQ(edit_viewport.scale, 1.0);
    EXPECT_EQ(edit_viewport.left, 0);
    EXPECT_EQ(edit_viewport.top, 0);
    EXPECT_EQ(edit_viewport.width, 600);
    EXPECT_EQ(edit_viewport.height, 400);
    EXPECT_EQ(undo_steps(), 0u);
    EXPECT_EQ(redo_steps(), 0u);
    EXPECT_EQ(status_message(), "");
    EXPECT_FALSE(has_unsaved_changes());
    EXPECT_EQ(recovery_copies().own_copy_name(), "");  // no copy claimed yet

    // The next drawing is the first of the colour cycle: green.
    draw_triangle(100);
    ASSERT_EQ(the_scene.object_count, 1);
    EXPECT_EQ(the_scene.objects[0]->green, 255);
    EXPECT_EQ(undo_steps(), 1u);
    EXPECT_EQ(status_message(), "Drew object 0 (3 points)");
}

// ---- the app's record ----

// A part of the app's record, and whether it is as a new record has it.
struct AppPart {
    const char* name;
    bool (*as_new)(const App& now, const App& fresh);
};

#define SAME(part) {#part, [](const App& now, const App& fresh) { return now.part == fresh.part; }}
#define SAME_TEXT(part) \
    {#part, [](const App& now, const App& fresh) { return std::string(now.part) == fresh.part; }}
#define SAME_SIZE(part) {#part, [](const App& now, const App& fresh) { return now.part.size() == fresh.part.size(); }}
#define SAME_NULLNESS(part) \
    {#part, [](const App& now, const App& fresh) { return (now.part == nullptr) == (fresh.part == nullptr); }}

// Nothing but pointers, so a byte for byte comparison is a comparison of them all.
static_assert(std::is_standard_layout_v<PanelControls> && sizeof(PanelControls) % sizeof(Control*) == 0);
bool same_controls(const App& now, const App& fresh) {
    return std::memcmp(&now.panel_controls, &fresh.panel_controls, sizeof(PanelControls)) == 0;
}

bool same_range(const App& now, const App& fresh) {
    const BackgroundRender::Status a = now.range_render.background->status();
    const BackgroundRender::Status b = fresh.range_render.background->status();
    return a.running == b.running && a.first == b.first && a.last == b.last && a.frames_done == b.frames_done &&
           a.label == b.label;
}

bool same_export(const App& now, const App& fresh) {
    const BackgroundExport::Status a = now.export_job.background->status();
    const BackgroundExport::Status b = fresh.export_job.background->status();
    return a.running == b.running && a.list_path == b.list_path && a.output_path == b.output_path &&
           a.frames_done == b.frames_done && a.frames_total == b.frames_total;
}

bool same_letter_keys(const App& now, const App& fresh) {
    return std::equal(std::begin(now.panel_shell.letter_key_down), std::end(now.panel_shell.letter_key_down),
                      std::begin(fresh.panel_shell.letter_key_down));
}

// Every part of the record (a member added to App belongs here too).
const AppPart APP_PARTS[] = {
    SAME(render_settings.antialias),
    SAME(render_settings.aa_samples),
    SAME(render_settings.filter),
    SAME(render_settings.motion_blur),
    SAME(render_settings.mb_samples),
    SAME(render_settings.frame_mode),
    SAME(render_settings.start_frame),
    SAME(render_settings.end_frame),
    SAME_TEXT(render_settings.output_label),
    SAME_TEXT(render_settings.scene_name),
    SAME_TEXT(render_settings.export_path),
    SAME(render_settings.object_red),
    SAME(render_settings.object_green),
    SAME(render_settings.object_blue),
    SAME(edit_window_id),
    SAME(render_window_id),
    SAME_NULLNESS(control_panel),
    {"panel_controls", same_controls},
    SAME(easing_choice),
    SAME(easing_numbers[0]),
    SAME(easing_numbers[1]),
    SAME(easing_numbers[2]),
    SAME(easing_numbers[3]),
    SAME_TEXT(object_id_buffer),
    SAME_TEXT(vertices_buffer),
    SAME_SIZE(recovery_offers),
    {"range_render.background", same_range},
    SAME(range_render.cancelling),
    SAME(playback.fps),
    SAME(playback.pictures),
    SAME(playback.shown_position),
    SAME(playback.playing),
    SAME(outline_playback.playing),
    SAME(live_preview.on),
    SAME_NULLNESS(live_preview.preview),
    SAME_NULLNESS(live_preview.last_asked.scene),
    SAME(live_preview.last_asked.frame),
    SAME(live_preview.edit_screen_picture.frame),
    SAME(live_preview.edit_screen_picture.pixels),
    SAME_NULLNESS(live_preview.edit_screen_source.scene),
    SAME(live_preview.edit_screen_source.frame),
    SAME(export_job.rendered_list),
    {"export_job.background", same_export},
    SAME(export_job.cancelling),
    SAME(shell.render_window_wanted),
    SAME(shell.render_window_shown_once),
    SAME(shell.render_window_x),
    SAME(shell.render_window_y),
    SAME(shell.edit_screen_x),
    SAME(shell.edit_screen_y),
    SAME(shell.edit_screen_width),
    SAME(shell.edit_screen_height),
    SAME(shell.ending),
    SAME(shell.recovery_timer_pending),
    SAME(shell.job_timer_pending),
    SAME(shell.playback_timer_pending),
    SAME(panel_shell.shown_panel),
    SAME(panel_shell.panel_window_id),
    SAME_SIZE(panel_shell.input_queue),
    SAME(panel_shell.settle_frames_left),
    SAME(panel_shell.editor_key_handler),
    {"panel_shell.letter_key_down", same_letter_keys},
    SAME(panel_shell.widget_map_this_frame),
    SAME(panel_shell.widget_map_last_frame),
    SAME(panel_shell.widget_map_printed),
    SAME(panel_shell.printed_states),
    SAME_SIZE(panel_shell.number_edits),
    SAME(panel_shell.grabbed_handle),
    SAME(panel_shell.measured_width),
    SAME(panel_shell.measured_column_width),
    SAME(panel_shell.frames_shown),
    SAME(panel_shell.frames_shown_printed),
    SAME(panel_shell.values_changed_in_frame),
    SAME(panel_shell.last_time_ms),
    SAME(panel_shell.timer_pending),
};

// A session that touched every part of the app's record, through the panel and the
// jobs where a test reaches them; the window shell's parts, which only its GLUT
// callbacks change, are set as they would have left them.
TEST_F(EditorReset, ASessionThatChangedEveryPartOfTheAppsRecordEndsAsANewProcessStarts) {
    if (!frame_image) frame_image = create_frame_image();
    // An earlier session left a copy, on offer now.
    draw_triangle(100);
    ASSERT_TRUE(write_recovery_now());
    reset_editor_session();
    clear_scene();
    offer_recovered_scene();

    // An object keyed at frames 1 and 5, selected: Object Info, the Colour fields
    // and the Easing column show it, and its timing is made a custom curve.
    add_object({{100, 100}, {140, 110}, {120, 150}}, {1, 5});
    edit_mouse(RIGHT_BUTTON, BUTTON_DOWN, 0, 100, 100);
    edit_mouse(RIGHT_BUTTON, BUTTON_UP, 0, 100, 100);
    for (int n = 0; n < 4; ++n) panel_controls.easing_fields[n]->commit_decimal(n % 2 == 0 ? "0.25" : "0.5");

    // Every render setting away from its start; three frames rendered to files, then
    // exported.
    const std::string label = (state / "walk").string();
    std::snprintf(render_settings.output_label, TEXT_FIELD_SIZE, "%s", label.c_str());
    std::snprintf(render_settings.scene_name, TEXT_FIELD_SIZE, "%s", (state / "scene").c_str());
    panel_controls.export_field->edit_text((state / "walk.gif").string());
    render_settings.antialias = 1;
    render_settings.filter = 1;
    render_settings.motion_blur = 1;
    render_settings.frame_mode = 1;
    panel_controls.start_frame_field->set_int_val(2);
    panel_controls.end_frame_field->set_int_val(4);
    on_render_button(0);
    wait_for_range_render();
    ASSERT_EQ(playback_frames().size(), 3u) << status_message();
    panel_controls.export_button->click();
    wait_for_export_job();
    ASSERT_EQ(status_message().rfind("Exported 3 frames", 0), 0u) << status_message();

    // Live ticked at frame 2: its picture taken in, then frame 3's asked for (it may
    // still be rendering at the reset). Playback of the range under way from its
    // second picture, the outlines playing, and a Cancel of each background job that
    // no poll has taken in.
    panel_controls.frame_spinner->set_int_val(2);
    panel_controls.live_checkbox->toggle();
    while (poll_animation_jobs()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(the_app.live_preview.edit_screen_picture.frame, 2);
    panel_controls.frame_spinner->set_int_val(3);
    playback_step(-1);
    playback_toggle();
    outline_playback_toggle();
    ASSERT_TRUE(outline_playback_playing());
    the_app.range_render.cancelling = true;
    the_app.export_job.cancelling = true;

    // The window shell's parts, as its callbacks leave them.
    WindowShell& shell = the_app.shell;
    shell.render_window_wanted = shell.render_window_shown_once = shell.ending = true;
    shell.render_window_x = shell.render_window_y = 700;
    shell.edit_screen_x = shell.edit_screen_y = shell.edit_screen_width = shell.edit_screen_height = 300;
    shell.recovery_timer_pending = shell.job_timer_pending = shell.playback_timer_pending = true;
    PanelShell& panel = the_app.panel_shell;
    panel.shown_panel = control_panel.get();
    panel.panel_window_id = TEST_PANEL_WINDOW;
    panel.input_queue.push_back(InputEvent{});
    panel.settle_frames_left = 2;
    panel.editor_key_handler = [](unsigned char, int) {};
    panel.letter_key_down['Z' - 'A'] = true;
    panel.widget_map_this_frame = panel.widget_map_last_frame = panel.widget_map_printed = {{"Render!", {1, 2, 3, 4}}};
    panel.printed_states["button Render!"] = "button Render! enabled";
    panel.number_edits[panel_controls.end_frame_field].editing = true;
    panel.grabbed_handle[panel_controls.easing_curve] = 1;
    panel.measured_width[panel_controls.render_button] = 80;
    panel.measured_column_width[1] = 200;
    panel.frames_shown = panel.frames_shown_printed = "frames shown: spinner 3 timeline 3 numbers [1] 10";
    panel.values_changed_in_frame = true;
    panel.last_time_ms = 1234;
    panel.timer_pending = true;

    {
        const App fresh;
        for (const AppPart& part : APP_PARTS)
            ASSERT_FALSE(part.as_new(the_app, fresh)) << part.name << " was not changed by the session";
    }

    reset_editor();

    const App fresh;
    for (const AppPart& part : APP_PARTS) EXPECT_TRUE(part.as_new(the_app, fresh)) << part.name;
}

// The colour cycle's other two components come from rand(), which is never seeded:
// after a reset they are the numbers a new process draws, as at a fresh start.
TEST_F(EditorReset, TheColourCycleStartsAgainWithTheRandomNumbersOfANewProcess) {
    std::srand(1);  // the state rand() starts in
    SceneObject fresh[2] = {};
    int cycle = 0;
    for (SceneObject& record : fresh) assign_object_color(record, cycle);

    draw_triangle(100);
    draw_triangle(300);
    reset_editor();
    draw_triangle(100);
    draw_triangle(300);
    ASSERT_EQ(the_scene.object_count, 2);
    for (int object = 0; object < 2; ++object) {
        const SceneObject& drawn = *the_scene.objects[object];
        EXPECT_EQ(drawn.red, fresh[object].red) << "object " << object;
        EXPECT_EQ(drawn.green, fresh[object].green) << "object " << object;
        EXPECT_EQ(drawn.blue, fresh[object].blue) << "object " << object;
    }
}

// The panel's controls hold pointers to their live variables in the editor's
// record: the reset re-initialises the record where it is.
TEST_F(EditorReset, ThePanelsLiveVariablesStayTheEditorsAcrossAReset) {
    reset_editor_records();
    panel_controls.frame_spinner->set_int_val(5);
    panel_controls.onion_skin_checkbox->toggle();
    EXPECT_EQ(editor_state.current_frame, 5);
    EXPECT_EQ(onion_skin, 1);
}

}  // namespace
