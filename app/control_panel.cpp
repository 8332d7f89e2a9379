// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel: its build, in the order the controls appear, and the
// callbacks and refreshes that keep the controls' enabled states and texts up to date.
#include "app/control_panel.h"

#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/export_job.h"
#include "app/live_preview_job.h"
#include "app/playback.h"
#include "app/panel_controls.h"
#include "app/render_settings.h"
#include "editor/current_scene.h"
#include "editor/editor_hooks.h"
#include "editor/editor_session.h"
#include "editor/editor_settings.h"
#include "editor/editor_state.h"
#include "editor/selection.h"
#include "editor/timeline.h"

namespace {

PanelControls& controls = panel_controls;

void build_object_info(PanelWindow& panel) {
    Control* info = panel.add_panel("Object Info");
    controls.object_id_text = panel.add_statictext_to_panel(info, "Object ID:");
    controls.vertices_text = panel.add_statictext_to_panel(info, "Vertices:");
    info->set_alignment(Alignment::Left);
}

void build_animation(PanelWindow& panel) {
    Control* animation = panel.add_panel("Animation");
    controls.delete_keyframe_button =
        panel.add_button_to_panel(animation, "Delete Keyframe", 0, delete_keyframes_at_frame);
    controls.delete_keyframe_button->disable();
    // The live variable is 0 until now; the limits make it 1 at once.
    controls.frame_spinner = panel.add_spinner_to_panel(animation, "Frame", &editor_state.current_frame, -1,
                                               on_frame_spinner);
    controls.frame_spinner->set_int_limits(1, LAST_FRAME);
    animation->set_alignment(Alignment::Left);
}

void build_save_load(PanelWindow& panel) {
    Control* save_load = panel.add_panel("Save/Load");
    panel.add_text_field_to_panel(save_load, "Filename", render_settings.scene_name, -1, nullptr);
    panel.add_button_to_panel(save_load, "Save Object Data", 0, on_save_button);
    panel.add_button_to_panel(save_load, "Load Object Data", 0, on_load_button);
    // Not one of the original controls: below them, moving none.
    panel.add_button_to_panel(save_load, "New", 0, [](int) { new_scene(); });
}

// A disabled number field with its start value and range.
Control* add_sample_or_frame_field(PanelWindow& panel, Control* parent, const char* name,
                                   int* live, int start, int low, int high) {
    Control* field = panel.add_number_field_to_panel(parent, name, live, -1, nullptr);
    field->disable();
    field->set_int_val(start);
    field->set_int_limits(low, high);
    return field;
}

void build_rendering(PanelWindow& panel) {
    RenderSettings& settings = render_settings;
    Control* rendering = panel.add_panel("Rendering");
    panel.add_text_field_to_panel(rendering, "Render Out:", settings.output_label, -1, nullptr);

    panel.add_checkbox_to_panel(rendering, "Antialias", &settings.antialias, -1,
                                on_antialias_toggled);
    controls.aa_samples_field = add_sample_or_frame_field(panel, rendering, "Number Of Samples",
                                                 &settings.aa_samples, 16, 1, 81);
    Control* filter = panel.add_radiogroup_to_panel(rendering, &settings.filter, -1, nullptr);
    panel.add_radiobutton_to_group(filter, "Bartlett");
    panel.add_radiobutton_to_group(filter, "Box");

    panel.add_checkbox_to_panel(rendering, "Motion Blur", &settings.motion_blur, -1,
                                on_motion_blur_toggled);
    controls.mb_samples_field = add_sample_or_frame_field(panel, rendering, "Number Of Samples",
                                                 &settings.mb_samples, 8, 1, 25);

    Control* frame_mode = panel.add_radiogroup_to_panel(rendering, &settings.frame_mode, -1,
                                                        on_frame_mode_changed);
    panel.add_radiobutton_to_group(frame_mode, "This Frame Only");
    panel.add_radiobutton_to_group(frame_mode, "Multiple Frames");
    controls.start_frame_field = add_sample_or_frame_field(panel, rendering, "Start Frame:",
                                                  &settings.start_frame, 1, 1, LAST_FRAME);
    controls.end_frame_field = add_sample_or_frame_field(panel, rendering, "End Frame:",
                                                &settings.end_frame, 100, 1, LAST_FRAME);

    controls.render_button = panel.add_button_to_panel(rendering, "Render!", 0, on_render_button);

    // Not one of the original controls: below them, moving none.
    controls.render_progress_bar = panel.add_progress_bar_to_panel(rendering, "No render running");
    controls.live_checkbox = panel.add_checkbox_to_panel(rendering, "Live", &live_preview_on, -1, on_live_toggled);
}

// Not one of the original controls: below Rendering, moving none.
void build_view(PanelWindow& panel) {
    Control* view = panel.add_panel("View");
    controls.onion_skin_checkbox =
        panel.add_checkbox_to_panel(view, "Onion Skin", &onion_skin, -1, nullptr);
    playback_fps = DEFAULT_PLAYBACK_FPS;
    controls.playback_fps_field = panel.add_number_field_to_panel(view, "Playback FPS", &playback_fps, -1, nullptr);
    controls.playback_fps_field->set_int_limits(1, MAX_PLAYBACK_FPS);
    controls.playback_text = panel.add_statictext_to_panel(view, "Playback: none");
    controls.playback_text->room_for = "Playback: frame 100 (This Frame Only)";  // the longest it says
    panel.add_button_to_panel(view, "Show Render Window", 0, on_show_render_window_button);
}

// Not one of the original controls: the rest of the view, at the top of the fourth
// column (below View the panel would outgrow the screen under the Edit Screen; below
// Easing it would move as Custom's fields come and go). The editor's settings, kept
// for the next session (editor/editor_settings.h).
void build_edit_screen_view(PanelWindow& panel) {
    Control* view = panel.add_panel("Edit Screen");
    EditorSettings& settings = the_editor.settings;
    controls.render_in_edit_screen_checkbox = panel.add_checkbox_to_panel(
        view, "Show Render in Edit Screen", &settings.render_in_edit_screen, -1, on_render_in_edit_screen_toggled);
    controls.dim_render_checkbox =
        panel.add_checkbox_to_panel(view, "Dim Render", &settings.dim_render, -1, on_dim_render_toggled);
    if (!settings.render_in_edit_screen) controls.dim_render_checkbox->disable();
    view->set_alignment(Alignment::Left);
}

std::vector<int> timeline_mark_values() {
    const auto marks = timeline_marks(the_scene, editor_state.selected_object, picked_key_frame());
    std::vector<int> values(marks.size());
    for (std::size_t frame = 0; frame < marks.size(); ++frame) values[frame] = static_cast<int>(marks[frame]);
    return values;
}

// Not one of the original controls: it goes below them all, moving none.
void build_export(PanelWindow& panel) {
    Control* sharing = panel.add_panel("Export");
    controls.export_field = panel.add_text_field_to_panel(sharing, "Export To:", render_settings.export_path, -1, nullptr);
    controls.export_button = panel.add_button_to_panel(sharing, "Export", 0, on_export_button);
    controls.export_outcome_text = panel.add_statictext_to_panel(sharing, "");
    controls.export_outcome_text->room_for = "Exporting: 1000000 of 1000000 frames";
}

// Not one of the original controls: below Export, moving none. The selected object
// in the drawing order (later objects are painted over earlier ones).
void build_drawing_order(PanelWindow& panel) {
    Control* order = panel.add_panel("Drawing Order");
    panel.add_button_to_panel(order, "To Front", 0, [](int) { move_selection_in_order(OrderMove::to_front); });
    panel.add_button_to_panel(order, "Forward", 0, [](int) { move_selection_in_order(OrderMove::forward); });
    panel.add_button_to_panel(order, "Back", 0, [](int) { move_selection_in_order(OrderMove::back); });
    panel.add_button_to_panel(order, "To Back", 0, [](int) { move_selection_in_order(OrderMove::to_back); });
}

// Not one of the original controls: below Drawing Order. The selected object's
// colour, shown when it is selected; with nothing selected, the colour of the next
// object drawn (without a choice it takes the next colour of the cycle).
void on_colour_field(int) {
    color_selection(render_settings.object_red, render_settings.object_green,
                               render_settings.object_blue);
}

void build_colour(PanelWindow& panel) {
    Control* colour = panel.add_panel("Colour");
    RenderSettings& settings = render_settings;
    controls.red_field = panel.add_number_field_to_panel(colour, "Red", &settings.object_red, -1, on_colour_field);
    controls.green_field =
        panel.add_number_field_to_panel(colour, "Green", &settings.object_green, -1, on_colour_field);
    controls.blue_field = panel.add_number_field_to_panel(colour, "Blue", &settings.object_blue, -1, on_colour_field);
    for (Control* field : {controls.red_field, controls.green_field, controls.blue_field})
        field->set_int_limits(0, 255);
}

// Not one of the original controls: a column of its own beside the others, so that
// the panel keeps its height. The choices' order is EasingKind's.
int& easing_choice = the_app.easing_choice;
float (&easing_numbers)[4] = the_app.easing_numbers;  // a custom curve's x1, y1, x2, y2

Easing chosen_easing() {
    return Easing{static_cast<EasingKind>(easing_choice), easing_numbers[0], easing_numbers[1], easing_numbers[2],
                  easing_numbers[3]};
}

// Custom starts from the curve the key had, so that it can be shaped from there.
void on_easing_choice(int) {
    if (static_cast<EasingKind>(easing_choice) == EasingKind::cubic_bezier) {
        const EasingKey key = selected_easing_key();
        if (key.slot >= 0) {
            const EasingCurve curve =
                easing_curve(the_scene.objects[editor_state.selected_object]->keyframes[key.slot].easing);
            const double points[4] = {curve.x1, curve.y1, curve.x2, curve.y2};
            for (int n = 0; n < 4; ++n) easing_numbers[n] = static_cast<float>(points[n]);
        }
    }
    set_selected_key_easing(chosen_easing());
    update_easing_control();
}

void on_easing_number(int) {
    easing_choice = static_cast<int>(EasingKind::cubic_bezier);
    set_selected_key_easing(chosen_easing(), true);
    update_easing_control();
}

void build_easing(PanelWindow& panel) {
    Control* easing = panel.add_panel("Easing");
    controls.easing_key_text = panel.add_statictext_to_panel(easing, "Select an object");
    controls.easing_key_text->room_for = "Motion from the key at frame 100";  // the longest it says
    controls.easing_choice = panel.add_radiogroup_to_panel(easing, &easing_choice, -1, on_easing_choice);
    for (const char* name : {"Linear", "Ease In", "Ease Out", "Ease In-Out", "Hold", "Custom"})
        panel.add_radiobutton_to_group(controls.easing_choice, name);
    const char* names[4] = {"X1", "Y1", "X2", "Y2"};
    for (int n = 0; n < 4; ++n) {
        Control* field = panel.add_decimal_field_to_panel(easing, names[n], &easing_numbers[n], -1, on_easing_number);
        field->set_float_limits(n % 2 == 0 ? 0.0f : -EASING_Y_LIMIT, n % 2 == 0 ? 1.0f : EASING_Y_LIMIT);
        field->hide();
        controls.easing_fields[n] = field;
    }
    // Shows y from -1 to 2: the usual overshoots; the numbers take up to -5..5.
    controls.easing_curve = panel.add_curve_to_panel(easing, "Curve", easing_numbers, -1.0f, 2.0f, -1, on_easing_number);
    controls.easing_curve->hide();
    easing->set_alignment(Alignment::Left);
}

std::vector<int> timeline_timing_values() {
    const auto timings = timeline_key_timings(the_scene, editor_state.selected_object);
    std::vector<int> values(timings.size());
    for (std::size_t frame = 0; frame < timings.size(); ++frame) values[frame] = static_cast<int>(timings[frame]);
    return values;
}

// Below both columns, after every other control, so none of them moves: the
// scene an earlier session left, with what Restore and Discard act on (shown only
// while there is one), above what the last command did, so that they stay put as
// its height changes, and whether the scene has unsaved changes.
void build_status_line(PanelWindow& panel) {
    controls.timeline_strip = panel.add_timeline_below_columns(controls.frame_spinner, TIMELINE_FRAMES, timeline_mark_values);
    controls.timeline_strip->timings = timeline_timing_values;
    controls.timeline_strip->grab_key = pick_object_key;
    controls.timeline_strip->drop_key = move_picked_key;
    controls.offer_panel = panel.add_panel_below_columns("");
    controls.restore_button = panel.add_button_to_panel(controls.offer_panel, "Restore", 0, on_restore_button);
    controls.discard_button = panel.add_button_to_panel(controls.offer_panel, "Discard", 0, on_discard_button);
    controls.offer_text = panel.add_statictext_to_panel(controls.offer_panel, "");
    for (Control* control : {controls.offer_panel, controls.offer_text, controls.restore_button, controls.discard_button})
        control->hide();
    controls.status_line_text = panel.add_statictext_below_columns("");
    controls.changes_text = panel.add_statictext_below_columns("No unsaved changes");
    controls.save_and_quit_button = panel.add_button_below_columns("Save and Quit", 0, on_save_and_quit_button);
    controls.quit_without_saving_button =
        panel.add_button_below_columns("Quit Without Saving", 0, on_quit_without_saving_button);
    controls.keep_editing_button = panel.add_button_below_columns("Keep Editing", 0, on_keep_editing_button);
    controls.save_and_quit_button->hide();
    controls.quit_without_saving_button->hide();
    controls.keep_editing_button->hide();
}

void show_colour(const ObjectColor& colour) {
    controls.red_field->set_int_val(colour.red);
    controls.green_field->set_int_val(colour.green);
    controls.blue_field->set_int_val(colour.blue);
}

void show_status(const char* message, bool unsaved) {
    controls.status_line_text->set_text(message);
    controls.changes_text->set_text(unsaved ? "Unsaved changes" : "No unsaved changes");
}

}  // namespace

void build_control_panel() {
    panel_controls = PanelControls{};
    control_panel = create_panel_window("GLUI", 50, 500);
    control_panel->set_main_gfx_window(edit_window_id);

    build_object_info(*control_panel);
    build_animation(*control_panel);
    build_save_load(*control_panel);
    control_panel->add_column(true);
    build_rendering(*control_panel);
    // A third column for what is not one of the original controls, so that the
    // panel still fits the screen below the Edit Screen.
    control_panel->add_column(true);
    build_view(*control_panel);
    build_export(*control_panel);
    build_drawing_order(*control_panel);
    build_colour(*control_panel);
    control_panel->add_column(true);
    build_edit_screen_view(*control_panel);
    build_easing(*control_panel);
    build_status_line(*control_panel);
    show_colour(next_object_color());
    update_easing_control();
}

void update_object_info(int object) {
    // A selection that a load has left past the end of the table names no object.
    // With nothing selected the Colour fields show the next drawing's colour.
    if (!is_scene_object(object)) {
        controls.object_id_text->set_text("Object ID:");
        controls.vertices_text->set_text("Vertices:");
        show_colour(next_object_color());
        update_easing_control();
        return;
    }
    char (&object_id_buffer)[1024] = the_app.object_id_buffer;
    char (&vertices_buffer)[1024] = the_app.vertices_buffer;
    if (object == editor_state.selected_object && selection_count() > 1) {  // how many, and their vertices
        std::snprintf(object_id_buffer, sizeof object_id_buffer, "%s", selection_info_count().c_str());
        std::snprintf(vertices_buffer, sizeof vertices_buffer, "%s", selection_info_vertices().c_str());
    } else {
        std::snprintf(object_id_buffer, sizeof object_id_buffer, "Object ID: %d", object);
        std::snprintf(vertices_buffer, sizeof vertices_buffer, "Vertices: %d",
                      the_scene.objects[object]->vertex_count);
    }
    controls.object_id_text->set_text(object_id_buffer);
    controls.vertices_text->set_text(vertices_buffer);
    const SceneObject& record = *the_scene.objects[object];
    show_colour({record.red, record.green, record.blue});
    update_easing_control();
}

void update_delete_keyframe_button() {
    const int frame = editor_state.current_frame;
    if (frame_has_keyframe(frame) && frame != 1) {
        controls.delete_keyframe_button->enable();
    } else {
        controls.delete_keyframe_button->disable();
    }
    update_easing_control();
}

void update_easing_control() {
    if (controls.easing_choice == nullptr) return;
    const EasingKey key = selected_easing_key();
    const bool keyed = key.slot >= 0;
    if (!is_scene_object(editor_state.selected_object)) {
        controls.easing_key_text->set_text("Select an object");
    } else if (!keyed) {
        controls.easing_key_text->set_text("No key at or before this frame");
    } else {
        // Past the last key nothing moves: its timing is kept, but no motion comes from it.
        const bool last = key.slot == the_scene.objects[editor_state.selected_object]->keyframe_count - 1;
        const std::string frame = std::to_string(key.frame);
        const std::string text = key.at_current_frame ? "Key at frame " + frame
                                 : last               ? "After the last key (frame " + frame + ")"
                                                      : "Motion from the key at frame " + frame;
        controls.easing_key_text->set_text(text.c_str());
    }
    const Easing easing =
        keyed ? the_scene.objects[editor_state.selected_object]->keyframes[key.slot].easing : Easing{};
    const bool custom = easing.kind == EasingKind::cubic_bezier;
    if (controls.easing_choice->int_value != static_cast<int>(easing.kind))
        controls.easing_choice->set_int_val(static_cast<int>(easing.kind));
    const float points[4] = {easing.x1, easing.y1, easing.x2, easing.y2};
    for (int n = 0; n < 4; ++n) {
        Control* field = controls.easing_fields[n];
        if (custom && field->float_value != points[n]) field->set_float_val(points[n]);
        if (custom != field->shown) custom ? field->show() : field->hide();
        if (keyed != field->enabled) keyed ? field->enable() : field->disable();
    }
    if (custom) {  // the curve draws the key's points
        for (int n = 0; n < 4; ++n) easing_numbers[n] = points[n];
    }
    Control* curve = controls.easing_curve;
    if (custom != curve->shown) custom ? curve->show() : curve->hide();
    if (keyed != curve->enabled) keyed ? curve->enable() : curve->disable();
    if (keyed != controls.easing_choice->enabled) keyed ? controls.easing_choice->enable() : controls.easing_choice->disable();
}

void install_editor_hooks(EditorHooks hooks) {
    hooks.update_delete_keyframe_button = update_delete_keyframe_button;
    hooks.update_object_info = update_object_info;
    hooks.set_frame_spinner = [](int frame) {
        controls.frame_spinner->set_int_val(frame);
        update_easing_control();
    };
    hooks.show_status = show_status;
    hooks.set_onion_skin_checkbox = [](int on) { controls.onion_skin_checkbox->set_int_val(on); };
    hooks.follow_changes = follow_with_live_preview;
    editor_hooks = hooks;
}

// The Edit Screen has already been asked to redraw when current_frame was written.
// The status line names the frame, as it does for "." and ",".
void on_frame_spinner(int) {
    update_delete_keyframe_button();
    report("Frame " + std::to_string(editor_state.current_frame));
}

// The live picture is asked for (the checkbox's change follows the changes, as
// every change of the panel does) and the Edit Screen redrawn by then.
void on_render_in_edit_screen_toggled(int) {
    if (the_editor.settings.render_in_edit_screen != 0) {
        controls.dim_render_checkbox->enable();
    } else {
        controls.dim_render_checkbox->disable();
    }
    save_editor_settings();
}

void on_dim_render_toggled(int) { save_editor_settings(); }

void on_antialias_toggled(int) {
    if (render_settings.antialias != 0) {
        controls.aa_samples_field->enable();
    } else {
        controls.aa_samples_field->disable();
    }
}

void on_motion_blur_toggled(int) {
    if (render_settings.motion_blur != 0) {
        controls.mb_samples_field->enable();
    } else {
        controls.mb_samples_field->disable();
    }
}

void on_frame_mode_changed(int) {
    if (render_settings.frame_mode != 0) {
        controls.start_frame_field->enable();
        controls.end_frame_field->enable();
    } else {
        controls.start_frame_field->disable();
        controls.end_frame_field->disable();
    }
}
