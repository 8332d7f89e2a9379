// SPDX-License-Identifier: GPL-3.0-or-later
// The control panel's GLUT window, drawn with Dear ImGui (OpenGL2 back end).
//
// Index:
//   [SECTION] Input queue   - GLUT events of the panel window, fed to ImGui one frame at a time
//   [SECTION] Widget map    - test builds print where each widget sits
//   [SECTION] Controls      - one ImGui widget per control; the user's actions go to panel.h
//   [SECTION] Layout        - columns, etched panels, fitting the window to its content
//   [SECTION] Window        - the GLUT callbacks and opening the window
//
// ImGui only draws and reports input; what a click or a typed value means is
// decided by the panel layer (panel.h).
#include <GL/freeglut.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/panel_input.h"
#include "app/panel_view.h"
#include "editor/timeline.h"
#include "backends/imgui_impl_opengl2.h"
#include "imgui.h"

namespace {

// What the panel window remembers, in the app's record (app/app_state.h).
PanelShell& shell() { return the_app.panel_shell; }

// =============================================================================
// [SECTION] Input queue
// =============================================================================
// The panel's GLUT callbacks only queue their events, with the modifier mask read
// inside the callback (the one place glutGetModifiers works); the display
// callback feeds them to ImGui a frame at a time (see panel_input.h).

// Frames to draw after the last event, so hover and release states settle.
constexpr int SETTLE_FRAMES = 3;

// Keys ImGui needs for editing text, at 256 + the GLUT special key code.
constexpr int SPECIAL_KEY_BASE = 256;

void queue_event(const InputEvent& event) {
    shell().input_queue.push_back(event);
    shell().settle_frames_left = SETTLE_FRAMES;
    glutPostRedisplay();
}

int modifiers_now() { return glutGetModifiers(); }

void feed_event(const InputEvent& event) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = (event.modifiers & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyCtrl = (event.modifiers & GLUT_ACTIVE_CTRL) != 0;
    io.KeyAlt = (event.modifiers & GLUT_ACTIVE_ALT) != 0;
    switch (event.type) {
    case InputEventType::MouseMove: io.MousePos = ImVec2(float(event.x), float(event.y)); break;
    case InputEventType::MouseButton:
        io.MousePos = ImVec2(float(event.x), float(event.y));
        io.MouseDown[event.code] = event.down;
        break;
    case InputEventType::MouseWheel: io.MouseWheel += event.code; break;
    case InputEventType::Character: io.AddInputCharacter(static_cast<unsigned>(event.code)); break;
    case InputEventType::Key: io.KeysDown[event.code] = event.down; break;
    }
}

// The editor's keys as typed over the panel: ".", ",", "o", Control+Z and
// Control+Y (with or without shift), Control+C, Control+V and Control+D. 0 for
// any other event.
unsigned char editor_key_of(const InputEvent& event) {
    if (event.type == InputEventType::Character && (event.code == '.' || event.code == ',' || event.code == 'o'))
        return static_cast<unsigned char>(event.code);
    const bool control = (event.modifiers & GLUT_ACTIVE_CTRL) != 0;
    if (event.type == InputEventType::Key && control &&
        (event.code == 'Z' || event.code == 'Y' || event.code == 'C' || event.code == 'V' || event.code == 'D'))
        return static_cast<unsigned char>(event.code - 'A' + 1);
    if (event.type == InputEventType::Key && (event.code == 127 || event.code == 8))  // the picked key
        return static_cast<unsigned char>(event.code);
    return 0;
}

// Feeds the events of one frame. The editor's keys go to the editor while no text
// field is in use (as the frames fed before this one left the panel): a key typed
// into a field stays there.
void feed_one_frame() {
    for (std::size_t count = next_frame_length(shell().input_queue); count > 0; --count) {
        const InputEvent event = shell().input_queue.front();
        shell().input_queue.pop_front();
        const unsigned char key = editor_key_of(event);
        if (key != 0 && shell().editor_key_handler != nullptr && !ImGui::GetIO().WantTextInput) {
            if (event.down) shell().editor_key_handler(key, event.modifiers);
            continue;
        }
        feed_event(event);
    }
}

void on_panel_mouse(int button, int state, int x, int y) {
    InputEvent event{InputEventType::MouseButton, x, y, 0, state == GLUT_DOWN, modifiers_now()};
    if (button == 3 || button == 4) {  // the wheel arrives as buttons 3 and 4
        if (state != GLUT_DOWN) return;
        event.type = InputEventType::MouseWheel;
        event.code = button == 3 ? 1 : -1;
    } else if (button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON ||
               button == GLUT_MIDDLE_BUTTON) {
        event.code = button == GLUT_LEFT_BUTTON ? 0 : button == GLUT_RIGHT_BUTTON ? 1 : 2;
    } else {
        return;
    }
    queue_event(event);
}

void on_panel_motion(int x, int y) { queue_event({InputEventType::MouseMove, x, y, 0, false, 0}); }

// Control characters that edit text are keys to ImGui; printable ones are text.
// GLUT delivers control+letter as the codes 1 to 26: ImGui knows them as the
// letter keys with control held (control+A selects a field's whole text).
int key_index(unsigned char key) {
    if (key == 8 || key == 9 || key == 13 || key == 27 || key == 127) return key;
    if (key >= 1 && key <= 26) return 'A' + key - 1;
    return -1;
}

void on_panel_key(unsigned char key, int x, int y) {
    const int modifiers = modifiers_now();
    const int index = key_index(key);
    if (index >= 0) {
        if (index >= 'A' && index <= 'Z') shell().letter_key_down[index - 'A'] = true;
        queue_event({InputEventType::Key, x, y, index, true, modifiers});
    } else if (key >= 32) {
        queue_event({InputEventType::Character, x, y, key, true, modifiers});
    }
}

// The release of control+letter may arrive as the plain letter, so a letter's
// release ends whichever letter key is down.
void on_panel_key_up(unsigned char key, int x, int y) {
    int index = key_index(key);
    if (index < 0 && std::isalpha(key)) index = std::toupper(key);
    if (index < 0) return;
    if (index >= 'A' && index <= 'Z') {
        if (!shell().letter_key_down[index - 'A']) return;
        shell().letter_key_down[index - 'A'] = false;
    }
    queue_event({InputEventType::Key, x, y, index, false, modifiers_now()});
}

void on_panel_special(int key, int x, int y) {
    queue_event({InputEventType::Key, x, y, SPECIAL_KEY_BASE + key, true, modifiers_now()});
}

void on_panel_special_up(int key, int x, int y) {
    queue_event({InputEventType::Key, x, y, SPECIAL_KEY_BASE + key, false, modifiers_now()});
}

void set_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = 9;
    io.KeyMap[ImGuiKey_LeftArrow] = SPECIAL_KEY_BASE + GLUT_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SPECIAL_KEY_BASE + GLUT_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SPECIAL_KEY_BASE + GLUT_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SPECIAL_KEY_BASE + GLUT_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SPECIAL_KEY_BASE + GLUT_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = SPECIAL_KEY_BASE + GLUT_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = SPECIAL_KEY_BASE + GLUT_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = SPECIAL_KEY_BASE + GLUT_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = SPECIAL_KEY_BASE + GLUT_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = 127;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
}

// =============================================================================
// [SECTION] Widget map
// =============================================================================
// With TWEENLY_WIDGET_MAP defined the program prints, once the layout has settled
// and whenever it changes, one line per widget: "widget <x> <y> <w> <h> <name>",
// in panel-window pixels. A repeated label gets "#2", "#3" ... after it; a
// spinner's arrows are "<label> up" and "<label> down".

void record_widget(const std::string& name) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    std::string unique = name;
    int seen = 1;
    for (const auto& entry : shell().widget_map_this_frame) {
        if (entry.first == name || entry.first.rfind(name + "#", 0) == 0) ++seen;
    }
    if (seen > 1) unique += "#" + std::to_string(seen);
    shell().widget_map_this_frame.push_back(
        {unique, {int(min.x), int(min.y), int(max.x - min.x), int(max.y - min.y)}});
}

[[maybe_unused]] bool same_map(const WidgetMap& a, const WidgetMap& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !(a[i].second == b[i].second)) return false;
    }
    return true;
}

// The texts below the columns and whether each button is enabled, printed as
// "text <n> <text>" and "button <label> enabled|disabled" whenever they change, so
// tests read back what the panel says (the status line is text 1); likewise
// "spinner <label> <value>", "checkbox <label> on|off", "progress <text>" and
// "label <text>" for the static texts inside the panels.
[[maybe_unused]] void print_changed_states([[maybe_unused]] const PanelWindow& panel) {
#ifdef TWEENLY_WIDGET_MAP
    std::map<std::string, std::string>& printed = shell().printed_states;
    int text_number = 0;
    for (const auto& control : panel.controls) {
        std::string key;
        std::string line;
        if (control->kind == ControlKind::StaticText && control->below_columns) {
            key = "text " + std::to_string(++text_number);
            line = key + " " + control->label;
        } else if (control->kind == ControlKind::StaticText) {
            key = "label " + std::to_string(reinterpret_cast<std::uintptr_t>(control.get()));
            line = "label " + control->label;
        } else if (control->kind == ControlKind::Spinner) {
            key = "spinner " + control->label;
            line = key + " " + std::to_string(control->int_value);
        } else if (control->kind == ControlKind::ProgressBar) {
            key = "progress";
            line = key + " " + control->label;
        } else if (control->kind == ControlKind::Checkbox) {
            key = "checkbox " + control->label;
            line = key + (control->int_value ? " on" : " off");
        } else if (control->kind == ControlKind::Button) {
            key = "button " + control->label;
            line = key + (control->enabled && control->shown ? " enabled" : " disabled");
        } else {
            continue;
        }
        if (printed[key] == line) continue;
        printed[key] = line;
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
#endif
}

// Prints a layout only once it is the same two frames running.
void print_settled_widget_map() {
#ifdef TWEENLY_WIDGET_MAP
    if (same_map(shell().widget_map_this_frame, shell().widget_map_last_frame) &&
        !same_map(shell().widget_map_this_frame, shell().widget_map_printed)) {
        for (const auto& [name, rect] : shell().widget_map_this_frame) {
            std::printf("widget %d %d %d %d %s\n", rect.x, rect.y, rect.w, rect.h, name.c_str());
        }
        std::printf("widgets done\n");
        std::fflush(stdout);
        shell().widget_map_printed = shell().widget_map_this_frame;
    }
#endif
    shell().widget_map_last_frame = std::move(shell().widget_map_this_frame);
    shell().widget_map_this_frame.clear();
}

// =============================================================================
// [SECTION] Controls
// =============================================================================

constexpr float FIELD_WIDTH = 120.0f;
constexpr float NUMBER_WIDTH = 60.0f;

// A number being typed (NumberEdit): the field shows the control's value except
// while the user edits it; the typed text counts only when the edit ends (Enter or
// leaving the field) with a text other than the one it started from. Escape
// restores it.

// Puts the field's text in place of what is typed while the field is in use.
int replace_typed_text(ImGuiInputTextCallbackData* data) {
    NumberEdit& edit = *static_cast<NumberEdit*>(data->UserData);
    if (edit.replace_text) {
        edit.replace_text = false;
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, edit.text);
        data->SelectAll();
    }
    return 0;
}

std::string widget_id(const Control& control) {
    char id[32];
    std::snprintf(id, sizeof id, "##%p", static_cast<const void*>(&control));
    return id;
}

// An integer field, or a decimal field (a float, also in exponent form).
void draw_number_input(Control& control) {
    NumberEdit& edit = shell().number_edits[&control];
    const std::string id = widget_id(control);
    const bool decimal = control.kind == ControlKind::DecimalField;
    const bool changed_elsewhere = edit.editing && (decimal ? control.float_value != edit.float_at_start
                                                            : control.int_value != edit.int_at_start);
    if (!edit.editing || changed_elsewhere) {
        if (decimal) std::snprintf(edit.text, sizeof edit.text, "%g", static_cast<double>(control.float_value));
        else std::snprintf(edit.text, sizeof edit.text, "%d", control.int_value);
    }
    if (changed_elsewhere) {
        std::memcpy(edit.text_at_start, edit.text, sizeof edit.text);
        edit.int_at_start = control.int_value;
        edit.float_at_start = control.float_value;
        edit.replace_text = true;
    }
    ImGui::SetNextItemWidth(NUMBER_WIDTH);
    ImGui::InputText(id.c_str(), edit.text, sizeof edit.text,
                     (decimal ? ImGuiInputTextFlags_CharsScientific : ImGuiInputTextFlags_CharsDecimal) |
                         ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackAlways,
                     replace_typed_text, &edit);
    if (ImGui::IsItemActivated()) {
        edit.editing = true;
        std::memcpy(edit.text_at_start, edit.text, sizeof edit.text);
        edit.int_at_start = control.int_value;
        edit.float_at_start = control.float_value;
    }
    record_widget(control.label);
    if (ImGui::IsItemDeactivated()) {
        edit.editing = false;
        edit.replace_text = false;
        if (std::strcmp(edit.text, edit.text_at_start) != 0) {
            if (decimal) control.commit_decimal(edit.text);
            else control.commit_number(edit.text);
        }
    }
}

void draw_label_then(const Control& control) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(control.label.c_str());
    ImGui::SameLine();
}

void draw_text_field(Control& control) {
    char text[MAX_FIELD_TEXT + 1];
    std::snprintf(text, sizeof text, "%s", control.text.c_str());
    draw_label_then(control);
    ImGui::SetNextItemWidth(FIELD_WIDTH);
    if (ImGui::InputText(widget_id(control).c_str(), text, sizeof text)) control.edit_text(text);
    record_widget(control.label);
}

void draw_spinner(Control& control) {
    draw_label_then(control);
    draw_number_input(control);
    const std::string id = widget_id(control);
    ImGui::PushButtonRepeat(true);
    ImGui::SameLine(0, 2);
    if (ImGui::ArrowButton((id + "up").c_str(), ImGuiDir_Up)) control.spin(1);
    bool arrow_held = ImGui::IsItemActive();
    record_widget(control.label + " up");
    ImGui::SameLine(0, 2);
    if (ImGui::ArrowButton((id + "down").c_str(), ImGuiDir_Down)) control.spin(-1);
    arrow_held = arrow_held || ImGui::IsItemActive();
    record_widget(control.label + " down");
    ImGui::PopButtonRepeat();
    // Dragging a held arrow up or down moves the value one step per few pixels.
    constexpr float PIXELS_PER_STEP = 4.0f;
    const float dragged = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, PIXELS_PER_STEP).y;
    if (arrow_held && (dragged >= PIXELS_PER_STEP || dragged <= -PIXELS_PER_STEP)) {
        control.spin(-static_cast<int>(dragged / PIXELS_PER_STEP));
        ImGui::ResetMouseDragDelta(ImGuiMouseButton_Left);
    }
}

void draw_radio_group(PanelWindow& panel, Control& group) {
    for (Control* button : panel.children_of(&group)) {
        const std::string label = button->label + widget_id(*button);
        if (ImGui::RadioButton(label.c_str(), group.int_value == button->button_value)) {
            group.choose(button->button_value);
        }
        record_widget(button->label);
    }
}

// The curve in a square, y from float_low at the bottom to float_high at the top,
// the square (0, 0)..(1, 1) outlined inside it. A press near a handle grabs it and
// the drag carries it.
constexpr float CURVE_SIZE = 120.0f;

void draw_curve(Control& control) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(widget_id(control).c_str(), ImVec2(CURVE_SIZE, CURVE_SIZE));
    record_widget(control.label);
    const float* p = control.live_float;
    if (p == nullptr) return;
    const float span = control.float_high - control.float_low;
    auto at = [&](float x, float y) {
        return ImVec2(origin.x + x * CURVE_SIZE, origin.y + (control.float_high - y) / span * CURVE_SIZE);
    };
    auto curve_x = [&](float screen_x) { return (screen_x - origin.x) / CURVE_SIZE; };
    auto curve_y = [&](float screen_y) { return control.float_high - (screen_y - origin.y) / CURVE_SIZE * span; };
    const ImVec2 handles[2] = {at(p[0], p[1]), at(p[2], p[3])};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    int& grabbed = shell().grabbed_handle[&control];
    if (ImGui::IsItemActivated()) {
        grabbed = -1;
        float nearest = 10.0f * 10.0f;  // within 10 pixels
        for (int h = 0; h < 2; ++h) {
            const float dx = mouse.x - handles[h].x, dy = mouse.y - handles[h].y;
            if (dx * dx + dy * dy <= nearest) nearest = dx * dx + dy * dy, grabbed = h;
        }
    }
    if (ImGui::IsItemActive() && grabbed >= 0 && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        const float x = curve_x(mouse.x), y = curve_y(mouse.y);
        if (x != p[2 * grabbed] || y != p[2 * grabbed + 1]) control.drag_curve_handle(grabbed, x, y);
    }
    if (ImGui::IsItemDeactivated()) grabbed = -1;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(origin, ImVec2(origin.x + CURVE_SIZE, origin.y + CURVE_SIZE), true);
    draw->AddRectFilled(origin, ImVec2(origin.x + CURVE_SIZE, origin.y + CURVE_SIZE), IM_COL32(245, 245, 245, 255));
    draw->AddRect(at(0, 1), at(1, 0), IM_COL32(180, 180, 180, 255));
    const ImU32 ink = IM_COL32(60, 60, 60, 255);
    draw->AddLine(at(0, 0), handles[0], IM_COL32(120, 120, 120, 255));
    draw->AddLine(at(1, 1), handles[1], IM_COL32(120, 120, 120, 255));
    draw->AddBezierCubic(at(0, 0), handles[0], handles[1], at(1, 1), ink, 2.0f);
    for (const ImVec2& handle : handles) draw->AddCircleFilled(handle, 4.0f, IM_COL32(30, 60, 220, 255));
    draw->PopClipRect();
    draw->AddRect(origin, ImVec2(origin.x + CURVE_SIZE, origin.y + CURVE_SIZE), ink);
}

void draw_control(PanelWindow& panel, Control& control);

constexpr float PROGRESS_WIDTH = 270.0f;

// The text is written from the bar's left edge: ImGui's own overlay follows the
// filled part and is cut off at the right end of a full bar.
void draw_progress_bar(const Control& control) {
    ImGui::ProgressBar(control.fraction, ImVec2(PROGRESS_WIDTH, 0), "");
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText(ImVec2(min.x + padding.x, min.y + padding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), control.label.c_str());
    record_widget("Progress");
}

// Under the strip, a row of frame numbers (frame 1, every tenth, the current one
// in the current frame's blue); each is centred under its cell.
void draw_timeline_numbers(const Control& control, float left, float width) {
    const float gap = ImGui::CalcTextSize(" ").x;
    const int current = control.driven ? control.driven->int_value : 0;
    const std::vector<TimelineNumber> numbers =
        timeline_numbers(control.frame_count, current, width, ImGui::CalcTextSize("0").x, gap);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, ImGui::GetTextLineHeight()));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    std::string listed;
    for (const TimelineNumber& number : numbers) {
        const std::string text = std::to_string(number.frame);
        draw->AddText(ImVec2(left + number.left, row.y),
                      number.current ? IM_COL32(30, 60, 220, 255) : ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
        listed += number.current ? " [" + text + "]" : " " + text;
    }
    // What the panel shows of the current frame, printed by the tests' build
    // (TWEENLY_WIDGET_MAP) for each frame drawn to the screen when it changes: "frames
    // shown: spinner <its text>[ (typing)] timeline <frame> numbers <n> ... [<current>] ...".
    // The spinner's field was drawn earlier in this frame, with this text.
    const std::map<const Control*, NumberEdit>& edits = shell().number_edits;
    std::string spinner = "none";
    if (const auto edit = control.driven ? edits.find(control.driven) : edits.end(); edit != edits.end())
        spinner = std::string(edit->second.text) + (edit->second.editing ? " (typing)" : "");
    shell().frames_shown = "frames shown: spinner " + spinner + " timeline " + std::to_string(current) + " numbers" +
                           listed;
}

// The strip of frames: equal cells from left to right, a weak tick where any
// object has a key, a strong one where the selected object has one, and the
// current frame filled. Pressing or dragging in it picks the frame under the mouse.
void draw_timeline(Control& control, float width) {
    const int frames = control.frame_count;
    const float height = ImGui::GetFrameHeight();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(widget_id(control).c_str(), ImVec2(width, height));
    record_widget(control.label);
    if (frames > 0) {
        const int under = timeline_frame_at(ImGui::GetIO().MousePos.x, origin.x, width);
        if (ImGui::IsItemActivated()) control.press_frame(under);
        else if (ImGui::IsItemActive()) control.drag_to_frame(under);
        if (ImGui::IsItemDeactivated()) control.release_at_frame(under);
    }
    const float cell_width = width / float(frames);
    auto cell_left = [&](int frame) { return origin.x + float(frame - 1) * cell_width; };
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), IM_COL32(245, 245, 245, 255));
    const std::vector<int> marks = control.marks ? control.marks() : std::vector<int>();
    for (int frame = 1; frame <= frames && frame < int(marks.size()); ++frame) {
        if (marks[frame] == 0) continue;
        const bool strong = marks[frame] >= 2;
        const bool picked = marks[frame] >= 3 && control.grabbed_from == 0;
        const float inset = strong ? 0 : height * 0.45f;
        draw->AddRectFilled(ImVec2(cell_left(frame), origin.y + inset),
                            ImVec2(cell_left(frame) + std::max(cell_width, 2.0f), origin.y + height),
                            picked   ? IM_COL32(255, 170, 0, 255)
                            : strong ? IM_COL32(200, 30, 30, 255)
                                     : IM_COL32(120, 120, 120, 255));
    }
    // A key that eases has a dot over its mark, a hold a square.
    const std::vector<int> timings = control.timings ? control.timings() : std::vector<int>();
    for (int frame = 1; frame <= frames && frame < int(timings.size()); ++frame) {
        if (timings[frame] == 0) continue;
        const ImVec2 centre(cell_left(frame) + std::max(cell_width, 2.0f) * 0.5f, origin.y + 3.5f);
        const ImU32 colour = IM_COL32(20, 20, 20, 255);
        if (timings[frame] == 1) draw->AddCircleFilled(centre, 2.5f, colour);
        else draw->AddRectFilled(ImVec2(centre.x - 2.5f, centre.y - 2.5f), ImVec2(centre.x + 2.5f, centre.y + 2.5f), colour);
    }
    if (control.grabbed_from != 0) {  // the carried key, where it would land
        const int frame = control.carried_to;
        draw->AddRectFilled(ImVec2(cell_left(frame), origin.y),
                            ImVec2(cell_left(frame) + std::max(cell_width, 2.0f), origin.y + height),
                            IM_COL32(255, 170, 0, 255));
    }
    const int current = control.driven ? control.driven->int_value : 0;
    const ImU32 current_colour = IM_COL32(30, 60, 220, 255);
    if (current >= 1 && current <= frames) {
        draw->AddRect(ImVec2(cell_left(current) - 1, origin.y),
                      ImVec2(cell_left(current) + std::max(cell_width, 2.0f) + 1, origin.y + height),
                      current_colour, 0, 0, 2.0f);
    }
    draw->AddRect(origin, ImVec2(origin.x + width, origin.y + height), IM_COL32(60, 60, 60, 255));
    draw_timeline_numbers(control, origin.x, width);
}

// An etched frame around the panel's controls with its name, if it has one, in the
// top edge.
void draw_titled_panel(PanelWindow& panel, Control& frame) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float padding = style.ItemSpacing.x;
    const bool titled = !frame.label.empty();
    const float title_height = titled ? ImGui::GetTextLineHeight() : 0.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();

    ImGui::SetCursorScreenPos(ImVec2(origin.x + padding, origin.y + title_height + padding * 0.5f));
    ImGui::BeginGroup();
    // Below the columns a panel is one row: its controls side by side (the
    // choices of an offer and what they act on).
    bool first = true;
    for (Control* child : panel.children_of(&frame)) {
        if (!child->shown) continue;
        if (frame.below_columns && !first) ImGui::SameLine();
        first = false;
        draw_control(panel, *child);
    }
    ImGui::EndGroup();

    const ImVec2 title_size = ImGui::CalcTextSize(frame.label.c_str());
    ImVec2 max = ImGui::GetItemRectMax();
    max.x = std::max(max.x + padding, origin.x + title_size.x + 4 * padding);
    max.y += padding;
    const float top = origin.y + title_height * 0.5f;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 shadow = IM_COL32(60, 60, 60, 255);
    const ImU32 light = IM_COL32(200, 200, 200, 255);
    draw->AddRect(ImVec2(origin.x + 1, top + 1), ImVec2(max.x + 1, max.y + 1), light);
    draw->AddRect(ImVec2(origin.x, top), max, shadow);
    if (titled) {
        const ImVec2 title_at(origin.x + 2 * padding, origin.y);
        draw->AddRectFilled(ImVec2(title_at.x - 2, title_at.y),
                            ImVec2(title_at.x + title_size.x + 2, title_at.y + title_height),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        draw->AddText(title_at, ImGui::GetColorU32(ImGuiCol_Text), frame.label.c_str());
    }

    // The whole frame becomes one item, so its size can be measured.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(max.x - origin.x, max.y - origin.y));
}

// A text with room kept for its longest words: one item as wide as the wider of
// the two, the text drawn at its left.
void draw_static_text(const Control& control) {
    if (control.room_for.empty()) return ImGui::TextUnformatted(control.label.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::CalcTextSize(control.label.c_str()).x,
                                 ImGui::CalcTextSize(control.room_for.c_str()).x);
    ImGui::Dummy(ImVec2(width, ImGui::GetTextLineHeight()));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), control.label.c_str());
}

void draw_control(PanelWindow& panel, Control& control) {
    if (!control.shown) return;
    ImGui::BeginDisabled(!control.enabled);
    switch (control.kind) {
    case ControlKind::Panel: draw_titled_panel(panel, control); break;
    case ControlKind::StaticText: draw_static_text(control); break;
    case ControlKind::Button:
        if (ImGui::Button((control.label + widget_id(control)).c_str())) control.click();
        record_widget(control.label);
        break;
    case ControlKind::Checkbox: {
        bool checked = control.int_value != 0;
        if (ImGui::Checkbox((control.label + widget_id(control)).c_str(), &checked)) {
            control.toggle();
        }
        record_widget(control.label);
        break;
    }
    case ControlKind::Spinner: draw_spinner(control); break;
    case ControlKind::TextField: draw_text_field(control); break;
    case ControlKind::NumberField:
    case ControlKind::DecimalField:
        draw_label_then(control);
        draw_number_input(control);
        break;
    case ControlKind::RadioGroup: draw_radio_group(panel, control); break;
    case ControlKind::ProgressBar: draw_progress_bar(control); break;
    case ControlKind::Timeline: draw_timeline(control, 300.0f); break;
    case ControlKind::Curve: draw_curve(control); break;
    case ControlKind::RadioButton:
    case ControlKind::Column: break;
    }
    ImGui::EndDisabled();
}

// =============================================================================
// [SECTION] Layout
// =============================================================================
// Columns side by side, a vertical bar between them where asked. Within a column
// a panel aligned left starts at the column's left edge; the others are centred
// on the column's width as it was measured in the previous frame.

void draw_column(PanelWindow& panel, const std::vector<Control*>& items, int column) {
    ImGui::BeginGroup();
    const float left = ImGui::GetCursorPosX();
    float widest = 0;
    for (Control* item : items) {
        if (item->alignment == Alignment::Centre) {
            const float free_width = shell().measured_column_width[column] - shell().measured_width[item];
            if (free_width > 0) ImGui::SetCursorPosX(left + free_width * 0.5f);
        } else {
            ImGui::SetCursorPosX(left);
        }
        draw_control(panel, *item);
        shell().measured_width[item] = ImGui::GetItemRectSize().x;
        widest = std::max(widest, shell().measured_width[item]);
    }
    ImGui::EndGroup();
    shell().measured_column_width[column] = widest;
}

// Returns the size the content needs.
ImVec2 draw_panel_content(PanelWindow& panel) {
    const ImGuiStyle& style = ImGui::GetStyle();
    std::vector<std::vector<Control*>> columns(1);
    std::vector<bool> bar_before(1, false);
    std::vector<Control*> below;
    for (Control* item : panel.children_of(nullptr)) {
        if (item->below_columns) {
            below.push_back(item);
        } else if (item->kind == ControlKind::Column) {
            columns.emplace_back();
            bar_before.push_back(item->vertical_bar);
        } else {
            columns.back().push_back(item);
        }
    }

    std::vector<float> bar_x;
    ImGui::BeginGroup();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (column > 0) {
            ImGui::SameLine(0, style.ItemSpacing.x);
            if (bar_before[column]) {
                bar_x.push_back(ImGui::GetCursorScreenPos().x);
                ImGui::Dummy(ImVec2(2, 1));
                ImGui::SameLine(0, style.ItemSpacing.x);
            }
        }
        draw_column(panel, columns[column], int(column));
    }
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (float x : bar_x) {
        draw->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), IM_COL32(60, 60, 60, 255));
        draw->AddLine(ImVec2(x + 1, min.y), ImVec2(x + 1, max.y), IM_COL32(200, 200, 200, 255));
    }
    // The rows below the columns wrap at the columns' width, so a long message
    // makes the window taller, never wider, and no column moves. Buttons that
    // follow one another share a row (the choices of an offer or a question).
    if (!below.empty()) {
        ImGui::Separator();
        ImGui::PushTextWrapPos(max.x);
        int text_number = 0;
        bool after_button = false;
        for (Control* item : below) {
            if (!item->shown) continue;
            const bool button = item->kind == ControlKind::Button;
            if (button && after_button) ImGui::SameLine();
            after_button = button;
            if (item->kind == ControlKind::StaticText) {
                ImGui::TextWrapped("%s", item->label.c_str());
                record_widget("text " + std::to_string(++text_number));
            } else if (item->kind == ControlKind::Timeline) {
                draw_timeline(*item, max.x - min.x);
            } else {
                draw_control(panel, *item);
            }
        }
        ImGui::PopTextWrapPos();
        max.y = std::max(max.y, ImGui::GetItemRectMax().y);
    }
    return ImVec2(max.x - min.x + 2 * style.WindowPadding.x,
                  max.y - min.y + 2 * style.WindowPadding.y);
}

// Fits the GLUT window to the content; ImGui's own auto-resize would shrink it
// step by step, clamped to the display size.
void fit_window(const ImVec2& content) {
    const int width = int(content.x + 0.5f);
    const int height = int(content.y + 0.5f);
    if (width != glutGet(GLUT_WINDOW_WIDTH) || height != glutGet(GLUT_WINDOW_HEIGHT)) {
        glutReshapeWindow(width, height);
    }
}

// The last ImGui frame drawn, into the panel window's back buffer.
void show_frame() {
    const ImGuiIO& io = ImGui::GetIO();
    glViewport(0, 0, int(io.DisplaySize.x), int(io.DisplaySize.y));
    glClearColor(0.85f, 0.85f, 0.85f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
#ifdef TWEENLY_WIDGET_MAP
    std::string& frames_shown_printed = shell().frames_shown_printed;
    if (shell().frames_shown != frames_shown_printed) {
        std::printf("%s\n", shell().frames_shown.c_str());
        std::fflush(stdout);
        frames_shown_printed = shell().frames_shown;
    }
#endif
}

// One ImGui frame over the whole panel window, shown when `render` says so.
void draw_frame(PanelWindow& panel, bool render) {
    ImGuiIO& io = ImGui::GetIO();
    int& last_time_ms = shell().last_time_ms;
    const int now_ms = glutGet(GLUT_ELAPSED_TIME);
    io.DeltaTime = now_ms > last_time_ms ? (now_ms - last_time_ms) / 1000.0f : 0.001f;
    last_time_ms = now_ms;

    ImGui_ImplOpenGL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ImVec2 content = draw_panel_content(panel);
    ImGui::End();
    ImGui::Render();
    print_settled_widget_map();
    print_changed_states(panel);
    if (render) show_frame();
    fit_window(content);
}

// =============================================================================
// [SECTION] Window
// =============================================================================

// Keeps a text field's caret blinking and a held arrow repeating: no idle
// callback exists, so a short timer wakes the panel while a widget is active.
constexpr int ACTIVE_WIDGET_TICK_MS = 50;

void on_panel_timer(int) {
    shell().timer_pending = false;
    if (glutGetWindow() == 0 || shell().panel_window_id == 0) return;
    const int previous = glutGetWindow();
    glutSetWindow(shell().panel_window_id);
    glutPostRedisplay();
    glutSetWindow(previous);
}

void on_panel_display() {
    // Events change ImGui's state one frame at a time; only the last frame is shown.
    // A value that changes while a frame is drawn (an arrow of the Frame spinner, a
    // pick in the timeline) reaches the controls drawn before the change only in the
    // next frame: that one is shown instead, so that they all agree.
    bool last = false;
    do {
        feed_one_frame();
        last = shell().input_queue.empty();
        shell().values_changed_in_frame = false;
        draw_frame(*shell().shown_panel, false);
    } while (!last);
    if (shell().values_changed_in_frame) draw_frame(*shell().shown_panel, true);
    else show_frame();
    glutSwapBuffers();

    if (shell().settle_frames_left > 0) {
        --shell().settle_frames_left;
        glutPostRedisplay();
    } else if (ImGui::IsAnyItemActive() && !shell().timer_pending) {
        shell().timer_pending = true;
        glutTimerFunc(ACTIVE_WIDGET_TICK_MS, on_panel_timer, 0);
    }
}

void on_panel_reshape(int width, int height) {
    ImGui::GetIO().DisplaySize = ImVec2(float(width), float(height));
    glViewport(0, 0, width, height);
    glutPostRedisplay();
}

}  // namespace

void flush_panel_input() {
    if (shell().panel_window_id == 0 || shell().input_queue.empty()) return;
    const int previous = glutGetWindow();
    glutSetWindow(shell().panel_window_id);
    do {
        feed_one_frame();
        draw_frame(*shell().shown_panel, false);
    } while (!shell().input_queue.empty());
    shell().settle_frames_left = SETTLE_FRAMES;
    glutPostRedisplay();
    if (previous != 0) glutSetWindow(previous);
}

void request_panel_redisplay() {
    shell().values_changed_in_frame = true;
    if (shell().panel_window_id == 0) return;
    shell().settle_frames_left = SETTLE_FRAMES;
    glutPostWindowRedisplay(shell().panel_window_id);
}

void set_panel_editor_key_handler(void (*handler)(unsigned char key, int modifiers)) {
    shell().editor_key_handler = handler;
}

void close_panel_window() {
    if (shell().panel_window_id == 0) return;
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::DestroyContext();
    shell().input_queue.clear();
    shell().panel_window_id = 0;
}

int open_panel_window(PanelWindow& panel) {
    const int previous = glutGetWindow();
    shell().shown_panel = &panel;
    shell().settle_frames_left = SETTLE_FRAMES;
    shell().widget_map_printed.clear();  // a panel made again prints its layout again once settled
    glutInitWindowPosition(panel.x, panel.y);
    glutInitWindowSize(400, 300);  // refitted to the controls on the first frames
    shell().panel_window_id = glutCreateWindow(panel.title.c_str());

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    set_key_map(io);
    ImGui::StyleColorsLight();
    ImGui_ImplOpenGL2_Init();

    glutDisplayFunc(on_panel_display);
    glutReshapeFunc(on_panel_reshape);
    glutMouseFunc(on_panel_mouse);
    glutMotionFunc(on_panel_motion);
    glutPassiveMotionFunc(on_panel_motion);
    glutKeyboardFunc(on_panel_key);
    glutKeyboardUpFunc(on_panel_key_up);
    glutSpecialFunc(on_panel_special);
    glutSpecialUpFunc(on_panel_special_up);

    if (previous != 0) glutSetWindow(previous);
    return shell().panel_window_id;
}
