// SPDX-License-Identifier: GPL-3.0-or-later
// The panel layer's rules: live variables, limits, which actions call back and
// which do not, and the window a callback runs in.
#include "app/panel.h"
#include "editor/editor_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Acts on the controls of a PanelWindow and compares what followed with a list of expected lines.
// The fixture swaps editor hooks for lambdas that log redisplays to `events` and keep the current
// window in a plain variable; record_callback logs to the same list. Each logged line carries
// `live` as it stood at that moment, so comparing the list checks the count, order and timing of
// writes, redisplays and callbacks. The tests share this state, so SetUp resets it, and a test
// clears `events` again where its own preparation may have logged something.
constexpr int MAIN_WINDOW = 7;
// Must differ from MAIN_WINDOW: tests start in window 9, so "in window 7" in the log can only come
// from a switch made before the callback.
constexpr int PANEL_WINDOW = 9;

std::vector<std::string> events;
int current_window = PANEL_WINDOW;
// The variable most controls here are bound to by address; the log prints it to show whether a
// write came before or after a notification.
int live = 0;

void record_callback(int id) {
    events.push_back("callback " + std::to_string(id) + " in window " +
                     std::to_string(current_window) + ", live " + std::to_string(live));
}

class PanelLayer : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        current_window = PANEL_WINDOW;
        live = 0;
        editor_hooks.current_window = [] { return current_window; };
        editor_hooks.set_current_window = [](int window) { current_window = window; };
        // Logs the window it is asked to redisplay, not the current one, so "redisplay 7" shows
        // that the main window was the target.
        editor_hooks.post_redisplay = [](int window) {
            events.push_back("redisplay " + std::to_string(window) + ", live " +
                             std::to_string(live));
        };
        panel.set_main_gfx_window(MAIN_WINDOW);
        box = panel.add_panel("Box");
    }
    // Puts default hooks back, so that these lambdas do not stay installed for tests that run
    // after this fixture.
    void TearDown() override { editor_hooks = EditorHooks{}; }

    PanelWindow panel;
    Control* box = nullptr;
};

TEST_F(PanelLayer, ControlTakesItsLiveVariableWithoutWritingIt) {
    live = 42;
    Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
    EXPECT_EQ(spinner->int_value, 42);
    char text[TEXT_FIELD_SIZE] = "walk";
    Control* field = panel.add_text_field_to_panel(box, "Filename", text, -1, nullptr);
    EXPECT_EQ(field->text, "walk");
    EXPECT_TRUE(events.empty());
}

TEST_F(PanelLayer, SetIntValWritesTheLiveVariableThenRedisplaysWithoutCallback) {
    Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
    spinner->set_int_val(5);
    EXPECT_EQ(live, 5);
    // "live 5" shows that the write came first; a redisplay before it would have logged "live 0".
    EXPECT_EQ(events, (std::vector<std::string>{"redisplay 7, live 5"}));
}

TEST_F(PanelLayer, LimitsReplaceAnOutOfRangeValueByTheLowLimitAtOnce) {
    struct Case {
        int start;
        int expected;
        bool written;
    };
    // Setting limits sends a value outside them to the low limit from either side: 200 becomes 1,
    // not 100. The limits are inclusive, so 100 stays and nothing is logged.
    for (const Case& c : {Case{0, 1, true}, Case{200, 1, true}, Case{50, 50, false},
                          Case{100, 100, false}}) {
        events.clear();
        live = c.start;
        Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
        spinner->set_int_limits(1, 100);
        EXPECT_EQ(spinner->int_value, c.expected) << "start " << c.start;
        EXPECT_EQ(live, c.expected) << "start " << c.start;
        EXPECT_EQ(events.size(), c.written ? 1u : 0u) << "start " << c.start;
    }
}

TEST_F(PanelLayer, LaterValuesAreClampedIntoTheLimits) {
    Control* field = panel.add_number_field_to_panel(box, "Number Of Samples", &live, -1, nullptr);
    field->set_int_limits(1, 81);
    // Once limits are set, a value goes to the nearer one instead: 200 gives 81 and -5 gives 1.
    field->set_int_val(200);
    EXPECT_EQ(live, 81);
    field->set_int_val(-5);
    EXPECT_EQ(live, 1);
}

TEST_F(PanelLayer, TypedNumbersAreClampedAndAnEmptyFieldCountsAsZero) {
    struct Case {
        const char* typed;
        int expected;
    };
    Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
    spinner->set_int_limits(1, 81);
    // Text without a number counts as 0, which the low limit raises to 1. The last row has more
    // digits than a 32-bit int can hold and must still end at 81, not wrap round.
    for (const Case& c : {Case{"200", 81}, Case{"0", 1}, Case{"-5", 1}, Case{"", 1},
                          Case{"abc", 1}, Case{" 42", 42}, Case{"99999999999999", 81}}) {
        events.clear();
        spinner->commit_number(c.typed);
        EXPECT_EQ(live, c.expected) << '"' << c.typed << '"';
        // Typing and Enter (or leaving the field) is a change made by the user.
        ASSERT_EQ(events.size(), 2u) << '"' << c.typed << '"';
        // The callback comes even when the value stays the same: the rows "0", "-5", "" and "abc"
        // follow each other with `live` already at 1, and each still logs two events.
        EXPECT_EQ(events[1], "callback -1 in window 7, live " + std::to_string(c.expected));
    }
}

// A decimal field as a number field, for a float: typed values held to the limits
// and called back; what is no finite number changes nothing and calls nothing.
TEST_F(PanelLayer, DecimalFieldsTakeTypedFloatsWithinTheirLimits) {
    static float value = 0.25f;
    Control* field = panel.add_decimal_field_to_panel(box, "Y1", &value, -1, record_callback);
    EXPECT_EQ(field->float_value, 0.25f);
    field->set_float_limits(-5.0f, 5.0f);
    EXPECT_TRUE(events.empty()) << "a value within the limits is not written";
    struct Case {
        const char* typed;
        float expected;
        bool called_back;
    };
    // Row order matters: the four rejected rows expect 0.5 because the " .5" row left it there.
    // "inf" is refused, not clamped to 5, while "2e1" is read as 20 and then clamped.
    const Case cases[] = {{"1.55", 1.55f, true}, {"-7", -5.0f, true}, {"2e1", 5.0f, true},  {" .5", 0.5f, true},
                          {"abc", 0.5f, false},  {"", 0.5f, false},   {"inf", 0.5f, false}, {"nan", 0.5f, false}};
    for (const Case& c : cases) {
        events.clear();
        field->commit_decimal(c.typed);
        EXPECT_EQ(value, c.expected) << '"' << c.typed << '"';
        EXPECT_EQ(field->float_value, c.expected) << '"' << c.typed << '"';
        EXPECT_EQ(events.size(), c.called_back ? 2u : 0u) << '"' << c.typed << '"';
    }
    events.clear();
    field->set_float_val(9.0f);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(events.size(), 1u) << "a redisplay, no callback";
    field->disable();
    // 1 lies within the limits, so a value still at 5 shows that the input was ignored, not
    // clamped.
    field->commit_decimal("1");
    EXPECT_EQ(value, 5.0f) << "a disabled field ignores the user";
}

TEST_F(PanelLayer, CallbacksRunInTheMainWindowWhichIsLeftAfterwards) {
    Control* button = panel.add_button_to_panel(box, "Render!", 0, record_callback);
    button->click();
    // The button's callback comes first, then the main window is redisplayed.
    EXPECT_EQ(events, (std::vector<std::string>{"callback 0 in window 7, live 0",
                                                "redisplay 7, live 0"}));
    // The log showed window 7 during the callback, so finding 9 here proves that the earlier
    // window was restored.
    EXPECT_EQ(current_window, PANEL_WINDOW);
}

TEST_F(PanelLayer, CheckboxCallsBackAfterEveryToggleWithTheValueWritten) {
    Control* checkbox = panel.add_checkbox_to_panel(box, "Antialias", &live, -1, record_callback);
    checkbox->toggle();
    checkbox->toggle();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "redisplay 7, live 1", "callback -1 in window 7, live 1",
                          "redisplay 7, live 0", "callback -1 in window 7, live 0"}));
}

TEST_F(PanelLayer, SpinnerArrowsCallBackOnlyWhenTheValueChanges) {
    Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
    spinner->set_int_limits(1, 3);
    // Setting the limits 1 to 3 has just moved `live` from 0 to 1 and logged a redisplay, which is
    // not part of what the arrows do.
    events.clear();
    spinner->spin(1);
    spinner->spin(5);   // held or dragged: several steps, stopped at the limit
    spinner->spin(1);   // already at the limit: no change
    spinner->spin(-1);
    // The values run 1, 2, 3, 3, 2. The five-step spin logs one pair for its final value, not one
    // per step, and the spin at the limit logs nothing.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "redisplay 7, live 2", "callback -1 in window 7, live 2",
                          "redisplay 7, live 3", "callback -1 in window 7, live 3",
                          "redisplay 7, live 2", "callback -1 in window 7, live 2"}));
}

TEST_F(PanelLayer, RadioGroupCallsBackOnlyForADifferentButton) {
    Control* group = panel.add_radiogroup_to_panel(box, &live, -1, record_callback);
    // Buttons get their values from the order they are added, starting at 0; that value is what a
    // choice writes to the live variable.
    EXPECT_EQ(panel.add_radiobutton_to_group(group, "This Frame Only")->button_value, 0);
    EXPECT_EQ(panel.add_radiobutton_to_group(group, "Multiple Frames")->button_value, 1);
    // `live` is already 0, so choosing button 0 changes nothing and must stay silent.
    group->choose(0);
    EXPECT_TRUE(events.empty());
    group->choose(1);
    group->choose(1);
    EXPECT_EQ(events, (std::vector<std::string>{"redisplay 7, live 1",
                                                "callback -1 in window 7, live 1"}));
}

TEST_F(PanelLayer, DisabledControlsIgnoreTheUserButKeepTheirValue) {
    // Starts at 3 so that choose(0) would be a visible change if the disabled group accepted it.
    int other = 3;
    Control* spinner = panel.add_spinner_to_panel(box, "Frame", &live, -1, record_callback);
    Control* checkbox = panel.add_checkbox_to_panel(box, "Antialias", &live, -1, record_callback);
    Control* group = panel.add_radiogroup_to_panel(box, &other, -1, record_callback);
    Control* button = panel.add_button_to_panel(box, "Render!", 0, record_callback);
    for (Control* control : {spinner, checkbox, group, button}) control->disable();
    spinner->spin(1);
    spinner->commit_number("9");
    checkbox->toggle();
    group->choose(0);
    button->click();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(live, 0);
    EXPECT_EQ(other, 3);

    // The program still sets a disabled control's value, and enabling keeps it.
    spinner->set_int_val(4);
    spinner->enable();
    EXPECT_EQ(spinner->int_value, 4);
    // Spinning from 4 to 5 shows that the control works again and continues from the value set
    // while it was disabled.
    spinner->spin(1);
    EXPECT_EQ(live, 5);
}

TEST_F(PanelLayer, TextFieldsHoldAtMost298CharactersAndNeverCallBack) {
    char text[TEXT_FIELD_SIZE];
    // Filling the buffer with 'x' exposes a missing terminator: the string read back would run on
    // past the 298 copied characters.
    std::fill(std::begin(text), std::end(text), 'x');
    text[0] = '\0';
    Control* field = panel.add_text_field_to_panel(box, "Render Out:", text, -1, record_callback);
    field->edit_text(std::string(400, 'a'));
    EXPECT_EQ(std::string(text), std::string(MAX_FIELD_TEXT, 'a'));
    field->edit_text("walk");
    // The shorter text must bring its own terminator, or the rest of the earlier run of 'a' would
    // still follow "walk".
    EXPECT_STREQ(text, "walk");
    // The field was given record_callback, yet each edit logs only a redisplay.
    EXPECT_EQ(events, (std::vector<std::string>{"redisplay 7, live 0", "redisplay 7, live 0"}));
}

TEST_F(PanelLayer, SetTextReplacesAStaticText) {
    Control* text = panel.add_statictext_to_panel(box, "Object ID:");
    text->set_text("Object ID: 2");
    EXPECT_EQ(text->label, "Object ID: 2");
    // Unlike a change to a text field, replacing a static text does not even ask for a redisplay.
    EXPECT_TRUE(events.empty());
}

}  // namespace
