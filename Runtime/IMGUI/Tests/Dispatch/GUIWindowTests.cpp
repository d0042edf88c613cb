#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Tests/Support/GUIScriptTest.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <string>

// Windows declared by OnGUI scripts: which function sees an event, what reaches the behaviour behind, dragging,
// refused calls, throwing functions and the pinned references of each pass.
namespace {
class GUIWindowTest : public GUIScriptTest
{
protected:
    void Queue(int type, Vector2f mouse, int character = 0)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        event.character = static_cast<uint16_t>(character);
        GetGUIEventManager().QueueEvent(event);
    }
    // The events nobody used stay queued; each batch starts from an empty queue.
    void Process()
    {
        ProcessGUIInputEvents();
        GetGUIEventManager().Clear();
    }
    std::string TakeLog() { return CallStaticString("GUITests", "Log", "Take"); }
    void SetMode(const char* name, int value)
    {
        ManagedCall call(GetScriptingMethod("GUIScripts.dll", "GUITests", "Log", "Set"));
        call.AddString(name);
        call.AddInt(value);
        call.Invoke(nullptr);
    }
    // The GUI running with one behaviour of the class and an empty log.
    void StartWith(const char* className)
    {
        StartGUI();
        if (HasFatalFailure())
            return;
        LoadBehaviour(*MakeGameObject("Windows"), Script("GUITests", className));
        TakeLog();
    }
    GUIWindowList* Windows() { return GetGUIManagerPtr()->GetPersistentState(0)->windows; }
};
} // namespace

TEST_F(GUIWindowTest, ClicksFocusAndRaiseWindowsAndPressesOutsideReachTheBehaviour)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("TwoWindows");
    if (HasFatalFailure())
        return;
    // Declared A then B: A is in front, so it draws last.
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "drawn 2;drawn 1;");
    ASSERT_NE(Windows(), nullptr);
    // Text titles reach the native side through one reused content: each window keeps a copy of its own.
    EXPECT_TRUE(Windows()->FindWindow(1)->title.text == u"A");
    EXPECT_TRUE(Windows()->FindWindow(2)->title.text == u"B");
    EXPECT_EQ(Windows()->focusedWindow, -1);

    Queue(InputEvent::kMouseDown, Vector2f(120.0f, 10.0f));
    Process();
    EXPECT_EQ(TakeLog(), "window 2 0;behind 0;");
    EXPECT_EQ(Windows()->focusedWindow, 2);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "drawn 1;drawn 2;");

    Queue(InputEvent::kMouseDown, Vector2f(300.0f, 300.0f));
    Process();
    EXPECT_EQ(TakeLog(), "behind 0;");
    EXPECT_EQ(Windows()->focusedWindow, -1);

    // B focused, then not declared in a layout pass: it goes with its focus.
    Queue(InputEvent::kMouseDown, Vector2f(120.0f, 10.0f));
    Process();
    EXPECT_EQ(Windows()->focusedWindow, 2);
    SetMode("skipSecond", 1);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "window 2 0;behind 0;drawn 1;");
    EXPECT_EQ(Windows()->GetCount(), 1u);
    EXPECT_EQ(Windows()->focusedWindow, -1);
}

// Tab cycles through the focused window's own controls only; without a focused window, through the behaviours'.
TEST_F(GUIWindowTest, TabStaysInsideTheFocusedWindow)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("TwoWindows");
    if (HasFatalFailure())
        return;
    RepaintGUI(0);
    SetMode("logFocus", 1);
    Queue(InputEvent::kMouseDown, Vector2f(120.0f, 10.0f));
    Queue(InputEvent::kKeyDown, Vector2f(120.0f, 10.0f), 9);
    Process();
    TakeLog();
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "behaviour focused False;window 1 focused False;drawn 1;window 2 focused True;drawn 2;");
    // A press outside every window: Tab reaches the behaviour's control.
    Queue(InputEvent::kMouseDown, Vector2f(300.0f, 300.0f));
    Queue(InputEvent::kKeyDown, Vector2f(300.0f, 300.0f), 9);
    Process();
    TakeLog();
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "behaviour focused True;window 1 focused False;drawn 1;window 2 focused False;drawn 2;");
}

TEST_F(GUIWindowTest, AModalWindowTakesPressesAndKeysAndRefusesSecondModals)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("ModalWindows");
    if (HasFatalFailure())
        return;
    RepaintGUI(0);
    TakeLog();
    ASSERT_NE(Windows(), nullptr);
    EXPECT_TRUE(Windows()->modalWindow->title.text == u"modal");
    EXPECT_TRUE(Windows()->FindWindow(1)->title.text == u"plain");
    // On the plain window: the modal one takes it, the behaviour sees an ignored event.
    Queue(InputEvent::kMouseDown, Vector2f(10.0f, 10.0f));
    Queue(InputEvent::kKeyDown, Vector2f(10.0f, 10.0f), 'k');
    Process();
    EXPECT_EQ(TakeLog(), "window 9 0;behind 11 modal True;window 9 4;behind 4 modal True;");

    const std::pair<int, const char*> refusals[] = {
        {1, "You cannot show two modal windows at once"},
        {2, "Attempting to show modal windows at once; the newer windows will not be modal"},
    };
    for (const auto& [mode, message] : refusals) {
        SetMode("throwMode", mode);
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_TRUE(capture.Contains(message)) << capture.Finish();
        EXPECT_EQ(Windows()->modalWindow->id, 9);
    }
}

TEST_F(GUIWindowTest, DraggingUnderAScaledMatrixFollowsTheMouseOnTheScreen)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("DraggedWindow");
    if (HasFatalFailure())
        return;
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "rect 8 10 10 50 50;");
    // The window lies at (20, 20) on the screen; pressed in its title strip and dragged by (20, 20) on the screen,
    // it moves by (10, 10) in its own coordinates. The window uses both events before the behaviour sees them; the
    // declaration after the drag answers the dragged rectangle, the one after that the script's again.
    Queue(InputEvent::kMouseDown, Vector2f(30.0f, 25.0f));
    Queue(InputEvent::kMouseDrag, Vector2f(50.0f, 45.0f));
    Process();
    EXPECT_EQ(TakeLog(), "rect 8 10 10 50 50;rect 12 10 10 50 50;rect 8 10 10 50 50;rect 12 20 20 50 50;");
    EXPECT_NE(GetGUISharedControlState().hotControl, 0);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "rect 8 10 10 50 50;");
    Queue(InputEvent::kMouseUp, Vector2f(50.0f, 45.0f));
    Process();
    EXPECT_EQ(GetGUISharedControlState().hotControl, 0);
}

TEST_F(GUIWindowTest, WindowCallsInTheWrongPlaceAreReportedAndDegrade)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("DraggedWindow");
    if (HasFatalFailure())
        return;
    SetMode("throwMode", 1);
    {
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_TRUE(capture.Contains("Dragwindow can only be called within a window callback")) << capture.Finish();
    }
    SetMode("throwMode", 2);
    TakeLog();
    ReportCapture capture;
    RepaintGUI(0);
    EXPECT_TRUE(capture.Contains("GUI Error: You called GUI.Window inside a another window's function. Ensure to "
                                 "call it in a OnGUI code path."))
        << capture.Finish();
    EXPECT_EQ(TakeLog(), "rect 8 10 10 50 50;inner 0 0 0 0;");
    EXPECT_EQ(Windows()->FindWindow(4), nullptr);
}

TEST_F(GUIWindowTest, AReusedTitleContentIsReadAgainWhenAnyPartOfItChanges)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("RetitledWindow");
    if (HasFatalFailure())
        return;
    RepaintGUI(0);
    ASSERT_NE(Windows(), nullptr);
    const GUIWindow& window = *Windows()->FindWindow(5);
    EXPECT_TRUE(window.title.text == u"first");
    const std::pair<int, std::u16string> steps[] = {
        {1, u"second"}, {2, u"second"}, {3, u"third"}, {0, u"second"}, {4, u""}};
    for (const auto& [mode, text] : steps) {
        SetMode("throwMode", mode);
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_TRUE(window.title.text == text) << mode;
        EXPECT_EQ(window.title.tooltip == u"tip", mode == 2 || mode == 0) << mode;
        EXPECT_EQ(capture.Contains("GUIContent is null"), mode == 4) << capture.Finish();
    }
}

TEST_F(GUIWindowTest, AThrowingWindowIsLoggedOnceAndNoPassKeepsReferences)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith("TwoWindows");
    if (HasFatalFailure())
        return;
    SetMode("throwMode", 2);
    const std::string failure = "Window function failed on purpose";
    {
        ReportCapture capture;
        RepaintGUI(0);
        const std::string& text = capture.Finish();
        const size_t first = text.find(failure);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(failure, first + 1), std::string::npos) << text;
        EXPECT_EQ(text.find("GUIClips"), std::string::npos) << text;
    }
    // The window in front of the thrower still drew, with its function pinned for the pass and let go after it.
    EXPECT_EQ(TakeLog(), "drawn 1;");
    EXPECT_EQ(GetHeldGUIWindowReferenceCount(), 0u);
    SetMode("throwMode", 0);
    Queue(InputEvent::kMouseDown, Vector2f(10.0f, 10.0f));
    Process();
    EXPECT_EQ(TakeLog(), "window 1 0;behind 0;");
    EXPECT_EQ(GetHeldGUIWindowReferenceCount(), 0u);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "drawn 2;drawn 1;");
    EXPECT_EQ(GetHeldGUIWindowReferenceCount(), 0u);
}
