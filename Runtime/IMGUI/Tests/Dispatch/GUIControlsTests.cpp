#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/Tests/Support/GUIScriptTest.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <string>

// Buttons and toggles from scripts: a press then a release inside answers once, on the release; a release after a
// press elsewhere answers nothing; the style calls check their arguments.
namespace {
class GUIControlsTest : public GUIScriptTest
{
protected:
    void Queue(int type, Vector2f mouse)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        GetGUIEventManager().QueueEvent(event);
    }
    std::string TakeLog() { return CallStaticString("GUITests", "Log", "Take"); }
    // The GUI running with the controls' behaviour and an empty log.
    void StartControls()
    {
        StartGUI();
        if (HasFatalFailure())
            return;
        LoadBehaviour(*MakeGameObject("Controls"), Script("GUITests", "Controls"));
        TakeLog();
    }
};
} // namespace

TEST_F(GUIControlsTest, ButtonAndToggleAnswerOnAReleaseAfterAPressOnThem)
{
    REQUIRE_FRESH_RUNTIME();
    StartControls();
    if (HasFatalFailure())
        return;
    Queue(InputEvent::kMouseDown, Vector2f(20.0f, 15.0f));
    Queue(InputEvent::kMouseUp, Vector2f(20.0f, 15.0f));
    ProcessGUIInputEvents();
    EXPECT_EQ(TakeLog(), "button 1;");
    Queue(InputEvent::kMouseDown, Vector2f(20.0f, 50.0f));
    Queue(InputEvent::kMouseUp, Vector2f(20.0f, 50.0f));
    ProcessGUIInputEvents();
    EXPECT_EQ(TakeLog(), "toggle 1;");
    // Pressed outside both, released on the button: nothing.
    Queue(InputEvent::kMouseDown, Vector2f(200.0f, 200.0f));
    Queue(InputEvent::kMouseUp, Vector2f(20.0f, 15.0f));
    ProcessGUIInputEvents();
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(GUIControlsTest, NullContentWarnsAndANinthStateRaises)
{
    REQUIRE_FRESH_RUNTIME();
    StartControls();
    if (HasFatalFailure())
        return;
    ReportCapture capture;
    RepaintGUI(0);
    EXPECT_TRUE(capture.Contains("GUIContent is null. Use GUIContent.none.")) << capture.Finish();
    EXPECT_EQ(TakeLog(), "state 8 ArgumentException;");
}
