#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
class GUIDisplayStateTest : public testing::Test
{
protected:
    void SetUp() override { CreateGUIDisplayStates(); }
    void TearDown() override { DestroyGUIDisplayStates(); }

    GUIDisplayState& State() { return *FindGUIDisplayState(0); }

    // One OnGUI pass over the list asking IDs for the hints, with the event of the given type.
    std::vector<int> Pass(ControlIDList& ids, std::initializer_list<int> hints, int type = InputEvent::kRepaint,
                          int focus = kGUIFocusNative)
    {
        State().GetEvent().type = type;
        State().BeginOnGUI(ids);
        std::vector<int> result;
        for (int hint : hints)
            result.push_back(State().GetControlID(hint, focus));
        State().EndOnGUI();
        return result;
    }
};
} // namespace

TEST_F(GUIDisplayStateTest, ControlIDsStayStableAcrossPassesByHintOrder)
{
    ControlIDList ids;
    const std::vector<int> first = Pass(ids, {1, 2, 1}, 8);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[2]);
    EXPECT_EQ(Pass(ids, {1, 2, 1}), first);
    // Skipping the second control keeps the IDs of the two others.
    EXPECT_EQ(Pass(ids, {1, 1}), (std::vector<int>{first[0], first[2]}));
    EXPECT_EQ(Pass(ids, {1, 2, 1}), first);

    // While the event is used every request is -1 and the cursor stays: the next request still matches entry 0.
    State().GetEvent().type = InputEvent::kUsed;
    State().BeginOnGUI(ids);
    EXPECT_EQ(State().GetControlID(1, kGUIFocusNative), -1);
    State().GetEvent().type = InputEvent::kRepaint;
    EXPECT_EQ(State().GetControlID(1, kGUIFocusNative), first[0]);
    State().EndOnGUI();

    // Outside OnGUI the permanent counter answers, one number after the other, and later controls come after it.
    const int permanent = State().GetControlID(7, kGUIFocusNative);
    EXPECT_EQ(State().GetControlID(7, kGUIFocusNative), permanent + 1);
    ControlIDList other;
    EXPECT_EQ(Pass(other, {3})[0], permanent + 2);
}

TEST_F(GUIDisplayStateTest, TabCyclesThroughTheFocusableControlsOfAllLists)
{
    ControlIDList a;
    ControlIDList b;
    const std::vector<int> idsA = Pass(a, {1, 1}, 8, kGUIFocusKeyboard);
    const std::vector<int> idsB = Pass(b, {1, 1}, 8, kGUIFocusKeyboard);
    ControlIDList* lists[] = {&a, &b};
    struct Case
    {
        int focused;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {idsB[1], true, idsA[0]}, // last control of the last list -> first of the first
        {0, false, idsB[1]},      // nothing focused, Shift+Tab -> the very last
        {0, true, idsA[0]},       // nothing focused, Tab -> the very first
        {idsA[0], true, idsA[1]}, // within a list
        {idsA[1], true, idsB[0]}, // to the next list
        {idsB[0], false, idsA[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        State().keyboardControl = c.focused;
        Pass(a, {1, 1}, InputEvent::kKeyDown, kGUIFocusKeyboard);
        Pass(b, {1, 1}, InputEvent::kKeyDown, kGUIFocusKeyboard);
        EXPECT_EQ(CycleKeyboardFocus(State(), lists, 2, c.forward), c.expected);
        EXPECT_EQ(State().keyboardControl, c.expected);
    }

    // Controls that cannot take focus leave nothing to cycle to.
    ControlIDList plain;
    Pass(plain, {1}, InputEvent::kKeyDown, kGUIFocusNative);
    ControlIDList* only[] = {&plain};
    EXPECT_EQ(CycleKeyboardFocus(State(), only, 1, true), 0);
}

TEST_F(GUIDisplayStateTest, EventTypesDependOnClipEnabledAndHotControl)
{
    GUIDisplayState& state = State();
    InputEvent& event = state.GetEvent();
    event.type = InputEvent::kMouseDown;
    event.mousePosition = Vector2f(50.0f, 50.0f);
    state.clipStack.Begin(event);
    state.clipStack.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), Vector2f(), false);
    // A press outside the current clip reads as "ignore" while its stored type stays a press.
    EXPECT_EQ(GetEffectiveEventType(state, event), InputEvent::kIgnore);
    EXPECT_EQ(event.type, InputEvent::kMouseDown);
    EXPECT_EQ(GetTypeForControl(state, event, 5), InputEvent::kIgnore);
    // The control holding the mouse still sees it; other controls too once the mouse is inside.
    state.shared->hotControl = 5;
    EXPECT_EQ(GetTypeForControl(state, event, 5), InputEvent::kMouseDown);
    EXPECT_EQ(GetTypeForControl(state, event, 6), InputEvent::kIgnore);
    event.type = InputEvent::kKeyDown;
    state.keyboardControl = 6;
    EXPECT_EQ(GetTypeForControl(state, event, 6), InputEvent::kKeyDown);
    state.shared->hotControl = 0;
    state.clipStack.Pop(event);
    event.type = InputEvent::kMouseDown;
    EXPECT_EQ(GetEffectiveEventType(state, event), InputEvent::kMouseDown);

    // A disabled GUI passes only repaint, layout and used events.
    state.enabled = 0;
    for (int type : {0, 4, 6, 7, 8, 12}) {
        event.type = type;
        const int expected = type == 7 || type == 8 || type == 12 ? type : InputEvent::kIgnore;
        EXPECT_EQ(GetEffectiveEventType(state, event), expected) << type;
        EXPECT_EQ(GetTypeForControl(state, event, 1), expected) << type;
    }
    state.clipStack.End(event);
}

TEST_F(GUIDisplayStateTest, ControlNamesBindToTheLatestControl)
{
    ControlIDList ids;
    State().GetEvent().type = 8;
    State().BeginOnGUI(ids);
    State().SetNextControlName("name");
    const int first = State().GetControlID(1, kGUIFocusKeyboard);
    State().SetNextControlName("name");
    const int second = State().GetControlID(1, kGUIFocusKeyboard);
    // A passive control leaves the pending name for the next one.
    State().SetNextControlName("other");
    State().GetControlID(2, kGUIFocusPassive);
    const int third = State().GetControlID(3, kGUIFocusKeyboard);
    State().EndOnGUI();
    State().keyboardControl = second;
    EXPECT_EQ(State().GetNameOfFocusedControl(), "name");
    State().keyboardControl = first;
    EXPECT_EQ(State().GetNameOfFocusedControl(), "");
    State().keyboardControl = third;
    EXPECT_EQ(State().GetNameOfFocusedControl(), "other");
    // Naming an ID again drops its old name.
    State().BeginOnGUI(ids);
    State().GetControlID(1, kGUIFocusKeyboard);
    State().SetNextControlName("renamed");
    State().GetControlID(1, kGUIFocusKeyboard);
    State().EndOnGUI();
    State().keyboardControl = second;
    EXPECT_EQ(State().GetNameOfFocusedControl(), "renamed");
    EXPECT_EQ(State().namedControls->count("name"), 0u);
}

TEST_F(GUIDisplayStateTest, TheDisplayStackRefusesThe129thEntryAndLookupsRefuseForeignDisplays)
{
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
    ASSERT_TRUE(PushGUIDisplay(3));
    EXPECT_EQ(GetCurrentGUIDisplay(), 3);
    EXPECT_EQ(FindCurrentGUIDisplayState(), FindGUIDisplayState(3));
    for (int i = 1; i < kGUIDisplayStackCapacity; ++i)
        ASSERT_TRUE(PushGUIDisplay(1));
    ReportCapture capture;
    EXPECT_FALSE(PushGUIDisplay(2));
    EXPECT_TRUE(capture.Contains("nested more than 128 deep"));
    EXPECT_EQ(GetCurrentGUIDisplay(), 1);
    for (int i = 0; i < kGUIDisplayStackCapacity; ++i)
        PopGUIDisplay();
    EXPECT_EQ(GetCurrentGUIDisplay(), 0);
    ASSERT_NE(FindGUIDisplayState(7), nullptr);
    EXPECT_EQ(FindGUIDisplayState(7)->displayIndex, 7);
    // Every lookup by display refuses indices outside 0-7, the manager's tables too.
    GUIManager manager;
    manager.SetLastInputTime(7, 2.0f);
    for (int display : {-1, 8, 1 << 20, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(display);
        EXPECT_EQ(FindGUIDisplayState(display), nullptr);
        EXPECT_FALSE(PushGUIDisplay(display));
        EXPECT_EQ(GetCurrentGUIDisplay(), 0);
        EXPECT_EQ(manager.GetLastEvent(display), nullptr);
        EXPECT_EQ(manager.GetPersistentState(display), nullptr);
        manager.SetLastInputTime(display, 1.0f);
        manager.SetWindowsAteLastEvent(display, true);
        EXPECT_EQ(manager.GetLastInputTime(display), 0.0f);
    }
    EXPECT_EQ(manager.GetLastInputTime(7), 2.0f);
}
