#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The window list without scripts: declarations, order, focus, the modal window, queries and refused calls.
namespace {
class GUIWindowListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIDisplayStates();
        State().clipStack.Begin(State().GetEvent());
    }
    void TearDown() override { DestroyGUIDisplayStates(); }

    GUIDisplayState& State() { return *FindGUIDisplayState(0); }
    GUIWindowList& List() { return *State().windows; }

    Rectf Declare(int id, const Rectf& rect, bool modal = false)
    {
        return GUIWindowList::DoWindow(State(), id, rect, nullptr, GUIContent(), nullptr, nullptr, modal, modal);
    }
    // One layout pass declaring the windows in order.
    void Layout(const std::vector<std::pair<int, Rectf>>& windows)
    {
        State().GetEvent().type = InputEvent::kLayout;
        BeginWindows(State(), true, true);
        for (const auto& [id, rect] : windows)
            Declare(id, rect);
        State().clipStack.Begin(State().GetEvent());
        EndWindows(State(), true);
    }
    int Press(Vector2f mouse, bool ignoreModal = true)
    {
        State().GetEvent().type = InputEvent::kMouseDown;
        State().GetEvent().mousePosition = mouse;
        BeginWindows(State(), true, ignoreModal);
        return State().GetEvent().type;
    }
    std::vector<int> Order()
    {
        std::vector<int> ids;
        for (size_t i = 0; i < List().GetCount(); ++i)
            ids.push_back(List().GetWindow(i)->id);
        return ids;
    }
};
} // namespace

TEST_F(GUIWindowListTest, DeclarationOrderClicksAndLayoutPassesDecideOrderAndFocus)
{
    const Rectf a(0, 0, 50, 50), b(100, 0, 50, 50);
    Layout({{1, a}, {2, b}});
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));
    EXPECT_EQ(List().focusedWindow, -1);

    Press(Vector2f(120, 10));
    EXPECT_EQ(Order(), (std::vector<int>{2, 1}));
    EXPECT_EQ(List().focusedWindow, 2);
    EXPECT_EQ(GetFocusedWindow(State())->id, 2);

    // Outside every window: nobody has the focus, the event stays for the behaviours.
    EXPECT_EQ(Press(Vector2f(300, 300)), InputEvent::kMouseDown);
    EXPECT_EQ(List().focusedWindow, -1);

    // A focused window not declared again goes, and the focus with it.
    Press(Vector2f(120, 10));
    Layout({{1, a}});
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    EXPECT_EQ(List().focusedWindow, -1);
    EXPECT_EQ(GetWindowRect(State(), 2).width, 0.0f);
}

TEST_F(GUIWindowListTest, FrontAndBackGoBeyondTheLowestAndLargestDepth)
{
    Layout({{1, Rectf(0, 0, 5, 5)}, {2, Rectf(0, 0, 5, 5)}, {3, Rectf(0, 0, 5, 5)}});
    // Sorted depths are 0, 1, 2.
    BringWindowToBack(State(), 1);
    EXPECT_EQ(List().FindWindow(1)->depth, 3);
    BringWindowToFront(State(), 3);
    EXPECT_EQ(List().FindWindow(3)->depth, -1);
    BringWindowToFront(State(), 2);
    EXPECT_EQ(List().FindWindow(2)->depth, -2);
    List().SortIfFlagged();
    EXPECT_EQ(Order(), (std::vector<int>{2, 3, 1}));
    // All depths above 0 or below: the bound is still 0.
    for (size_t i = 0; i < List().GetCount(); ++i)
        List().GetWindow(i)->depth = 5 + static_cast<int>(i);
    BringWindowToFront(State(), 1);
    EXPECT_EQ(List().FindWindow(1)->depth, -1);
    for (size_t i = 0; i < List().GetCount(); ++i)
        List().GetWindow(i)->depth = -5 - static_cast<int>(i);
    BringWindowToBack(State(), 2);
    EXPECT_EQ(List().FindWindow(2)->depth, 1);
    // Unknown IDs change nothing.
    BringWindowToFront(State(), 42);
    BringWindowToBack(State(), 42);
    EXPECT_EQ(List().GetCount(), 3u);
}

TEST_F(GUIWindowListTest, TheModalWindowTakesEveryPressAndRefusesASecondOne)
{
    Layout({{1, Rectf(0, 0, 50, 50)}});
    ReportCapture capture;
    EXPECT_EQ(Declare(9, Rectf(200, 200, 40, 40), true).x, 200.0f);
    ASSERT_NE(List().modalWindow, nullptr);
    EXPECT_TRUE(HasModalWindow(State()));
    const Rectf second(1, 2, 3, 4);
    const Rectf answered = Declare(10, second, true);
    EXPECT_EQ(answered.x, 1.0f);
    EXPECT_EQ(answered.height, 4.0f);
    EXPECT_EQ(List().FindWindow(10), nullptr);
    Declare(1, Rectf(0, 0, 50, 50), true);
    EXPECT_NE(List().modalWindow->id, 1);
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("You cannot show two modal windows at once"), std::string::npos) << text;
    EXPECT_NE(text.find("Attempting to show modal windows at once; the newer windows will not be modal"),
              std::string::npos)
        << text;

    // A press on the plain window goes to the modal one and reaches nothing else.
    EXPECT_EQ(Press(Vector2f(10, 10), false), InputEvent::kIgnore);
    EXPECT_EQ(List().focusedWindow, 9);
    // Focus cannot move away from the modal window.
    FocusWindow(State(), 1);
    EXPECT_EQ(List().focusedWindow, 9);
    // An existing window made modal leaves the array.
    DestroyGUIDisplayStates();
    CreateGUIDisplayStates();
    Layout({{1, Rectf(0, 0, 50, 50)}, {2, Rectf(0, 0, 50, 50)}});
    Declare(2, Rectf(0, 0, 50, 50), true);
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    EXPECT_EQ(List().modalWindow->id, 2);
}

TEST_F(GUIWindowListTest, BoundsAndRectanglesOfKnownAndUnknownWindows)
{
    EXPECT_EQ(GetWindowsBounds(State()).width, 0.0f);
    Layout({{1, Rectf(0, 0, 10, 10)}, {2, Rectf(20, 5, 10, 10)}});
    const Rectf bounds = GetWindowsBounds(State());
    EXPECT_EQ(bounds.x, 0.0f);
    EXPECT_EQ(bounds.y, 0.0f);
    EXPECT_EQ(bounds.width, 30.0f);
    EXPECT_EQ(bounds.height, 15.0f);
    const Rectf unknown = GetWindowRect(State(), 77);
    EXPECT_EQ(unknown.x + unknown.y + unknown.width + unknown.height, 0.0f);

    // A moved window keeps its rectangle at the next declaration, once.
    MoveWindow(State(), 2, Rectf(40, 40, 10, 10));
    EXPECT_EQ(Declare(2, Rectf(20, 5, 10, 10)).x, 40.0f);
    EXPECT_EQ(Declare(2, Rectf(20, 5, 10, 10)).x, 20.0f);

    // A list whose windows all went.
    Layout({});
    const float largest = std::numeric_limits<float>::max();
    const Rectf empty = GetWindowsBounds(State());
    EXPECT_EQ(empty.x, largest);
    EXPECT_EQ(empty.width, -largest);
}

TEST_F(GUIWindowListTest, NonFiniteWindowsAreNeverUnderTheMouse)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Rectf& rect :
         {Rectf(0, 0, inf, inf), Rectf(-inf, -inf, inf, inf), Rectf(nan, 0, 10, 10), Rectf(0, 0, 10, nan)}) {
        Layout({{1, rect}});
        Press(Vector2f(5, 5));
        EXPECT_EQ(List().focusedWindow, -1) << rect.x << " " << rect.width;
        EXPECT_EQ(FindWindowUnderMouse(State()), nullptr);
    }
}

TEST_F(GUIWindowListTest, WindowsUnderTheMouseAreFoundThroughTheirOwnMatricesAndLeaveTheClipStackAlone)
{
    Matrix4x4f scale, identity;
    scale.SetIdentity();
    scale.Get(0, 0) = 2.0f;
    scale.Get(1, 1) = 2.0f;
    identity.SetIdentity();
    // Window 1 is declared last, under a scale of 2: (10, 10, 20, 20) covers (20, 20) to (60, 60) on the screen.
    GUIDisplayState& state = State();
    state.GetEvent().type = InputEvent::kLayout;
    BeginWindows(state, true, true);
    Declare(2, Rectf(100, 0, 50, 50));
    state.clipStack.SetMatrix(state.GetEvent(), scale);
    Declare(1, Rectf(10, 10, 20, 20));
    state.clipStack.SetMatrix(state.GetEvent(), identity);
    state.clipStack.Begin(state.GetEvent());
    EndWindows(state, true);

    // (15, 15) lies in window 1's own rectangle but not in its place on the screen.
    const std::pair<Vector2f, int> cases[] = {
        {Vector2f(50, 50), 1}, {Vector2f(15, 15), 0}, {Vector2f(110, 10), 2}, {Vector2f(70, 70), 0}};
    for (const auto& [mouse, expected] : cases) {
        state.GetEvent().type = InputEvent::kRepaint;
        state.GetEvent().mousePosition = mouse;
        state.clipStack.Begin(state.GetEvent());
        const GUIWindow* found = FindWindowUnderMouse(state);
        EXPECT_EQ(found ? found->id : 0, expected) << mouse.x << " " << mouse.y;
        EXPECT_EQ(state.clipStack.GetMatrix().Get(0, 0), 1.0f);
        EXPECT_EQ(state.GetEvent().mousePosition.x, mouse.x);
        state.clipStack.End(state.GetEvent());
    }
}

TEST_F(GUIWindowListTest, DraggingOutsideAWindowFunctionIsReportedAndIgnored)
{
    Layout({{1, Rectf(0, 0, 50, 50)}});
    State().GetEvent().type = InputEvent::kMouseDown;
    State().GetEvent().mousePosition = Vector2f(5, 5);
    ReportCapture capture;
    DragWindow(State(), Rectf(0, 0, 50, 50));
    EXPECT_TRUE(capture.Contains("Dragwindow can only be called within a window callback")) << capture.Finish();
    EXPECT_EQ(State().GetEvent().type, InputEvent::kMouseDown);
    EXPECT_EQ(State().shared->hotControl, 0);
}
