// SPDX-License-Identifier: GPL-3.0-or-later
// A small control-panel layer: panels, static texts, buttons, spinners, text and
// number fields, checkboxes and radio groups, each optionally tied to a live
// variable of the program.
//
// This file holds what the controls mean, in plain code; app/panel_imgui.cpp only
// draws them with Dear ImGui and turns the user's input into the calls of the
// "user side" below. The rules the editor relies on:
//   1. A control takes its live variable's value when it is created, without
//      writing it. Every later change of its value, by the user or by
//      set_int_val, writes the live variable and then asks the panel's main
//      window to redisplay.
//   2. set_int_limits clamps every later value into [low, high]; a current value
//      outside the range becomes `low` at once (and is written).
//   3. set_int_val never runs the callback.
//   4. Callbacks run with the main window current, and the previous current window
//      is restored afterwards. Buttons call back when a click is released over
//      them and then redisplay the main window; checkboxes after each toggle;
//      spinners after each change made with the arrows, by dragging, or by a typed
//      value committed with Enter or by leaving the field; radio groups only when
//      a different button is chosen.
//   5. A disabled control ignores the user; enabling or disabling keeps the value.
//   6. set_text replaces a static text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/render_settings.h"

// The longest text a text field holds, so that it fits a live buffer of
// TEXT_FIELD_SIZE bytes with its terminating zero and one spare byte.
constexpr int MAX_FIELD_TEXT = TEXT_FIELD_SIZE - 2;

enum class ControlKind {
    Panel,        // a titled, etched frame around the controls added to it
    StaticText,
    Button,
    Spinner,      // an integer with up and down arrows
    TextField,
    NumberField,  // an integer typed as text
    DecimalField, // a float typed as text, as a number field takes an integer
    Checkbox,
    RadioGroup,
    RadioButton,  // value: its place in its group, from 0
    Column,       // starts a new column, with or without a vertical bar
    ProgressBar,  // a bar filled to `fraction`, its label written over it
    Timeline,     // a strip of frames with marks; picking a frame drives a spinner
    Curve,        // a timing curve from (0, 0) to (1, 1) with two handles to drag
};

enum class Alignment { Centre, Left };

using ControlCallback = void (*)(int id);

// What the panel asks of the window system comes through the editor's one hook
// table (editor/editor_hooks.h): current_window, set_current_window,
// post_redisplay and panel_changed. Unset hooks do nothing (current window 0), so
// the layer runs in tests without a display.

struct PanelWindow;

struct Control {
    ControlKind kind = ControlKind::StaticText;
    std::string label;
    PanelWindow* window = nullptr;
    Control* parent = nullptr;  // the panel or radio group it belongs to; null at window level
    int* live_int = nullptr;
    float* live_float = nullptr;  // decimal field; curve: x1, y1, x2, y2
    char* live_text = nullptr;  // TEXT_FIELD_SIZE bytes
    int id = -1;
    ControlCallback callback = nullptr;

    int int_value = 0;          // spinner, number field, checkbox, radio group
    float float_value = 0;      // decimal field, held to float_low..float_high
    float float_low = 0;
    float float_high = 0;
    std::string text;           // text field
    bool enabled = true;
    bool limited = false;
    int low = 0;
    int high = 0;
    Alignment alignment = Alignment::Centre;
    bool vertical_bar = false;  // column
    int button_value = 0;       // radio button
    bool below_columns = false; // a window-level row under every column, full width
    bool shown = true;          // a hidden control takes no room and ignores the user
    // A static text whose words change takes the room of this text at least, so its
    // column keeps its width (and the columns beside it their places) as it changes.
    std::string room_for;
    float fraction = 0;         // progress bar: 0 empty .. 1 full
    Control* driven = nullptr;  // timeline: the spinner a picked frame goes to
    int frame_count = 0;        // timeline: frames 1..frame_count
    // Timeline: the mark of each frame (index 0 unused): 0 none, 1 weak, 2 strong,
    // 3 the picked key.
    std::vector<int> (*marks)() = nullptr;
    // Timeline: how the keys of each frame time their motion (index 0 unused): 0
    // linear (or no key), 1 eased, 2 hold; drawn over the marks.
    std::vector<int> (*timings)() = nullptr;
    // Timeline: a press on a frame may grab a key there (true), which a drag then
    // carries and the release drops on the frame under the pointer.
    bool (*grab_key)(int frame) = nullptr;
    void (*drop_key)(int frame) = nullptr;
    int grabbed_from = 0;       // the frame of the key being carried, 0 for none
    int carried_to = 0;         // the frame under the pointer while carrying it

    // ---- the program's side ----
    void set_int_limits(int low_limit, int high_limit);
    void set_int_val(int value);
    void set_text(const char* new_text);
    void set_float_limits(float low_limit, float high_limit);  // decimal field
    void set_float_val(float value);                           // decimal field: no callback
    void set_progress(float new_fraction, const char* new_text);  // progress bar
    void set_alignment(Alignment new_alignment) { alignment = new_alignment; }
    void enable();
    void disable();
    void show();
    void hide();

    // ---- the user's side: every one of these is ignored while disabled ----
    void click();                               // button: released over it
    void toggle();                              // checkbox
    void spin(int steps);                       // spinner: arrows or dragging
    void edit_text(const std::string& typed);   // text field: each change of its text
    void commit_number(const std::string& typed);  // spinner or number field: Enter or leaving it
    // Decimal field, Enter or leaving it: a typed decimal number, held to the
    // limits; a text that is no finite number leaves the value as it was.
    void commit_decimal(const std::string& typed);
    void choose(int value);                     // radio group: a button picked by the user
    void pick_frame(int frame);                 // timeline: as the driven spinner's arrows would
    // Timeline, with the mouse: a press picks the frame (and may grab a key there);
    // dragging picks frames, or carries the grabbed key; the release drops it.
    void press_frame(int frame);
    void drag_to_frame(int frame);
    void release_at_frame(int frame);
    // Curve: handle 0 (x1, y1) or 1 (x2, y2) dragged to (x, y): x held to 0..1, y
    // to float_low..float_high, both written, then the callback.
    void drag_curve_handle(int handle, float x, float y);
};

struct PanelWindow {
    std::string title;
    int x = 0;
    int y = 0;
    int main_window = 0;
    std::vector<std::unique_ptr<Control>> controls;  // in creation order; never deleted

    void set_main_gfx_window(int window) { main_window = window; }

    Control* add_panel(const char* name);
    Control* add_statictext_to_panel(Control* panel, const char* name);
    Control* add_button_to_panel(Control* panel, const char* name, int id, ControlCallback callback);
    Control* add_spinner_to_panel(Control* panel, const char* name, int* live, int id,
                                  ControlCallback callback);
    Control* add_text_field_to_panel(Control* panel, const char* name, char* live, int id,
                                     ControlCallback callback);
    Control* add_number_field_to_panel(Control* panel, const char* name, int* live, int id,
                                       ControlCallback callback);
    Control* add_decimal_field_to_panel(Control* panel, const char* name, float* live, int id,
                                        ControlCallback callback);
    // A curve whose four points are live[0..3], y drawn from `y_low` to `y_high`.
    Control* add_curve_to_panel(Control* panel, const char* name, float live[4], float y_low, float y_high, int id,
                                ControlCallback callback);
    Control* add_checkbox_to_panel(Control* panel, const char* name, int* live, int id,
                                   ControlCallback callback);
    Control* add_radiogroup_to_panel(Control* panel, int* live, int id, ControlCallback callback);
    Control* add_radiobutton_to_group(Control* group, const char* name);
    Control* add_column(bool vertical_bar);
    // Rows below all the columns, one under the other, in the order added.
    Control* add_statictext_below_columns(const char* name);
    Control* add_progress_bar_to_panel(Control* panel, const char* text);
    // A strip of frames 1..frame_count below the columns, as wide as they are; its
    // current frame is `spinner`'s value, and picking a frame sets the spinner as
    // its arrows do (live variable, redisplay, callback).
    Control* add_timeline_below_columns(Control* spinner, int frame_count, std::vector<int> (*marks)());
    Control* add_button_below_columns(const char* name, int id, ControlCallback callback);
    // A panel as one row below the columns, its controls side by side; they are
    // added with the add_..._to_panel calls. An empty name draws no title.
    Control* add_panel_below_columns(const char* name);

    // Every control whose parent is `parent` (null: the window level), in order.
    std::vector<Control*> children_of(const Control* parent) const;
};

// A new top-level panel window at (x, y) on the screen, sized to fit its
// controls by the drawing layer.
std::unique_ptr<PanelWindow> create_panel_window(const char* title, int x, int y);

// The number a number field shows for a typed text: leading blanks, an optional
// sign and digits; an empty or unreadable text counts as 0. Saturates at the
// limits of int.
int parse_typed_number(const std::string& typed);
