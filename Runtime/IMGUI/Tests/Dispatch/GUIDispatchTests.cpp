#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIClipDevice.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Scripting/ScriptEventRegistry.h"
#include "Runtime/IMGUI/Tests/Support/GUIScriptTest.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

#include <string>

// Behaviours with OnGUI run through the module: layout and dispatch order, display masks, used events leaving
// the queue, control IDs, Tab focus, events and the clip stack as scripts see them.
namespace {
class GUIDispatchTest : public GUIScriptTest
{
protected:
    MonoBehaviour* Add(const char* className)
    {
        return LoadBehaviour(*MakeGameObject(className), Script("GUITests", className));
    }

    std::string TakeLog() { return CallStaticString("GUITests", "Log", "Take"); }

    void Set(const char* name, int value)
    {
        ManagedCall call(GetScriptingMethod("GUIScripts.dll", "GUITests", "Log", "Set"));
        call.AddString(name);
        call.AddInt(value);
        call.Invoke(nullptr);
    }

    void Queue(int type, int display = 0, Vector2f mouse = Vector2f(), uint16_t character = 0, int modifiers = 0)
    {
        InputEvent event(display);
        event.type = type;
        event.mousePosition = mouse;
        event.character = character;
        event.modifiers = modifiers;
        GetGUIEventManager().QueueEvent(event);
    }

    // One frame's input slot with the queued events.
    void RunInput() { ProcessGUIInputEvents(); }

    int KeyboardControl() { return GetGUIManagerPtr()->GetPersistentState(0)->keyboardControl; }
};
} // namespace

TEST_F(GUIDispatchTest, LayoutRunsFirstThenDepthOrderAndUsedEventsStopAndLeaveTheQueue)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("Back");
    Add("Front");
    // Repaint: layout in list order, then the back (depth 5) first.
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "Back:8;Front:8;Back:7;Front:7;");

    // A press goes to the front (depth -1) first; nobody uses it, so both see it and it stays queued.
    Queue(InputEvent::kMouseDown);
    RunInput();
    EXPECT_EQ(TakeLog(), "Back:8;Front:8;Front:0;Back:0;");
    ASSERT_EQ(GetGUIEventManager().GetEventCount(), 1);
    GetGUIEventManager().Clear();

    // Used by the front: the walk stops and the event leaves the queue; a mouse move is neither sent nor removed.
    Set("useMouseDown", 1);
    Queue(InputEvent::kMouseMove);
    Queue(InputEvent::kMouseDown);
    Queue(InputEvent::kMouseMove);
    RunInput();
    EXPECT_EQ(TakeLog(), "Back:8;Front:8;Front:0;");
    ASSERT_EQ(GetGUIEventManager().GetEventCount(), 2);
    EXPECT_EQ(GetGUIEventManager().GetEvent(0).type, InputEvent::kMouseMove);
    EXPECT_EQ(GetGUIEventManager().GetEvent(1).type, InputEvent::kMouseMove);
    EXPECT_TRUE(GetGUIManagerPtr()->GetMouseUsed());
    GetGUIEventManager().Clear();

    // A behaviour without layout is called once, at once, before every receiver; when it uses a press the others
    // still lay out but get no press, and the press leaves the queue.
    Add("NoLayout");
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "NoLayout:7;Back:8;Front:8;Back:7;Front:7;");
    Queue(InputEvent::kMouseDown);
    RunInput();
    EXPECT_EQ(TakeLog(), "NoLayout:0;Back:8;Front:8;");
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0);

    // A repaint it uses still reaches the others as a repaint, and they still get control IDs.
    Set("noLayoutUsesRepaint", 1);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "NoLayout:7 id True;Back:8 id True;Front:8 id True;Back:7 id True;Front:7 id True;");
}

TEST_F(GUIDispatchTest, TargetMasksChooseTheDisplaysAndMissingLookupsGiveDisplayZero)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    MonoBehaviour* second = Add("SecondDisplay");
    MonoBehaviour* front = Add("Front");
    EXPECT_EQ(second->GetGUIOptions(), 2u);
    EXPECT_EQ(front->GetGUIOptions(), 1u);
    Queue(InputEvent::kKeyDown, 0);
    Queue(InputEvent::kKeyDown, 1);
    RunInput();
    EXPECT_EQ(TakeLog(), "Front:8;Front:4;SecondDisplay:1:8;SecondDisplay:1:4;");
    // An event of a display the GUI does not serve is refused and left alone.
    InputEvent foreign(9);
    foreign.type = InputEvent::kKeyDown;
    GetGUIManagerPtr()->DoGUIEvent(foreign, true);
    EXPECT_EQ(foreign.type, InputEvent::kKeyDown);
    EXPECT_EQ(TakeLog(), "");

    // Without the attribute's method in the engine assembly every class draws on display 0.
    auto* classes = const_cast<IMGUIScriptingClasses*>(GetIMGUIScriptingClasses());
    ASSERT_NE(classes, nullptr);
    classes->getGUITargetAttrValue = ScriptingMethod();
    EXPECT_EQ(GetIMGUIModuleInterface()->GetGUITargetDisplayMask(second->GetClass()), 1u);
    ClearIMGUIScriptingClasses();
    EXPECT_EQ(GetIMGUIModuleInterface()->GetGUITargetDisplayMask(second->GetClass()), 2u);

    // The engine assembly carries every class and method the GUI requires: a fresh fill reports nothing.
    ClearIMGUIScriptingClasses();
    ReportCapture capture;
    const IMGUIScriptingClasses* filled = GetIMGUIScriptingClasses();
    EXPECT_EQ(capture.Finish(), "");
    ASSERT_NE(filled, nullptr);
    for (MonoClass* required : {filled->guiSkin, filled->guiStyle, filled->sliderState})
        EXPECT_NE(required, nullptr);
    EXPECT_TRUE(filled->callWindowDelegate && filled->getGUITargetAttrValue);
}

TEST_F(GUIDispatchTest, TheGUIsOwnExitIsSilentAndOtherExceptionsAreLogged)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("Thrower");
    Add("Front");
    Set("throwMode", 1);
    {
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_EQ(capture.Finish().find("Exception"), std::string::npos) << capture.Finish();
    }
    EXPECT_EQ(TakeLog(), "Front:8;Front:7;");
    Set("throwMode", 2);
    {
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_TRUE(capture.Contains("OnGUI failed on purpose")) << capture.Finish();
    }
    // The dispatch goes on after the exception.
    EXPECT_EQ(TakeLog(), "Front:8;Front:7;");
    Set("throwMode", 0);
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "Thrower survived;Front:8;Thrower survived;Front:7;");
}

TEST_F(GUIDispatchTest, AnOnGUIThatDestroysItsBehaviourCanStillAskForIDsAndThrow)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("Front");
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Set("destroyMode", mode);
        const int32_t id = Add("SelfDestroyer")->GetInstanceID();
        ReportCapture capture;
        RepaintGUI(0);
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
        // Destroyed in the layout pass: the repaint no longer reaches it, the others go on.
        EXPECT_EQ(TakeLog(), "Front:8;destroyed True;Front:7;");
        EXPECT_TRUE(capture.Contains("OnGUI of a destroyed behaviour failed on purpose")) << capture.Finish();
    }
}

TEST_F(GUIDispatchTest, AnExitInsideAGroupLeavesTheNextBehaviourTheAbsoluteMouse)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("GroupExiter");
    Add("MouseProbe");
    // The press at (30, 20) is inside the probe's group only in absolute coordinates, not shifted by (10, 10).
    Queue(InputEvent::kMouseDown, 0, Vector2f(30.0f, 20.0f));
    RunInput();
    EXPECT_EQ(TakeLog(), "probe 0;");
}

// The repaint's device side on the recording device: the clip texture made by the first repaint, the clip matrix
// of a group and the half-texel offset of the projection.
TEST_F(GUIDispatchTest, TheRepaintMakesTheClipTextureAndPointsTheDeviceAtEachGroup)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    GfxDevice* previousDevice = HasGfxDevice() ? GetGfxDevice() : nullptr;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    InstallTextureDeviceExternals();
    RenderSurface* color = device.CreateRenderColorSurface(0, 200, 100, 1, 1, kTexDim2D, 0, 0);
    RenderSurface* depth = device.CreateRenderDepthSurface(0, 200, 100, 1, kTexDim2D, 2, 0);
    device.SetBackBufferSurfaces(color, depth);
    RenderTargetSetup setup = {};
    setup.colorCount = 1;

    EXPECT_EQ(GetGUIClipTexture(), nullptr);
    Add("Front");
    RepaintGUI(0);
    TakeLog();
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "OrbelGUIClip");
    TextureImageView view;
    ASSERT_TRUE(texture->GetWritableImage(0, 0, view));
    ASSERT_EQ(view.width, 16);
    ASSERT_EQ(view.height, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 1 && x <= 14 && y >= 1 && y <= 14;
            ASSERT_EQ(view.data[y * view.rowBytes + x], inside ? 255 : 0) << x << ", " << y;
        }
    }

    // A group (10, 10, 100, 50) maps onto the texels 1 to 14; the projection moves half a texel left and, on the
    // back buffer, half a texel down (up on any other target).
    struct Case
    {
        RenderSurface* target;
        bool halfTexel;
    };
    Matrix4x4f plain[2];
    for (const Case& c : {Case{device.GetBackBufferColorSurface(), false}, Case{color, false},
                          Case{device.GetBackBufferColorSurface(), true}, Case{color, true}}) {
        const bool backBuffer = c.target == device.GetBackBufferColorSurface();
        SCOPED_TRACE(std::to_string(backBuffer) + " " + std::to_string(c.halfTexel));
        setup.color[0] = c.target;
        device.SetRenderTargets(setup);
        GetGpuCaps().usesHalfTexelOffset = c.halfTexel;
        GUIClipStack stack;
        InputEvent repaint(0);
        repaint.type = InputEvent::kRepaint;
        stack.Begin(repaint);
        stack.Push(repaint, Rectf(10.0f, 10.0f, 100.0f, 50.0f), Vector2f(), Vector2f(), false);
        const Matrix4x4f& clip = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClipTexture);
        EXPECT_FLOAT_EQ(clip.Get(0, 0), 0.875f / 100.0f);
        EXPECT_FLOAT_EQ(clip.Get(1, 1), 0.875f / 50.0f);
        // The visible rectangle is in the group's own coordinates: (0, 0, 100, 50).
        EXPECT_FLOAT_EQ(clip.Get(0, 3), 0.0625f);
        EXPECT_FLOAT_EQ(clip.Get(1, 3), 0.0625f);
        EXPECT_EQ(clip.Get(2, 2), 0.0f);
        EXPECT_EQ(clip.Get(2, 3), 1.0f);
        EXPECT_EQ(clip.Get(3, 3), 1.0f);
        const Matrix4x4f projection = device.GetProjectionMatrix();
        if (!c.halfTexel) {
            plain[backBuffer ? 0 : 1] = projection;
        } else {
            const Matrix4x4f& base = plain[backBuffer ? 0 : 1];
            EXPECT_FLOAT_EQ(projection.Get(0, 3), base.Get(0, 3) - 0.5f * base.Get(0, 0));
            EXPECT_FLOAT_EQ(projection.Get(1, 3), base.Get(1, 3) - (backBuffer ? 0.5f : -0.5f) * base.Get(1, 1));
        }
        stack.Pop(repaint);
        stack.End(repaint);
    }
    GetGpuCaps().usesHalfTexelOffset = false;
    ReleaseGUIClipTexture();
    EXPECT_EQ(GetGUIClipTexture(), nullptr);
    RemoveTextureDeviceExternals();
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    SetGfxDevice(previousDevice);
}

TEST_F(GUIDispatchTest, OnGUIsDirectEntryIsNeverAnotherMethods)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    MonoBehaviour* behaviour = Add("AwakeAndGUI");
    EXPECT_EQ(TakeLog(), "awake;");
    MonoScriptCache* cache = behaviour->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    // Only the per-frame methods and OnGUI have direct entries; asking for Awake's first must not fill OnGUI's.
    for (int slot : {int(kSlotAwake), int(kSlotStart), int(kSlotOnEnable), -1, 1000})
        EXPECT_EQ(cache->GetPerFrameThunk(slot), nullptr) << slot;
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "gui 8;gui 7;");
}

TEST_F(GUIDispatchTest, AGroupLeftOpenIsReportedWhenOnGUIEnds)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("Unbalanced");
    ReportCapture capture;
    RepaintGUI(0);
    EXPECT_TRUE(capture.Contains(
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"));
}

TEST_F(GUIDispatchTest, ControlIDsSurviveFramesAndTabCyclesInDispatchOrder)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    Add("Ids");
    Add("MoreIds");
    RepaintGUI(0);
    const std::string first = TakeLog();
    // Layout in list order, then the repaint back to front: of equal depths the one linked first is drawn last.
    int a = 0, b = 0, c = 0, a2 = 0, b2 = 0, c2 = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "Ids %d %d %d focus 0;MoreIds %d %d %d", &a, &b, &c, &a2, &b2, &c2), 6)
        << first;
    const std::string ids = "Ids " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    const std::string more = "MoreIds " + std::to_string(a2) + " " + std::to_string(b2) + " " + std::to_string(c2);
    EXPECT_EQ(first, ids + " focus 0;" + more + " focus 0;" + more + " focus 0;" + ids + " focus 0;");
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), first);
    // Dropping the second control keeps the others.
    Set("skipSecond", 1);
    RepaintGUI(0);
    EXPECT_NE(TakeLog().find("Ids " + std::to_string(a) + " 0 " + std::to_string(c) + " focus 0;"), std::string::npos);
    Set("skipSecond", 0);

    Queue(InputEvent::kKeyDown, 0, Vector2f(), 9);
    RunInput();
    EXPECT_EQ(KeyboardControl(), a);
    // An unused press clears the focus; Shift+Tab then goes to the very last control.
    Queue(InputEvent::kMouseDown);
    RunInput();
    EXPECT_EQ(KeyboardControl(), 0);
    Queue(InputEvent::kKeyDown, 0, Vector2f(), 9, InputEvent::kShift);
    RunInput();
    EXPECT_EQ(KeyboardControl(), c2);
    // From the last control of the last behaviour Tab wraps to the first of the first.
    Queue(InputEvent::kKeyDown, 0, Vector2f(), 25);
    RunInput();
    EXPECT_EQ(KeyboardControl(), a);
    TakeLog();
}

TEST_F(GUIDispatchTest, EventsAsScriptsSeeThem)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(CallStaticString("GUITests", "EventCalls", "UseThenType"), "12");
    EXPECT_EQ(CallStaticString("GUITests", "EventCalls", "MadeUpPointer"), "ArgumentException 4 4");
    EXPECT_EQ(CallStaticString("GUITests", "EventCalls", "ForeignDisplay"), "ArgumentException 9 True");
    EXPECT_EQ(CallStaticString("GUITests", "EventCalls", "PermanentIDs"), "1");
    // A record current on two displays lives until both let go.
    const auto* shared = reinterpret_cast<const InputEvent*>(
        static_cast<intptr_t>(std::stoll(CallStaticString("GUITests", "EventCalls", "CurrentOnTwoDisplays"))));
    ASSERT_NE(FindGUIDisplayState(1), nullptr);
    EXPECT_EQ(&FindGUIDisplayState(1)->GetEvent(), shared);
    EXPECT_TRUE(IsLiveScriptEvent(shared));
    CallStaticString("GUITests", "EventCalls", "DisplayOneTakesAnother");
    EXPECT_FALSE(IsLiveScriptEvent(shared));
    // A press outside the current group reads as "ignore" while its raw type stays a press.
    Add("ClipProbe");
    Queue(InputEvent::kMouseDown, 0, Vector2f(50.0f, 50.0f));
    RunInput();
    EXPECT_EQ(TakeLog(), "probe 11 0 False;root 0;");
    GetGUIEventManager().Clear();
    Queue(InputEvent::kMouseDown, 0, Vector2f(5.0f, 5.0f));
    RunInput();
    EXPECT_EQ(TakeLog(), "probe 0 0 True;root 0;");
    GetGUIEventManager().Clear();
    // While the cursor is locked the same press lands outside every control.
    CreateScreenManager();
    GetScreenManager()->SetLockCursor(kCursorLocked);
    Queue(InputEvent::kMouseDown, 0, Vector2f(5.0f, 5.0f));
    RunInput();
    DestroyScreenManager();
    EXPECT_EQ(TakeLog(), "probe 11 0 False;root 0;");
}

TEST_F(GUIDispatchTest, WithoutBehavioursEventsStayAndEachEventClearsTheTextFieldFlagAndTakesTheDisplaysEventBack)
{
    REQUIRE_FRESH_RUNTIME();
    StartGUI();
    if (HasFatalFailure())
        return;
    m_Input->SetTextFieldInput(true);
    RepaintGUI(0);
    EXPECT_FALSE(m_Input->GetTextFieldInput());
    // A script's own current event does not outlive the GUI event: the next one is the display's again.
    Add("Swapper");
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "swapper 8;swapper 7;");
    RepaintGUI(0);
    EXPECT_EQ(TakeLog(), "swapper 8;swapper 7;");
    // No behaviour with OnGUI: the press comes back as it went in and stays queued.
    Queue(InputEvent::kMouseDown);
    RunInput();
    ASSERT_EQ(GetGUIEventManager().GetEventCount(), 1);
    EXPECT_EQ(GetGUIEventManager().GetEvent(0).type, InputEvent::kMouseDown);
    EXPECT_FALSE(GetGUIManagerPtr()->GetMouseUsed());
}
