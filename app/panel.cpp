// SPDX-License-Identifier: GPL-3.0-or-later
// The panel layer's rules, in plain code (see panel.h for the list).
#include "app/panel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor_hooks.h"

namespace {

// Without a hook this gives 0, which run_callback reads as no window to go back to.
int current_window() { return editor_hooks.current_window ? editor_hooks.current_window() : 0; }

void set_current_window(int window) {
    if (editor_hooks.set_current_window) editor_hooks.set_current_window(window);
}

void redisplay_main_window(const PanelWindow& window) {
    if (editor_hooks.post_redisplay) editor_hooks.post_redisplay(window.main_window);
}

void panel_changed() {
    if (editor_hooks.panel_changed) editor_hooks.panel_changed();
}

// Tests `low` first, and leaves the value alone until set_int_limits has been called on the
// control.
int clamp_to_limits(const Control& control, int value) {
    if (!control.limited) return value;
    if (value < control.low) return control.low;
    if (value > control.high) return control.high;
    return value;
}

// Rule 1: a new value is written to the live variable, then the main window
// redisplays. A number of the panel is the current frame or a render setting, so
// what follows them catches up too.
void store_int(Control& control, int value) {
    // The control and its live variable are both written before any hook runs, so whatever the
    // hooks or follow_changes read is already the new value. No callback runs here; the user-side
    // methods add that themselves after storing.
    control.int_value = value;
    if (control.live_int) *control.live_int = value;
    panel_changed();
    redisplay_main_window(*control.window);
    follow_changes();
}

void store_float(Control& control, float value) {
    // std::clamp needs float_low <= float_high. The live variable gets the clamped value, not the
    // one passed in, so field and variable agree.
    control.float_value = std::clamp(value, control.float_low, control.float_high);
    if (control.live_float) *control.live_float = control.float_value;
    panel_changed();
    redisplay_main_window(*control.window);
    follow_changes();
}

void store_text(Control& control, const std::string& text) {
    // Cutting to MAX_FIELD_TEXT, which is TEXT_FIELD_SIZE - 2, keeps the copy below within the
    // live buffer: at most TEXT_FIELD_SIZE - 1 bytes with the terminating zero. A live buffer
    // smaller than TEXT_FIELD_SIZE would be overrun.
    control.text = text.substr(0, MAX_FIELD_TEXT);
    if (control.live_text) {
        std::memcpy(control.live_text, control.text.c_str(), control.text.size() + 1);
    }
    redisplay_main_window(*control.window);
}

// Rule 4: the callback sees the main window as the current one.
void run_callback(Control& control) {
    if (!control.callback) return;
    // The previous window has to be read before the switch. A callback that changes the current
    // window itself is overruled afterwards, unless the previous window was 0.
    const int previous = current_window();
    set_current_window(control.window->main_window);
    control.callback(control.id);
    if (previous != 0) set_current_window(previous);
}

// The window owns the control through a unique_ptr, so the returned pointer stays valid when the
// vector grows and moves its elements. Each control also points back to its window, so a
// PanelWindow must not be moved or copied to another address once it has controls.
Control* add_control(PanelWindow& window, Control* parent, ControlKind kind, const char* name) {
    auto control = std::make_unique<Control>();
    control->kind = kind;
    control->label = name ? name : "";
    control->window = &window;
    control->parent = parent;
    window.controls.push_back(std::move(control));
    return window.controls.back().get();
}

// Rule 1: a control starts with its live variable's value and does not write it.
Control* add_int_control(PanelWindow& window, Control* parent, ControlKind kind, const char* name,
                         int* live, int id, ControlCallback callback) {
    Control* control = add_control(window, parent, kind, name);
    control->live_int = live;
    control->id = id;
    control->callback = callback;
    // A plain assignment and not store_int, which would write the variable back and set off a
    // redisplay and follow_changes while the panel is still being built.
    if (live) control->int_value = *live;
    return control;
}

}  // namespace

int parse_typed_number(const std::string& typed) {
    // strtol skips leading blanks, stops at the first character that is no digit and gives 0 when
    // it finds no number: "12abc" is 12, "abc" is 0. It saturates at the limits of long, and the
    // tests below bring that down to int, so "99999999999" ends as INT_MAX.
    const long value = std::strtol(typed.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// ---- the program's side ----

void Control::set_int_limits(int low_limit, int high_limit) {
    limited = true;
    low = low_limit;
    high = high_limit;
    // A value out of range goes to `low` even when it was too high: 50 under new limits 1 to 10
    // becomes 1, whereas set_int_val(50) under the same limits gives 10. The limits are set first,
    // so what store_int triggers already sees them.
    if (int_value < low || int_value > high) store_int(*this, low);
}

// Works on a disabled or hidden control too, since only the user's side tests those flags. It
// stores and redisplays even when the value is the same as before.
void Control::set_int_val(int value) { store_int(*this, clamp_to_limits(*this, value)); }

void Control::set_float_limits(float low_limit, float high_limit) {
    float_low = low_limit;
    float_high = high_limit;
    // The old value is passed on and store_float clamps it against the limits just set, so it
    // moves to the nearer end: 5 under 0 to 2 becomes 2. This differs from set_int_limits, which
    // falls back to `low`.
    if (float_value < low_limit || float_value > high_limit) store_float(*this, float_value);
}

void Control::set_float_val(float value) { store_float(*this, value); }

void Control::set_text(const char* new_text) {
    // Replaces the label, the words drawn for the control. What a text field contains is held in
    // `text` and is not touched.
    label = new_text;
    panel_changed();
}

void Control::set_progress(float new_fraction, const char* new_text) {
    fraction = new_fraction < 0 ? 0 : new_fraction > 1 ? 1 : new_fraction;
    label = new_text;
    panel_changed();
}

void Control::enable() {
    enabled = true;
    panel_changed();
}

void Control::disable() {
    enabled = false;
    panel_changed();
}

void Control::show() {
    shown = true;
    panel_changed();
}

void Control::hide() {
    shown = false;
    panel_changed();
}

// ---- the user's side ----

void Control::click() {
    if (!enabled || !shown || kind != ControlKind::Button) return;
    // The callback comes before the redisplay request, so the request is made after the button's
    // work is done.
    run_callback(*this);
    redisplay_main_window(*window);
}

void Control::toggle() {
    if (!enabled || kind != ControlKind::Checkbox) return;
    // Any nonzero value counts as ticked and turns to 0; unticked always becomes 1.
    store_int(*this, int_value ? 0 : 1);
    run_callback(*this);
}

void Control::spin(int steps) {
    if (!enabled || kind != ControlKind::Spinner) return;
    // The sum is made in long so that, where long is wider than int, a step past the limits of int
    // does not overflow: INT_MAX plus 1 is cut back to INT_MAX, which the test below then sees as
    // no change.
    const long wanted = static_cast<long>(int_value) + steps;
    const int value = clamp_to_limits(
        *this, static_cast<int>(wanted > INT_MAX ? INT_MAX : wanted < INT_MIN ? INT_MIN : wanted));
    if (value == int_value) return;  // pressed against a limit: nothing changed
    store_int(*this, value);
    run_callback(*this);
}

void Control::edit_text(const std::string& typed) {
    if (!enabled || kind != ControlKind::TextField) return;
    // Unlike the other fields this stores on each change and does not run the callback, even if
    // one was given when the field was added.
    store_text(*this, typed);
}

void Control::commit_number(const std::string& typed) {
    if (!enabled || (kind != ControlKind::Spinner && kind != ControlKind::NumberField)) return;
    // The text is parsed first and then limited, so an empty field counts as 0 and becomes 1 under
    // limits 1 to 100. There is no test for an unchanged value: committing the same number again
    // still stores it and runs the callback.
    store_int(*this, clamp_to_limits(*this, parse_typed_number(typed)));
    run_callback(*this);
}

void Control::commit_decimal(const std::string& typed) {
    if (!enabled || kind != ControlKind::DecimalField) return;
    char* end = nullptr;
    const float value = std::strtof(typed.c_str(), &end);
    // An unmoved `end` means no number was read, as for "" or "abc". The finite test turns away
    // "inf" and "nan" as well as "1e99", which overflows a float to infinity. Trailing text is
    // ignored, so "2.5x" is taken as 2.5.
    if (end == typed.c_str() || !std::isfinite(value)) return;
    store_float(*this, value);
    run_callback(*this);
}

void Control::drag_curve_handle(int handle, float x, float y) {
    if (!enabled || !shown || kind != ControlKind::Curve || live_float == nullptr || (handle != 0 && handle != 1)) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // The four floats lie as x1, y1, x2, y2, so handle 1 writes elements 2 and 3. They are written
    // directly because store_float would reach only the first of them. Keeping x within 0 to 1
    // stops a handle from leaving the curve's span, while y may overshoot as far as the limits
    // allow.
    live_float[2 * handle] = std::clamp(x, 0.0f, 1.0f);
    live_float[2 * handle + 1] = std::clamp(y, float_low, float_high);
    panel_changed();
    redisplay_main_window(*window);
    run_callback(*this);
}

void Control::choose(int value) {
    if (!enabled || kind != ControlKind::RadioGroup || value == int_value) return;
    store_int(*this, value);
    run_callback(*this);
}

void Control::pick_frame(int frame) {
    if (!enabled || kind != ControlKind::Timeline || driven == nullptr) return;
    // Turned into a relative step so that the spinner's own rules apply: from 10, picking frame 25
    // is spin(15). Its limits hold, a disabled spinner ignores the pick, and picking the frame it
    // already shows does nothing, callback included.
    driven->spin(frame - driven->int_value);
}

void Control::press_frame(int frame) {
    if (!enabled || kind != ControlKind::Timeline) return;
    // Picking comes before grab_key, so the spinner and its callback have already moved to the
    // pressed frame when grab_key is asked. Frames count from 1, which leaves 0 free to mean that
    // no key is held.
    pick_frame(frame);
    grabbed_from = grab_key != nullptr && grab_key(frame) ? frame : 0;
    carried_to = grabbed_from;
    panel_changed();
}

void Control::drag_to_frame(int frame) {
    if (!enabled || kind != ControlKind::Timeline) return;
    // While a key is carried the current frame stays where it was; only `carried_to` follows the
    // pointer, and the panel is told only when that frame changes.
    if (grabbed_from == 0) return pick_frame(frame);
    if (carried_to != frame) panel_changed();
    carried_to = frame;
}

void Control::release_at_frame(int frame) {
    // `enabled` is not tested here, so a timeline disabled in the middle of a drag still lets go
    // of its key; the test further down then keeps the key from being dropped.
    if (kind != ControlKind::Timeline || grabbed_from == 0) return;
    const int from = grabbed_from;
    // Cleared before drop_key runs, so the drop handler and any redraw it causes find no key being
    // carried. `from` keeps the starting frame for the comparison: a release on the frame where
    // the key was grabbed is a plain click and drops nothing.
    grabbed_from = carried_to = 0;
    panel_changed();
    if (enabled && frame != from && drop_key != nullptr) drop_key(frame);
    redisplay_main_window(*window);
}

// ---- building ----

Control* PanelWindow::add_panel(const char* name) {
    return add_control(*this, nullptr, ControlKind::Panel, name);
}

Control* PanelWindow::add_statictext_to_panel(Control* panel, const char* name) {
    return add_control(*this, panel, ControlKind::StaticText, name);
}

Control* PanelWindow::add_button_to_panel(Control* panel, const char* name, int id,
                                          ControlCallback callback) {
    return add_int_control(*this, panel, ControlKind::Button, name, nullptr, id, callback);
}

Control* PanelWindow::add_spinner_to_panel(Control* panel, const char* name, int* live, int id,
                                           ControlCallback callback) {
    return add_int_control(*this, panel, ControlKind::Spinner, name, live, id, callback);
}

Control* PanelWindow::add_text_field_to_panel(Control* panel, const char* name, char* live, int id,
                                              ControlCallback callback) {
    Control* control = add_control(*this, panel, ControlKind::TextField, name);
    control->live_text = live;
    control->id = id;
    control->callback = callback;
    // strnlen stops at MAX_FIELD_TEXT even when the buffer has no terminating zero by then. A
    // longer text is cut in the field only; the live buffer stays as it is until the first edit.
    if (live) control->text = std::string(live, strnlen(live, MAX_FIELD_TEXT));
    return control;
}

Control* PanelWindow::add_number_field_to_panel(Control* panel, const char* name, int* live,
                                                int id, ControlCallback callback) {
    return add_int_control(*this, panel, ControlKind::NumberField, name, live, id, callback);
}

Control* PanelWindow::add_decimal_field_to_panel(Control* panel, const char* name, float* live, int id,
                                                 ControlCallback callback) {
    Control* control = add_control(*this, panel, ControlKind::DecimalField, name);
    control->live_float = live;
    control->id = id;
    control->callback = callback;
    if (live) control->float_value = *live;
    // Infinite limits let every finite value through until set_float_limits is called. With the
    // defaults of 0 and 0, store_float would force each value to 0.
    control->float_low = -INFINITY;
    control->float_high = INFINITY;
    return control;
}

Control* PanelWindow::add_curve_to_panel(Control* panel, const char* name, float live[4], float y_low,
                                         float y_high, int id, ControlCallback callback) {
    Control* control = add_control(*this, panel, ControlKind::Curve, name);
    control->live_float = live;
    // Set directly and not through set_float_limits, which checks `float_value`. A curve leaves
    // that at 0, so a range without 0 would have the clamped value stored over live[0]. The array
    // is not copied and must outlive the control.
    control->float_low = y_low;
    control->float_high = y_high;
    control->id = id;
    control->callback = callback;
    return control;
}

Control* PanelWindow::add_checkbox_to_panel(Control* panel, const char* name, int* live, int id,
                                            ControlCallback callback) {
    return add_int_control(*this, panel, ControlKind::Checkbox, name, live, id, callback);
}

Control* PanelWindow::add_radiogroup_to_panel(Control* panel, int* live, int id,
                                              ControlCallback callback) {
    return add_int_control(*this, panel, ControlKind::RadioGroup, "", live, id, callback);
}

Control* PanelWindow::add_radiobutton_to_group(Control* group, const char* name) {
    // Counted before the new button is added, so the first gets 0 and the third gets 2. The order
    // of the calls therefore fixes the numbers, and a button inserted between others shifts those
    // after it.
    int place = 0;
    for (const auto& control : controls) {
        if (control->parent == group && control->kind == ControlKind::RadioButton) ++place;
    }
    Control* button = add_control(*this, group, ControlKind::RadioButton, name);
    button->button_value = place;
    return button;
}

Control* PanelWindow::add_column(bool vertical_bar) {
    Control* column = add_control(*this, nullptr, ControlKind::Column, "");
    column->vertical_bar = vertical_bar;
    return column;
}

Control* PanelWindow::add_statictext_below_columns(const char* name) {
    Control* text = add_control(*this, nullptr, ControlKind::StaticText, name);
    text->below_columns = true;
    return text;
}

Control* PanelWindow::add_button_below_columns(const char* name, int id, ControlCallback callback) {
    Control* button = add_int_control(*this, nullptr, ControlKind::Button, name, nullptr, id, callback);
    button->below_columns = true;
    return button;
}

Control* PanelWindow::add_panel_below_columns(const char* name) {
    Control* panel = add_panel(name);
    panel->below_columns = true;
    return panel;
}

Control* PanelWindow::add_progress_bar_to_panel(Control* panel, const char* text) {
    return add_control(*this, panel, ControlKind::ProgressBar, text);
}

Control* PanelWindow::add_timeline_below_columns(Control* spinner, int frame_count,
                                                 std::vector<int> (*marks)()) {
    Control* timeline = add_control(*this, nullptr, ControlKind::Timeline, "Timeline");
    timeline->below_columns = true;
    // Only the spinner and `marks` are set here. `timings`, `grab_key` and `drop_key` stay null
    // until the caller fills them in; without `grab_key` a press or drag only picks frames.
    timeline->driven = spinner;
    timeline->frame_count = frame_count;
    timeline->marks = marks;
    return timeline;
}

std::vector<Control*> PanelWindow::children_of(const Control* parent) const {
    std::vector<Control*> children;
    for (const auto& control : controls) {
        // Finds direct children only; the controls inside a nested panel or radio group need a
        // call of their own. The pointers remain owned by the window.
        if (control->parent == parent) children.push_back(control.get());
    }
    return children;
}

std::unique_ptr<PanelWindow> create_panel_window(const char* title, int x, int y) {
    // Made on the heap so that its address, which each control stores, stays the same when
    // ownership is handed to the caller. `main_window` is still 0 and must be set with
    // set_main_gfx_window before redisplays and callbacks can reach the right window.
    auto window = std::make_unique<PanelWindow>();
    window->title = title;
    window->x = x;
    window->y = y;
    return window;
}
