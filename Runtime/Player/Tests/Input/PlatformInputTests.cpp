#include "Platform/Input/InputDevices.h"
#include "Platform/Input/SDLInput.h"
#include "Platform/Input/TouchInput.h"
#include "Platform/Win32/Imm.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/ImeMessages.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Input/RawInputManager.h"
#include "Runtime/Player/Input/TouchTracker.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char16_t* kInputTestWindowClass = u"InputTestWindow";
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One way of making input: SDL2 events, or the stand-in's messages as a batch run or test posts them.
class InputDriver
{
public:
    virtual ~InputDriver() = default;
    virtual void Key(int sdlKey, bool down) = 0;
    virtual void Text(const char* utf8) = 0;
    virtual void Move(int x, int y, int relativeX, int relativeY) = 0;
    virtual void Button(int sdlButton, bool down) = 0;
    virtual void Wheel(int x, int y) = 0;
    // Everything sent so far reaches the window's queue.
    virtual void Flush() {}
};

class SDLDriver : public InputDriver
{
public:
    void Key(int sdlKey, bool down) override
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = sdlKey;
        Push(event);
    }
    void Text(const char* utf8) override
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
        Push(event);
    }
    void Move(int x, int y, int relativeX, int relativeY) override
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = relativeX;
        event.motion.yrel = relativeY;
        Push(event);
    }
    void Button(int sdlButton, bool down) override
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = static_cast<Uint8>(sdlButton);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        Push(event);
    }
    void Wheel(int x, int y) override
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = x;
        event.wheel.y = y;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(event);
    }
    void Flush() override { PumpPlatformInput(); }

private:
    static void Push(SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
};

class MessageDriver : public InputDriver
{
public:
    explicit MessageDriver(WindowHandle window) : m_Window(window) {}
    void Key(int sdlKey, bool down) override
    {
        bool extended = false;
        const int virtualKey = SDLKeyToVirtualKey(sdlKey, extended);
        SendKeyboardInput(m_Window, virtualKey, down, extended);
    }
    void Text(const char* utf8) override { SendCharacterInput(m_Window, utf8); }
    void Move(int x, int y, int relativeX, int relativeY) override
    {
        SendMouseMoveInput(m_Window, x, y, relativeX, relativeY);
    }
    void Button(int sdlButton, bool down) override
    {
        SendMouseButtonInput(m_Window, sdlButton == SDL_BUTTON_LEFT ? 0 : sdlButton == SDL_BUTTON_RIGHT ? 1 : 2, down);
    }
    void Wheel(int x, int y) override { SendMouseWheelInput(m_Window, x, y); }

private:
    WindowHandle m_Window;
};

// What a frame's input left behind, for comparing two ways of making it.
struct FrameInput
{
    std::vector<uint32_t> held;
    std::vector<uint32_t> down;
    std::vector<uint32_t> up;
    std::string text;
    float deltaX = 0, deltaY = 0, scrollX = 0, scrollY = 0, pointerX = 0, pointerY = 0;
    std::vector<std::vector<float>> events;

    bool operator==(const FrameInput&) const = default;
};

bool HasKey(const std::vector<uint32_t>& words, int code)
{
    return (words[static_cast<size_t>(code / 32)] >> (code % 32)) & 1u;
}
} // namespace

class PlatformInputTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        m_Input = Produce<InputManager>();
        ManagerContext::Get().SetManager(ManagerContext::kInputManager, m_Input);
        ResetMessageQueue();
        ResetInputDevices();
        ASSERT_NE(RegisterWindowClass(kInputTestWindowClass, &PlayerWindowProc, 0), 0);
        m_Window = CreateWindowExW(0, kInputTestWindowClass, u"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        InitializeInput(m_Window);
        ASSERT_TRUE(IsSDLInputStarted());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override
    {
        ResetPlatformInputForTests();
        ResetTouchInput();
        GetGUIEventManager().Clear();
        DestroyWindow(m_Window);
        UnregisterWindowClass(kInputTestWindowClass);
        ResetMessageQueue();
        ResetInputDevices();
        PlayerObjectTest::TearDown();
    }

    // Messages dispatched, then the per-frame hand-over and the input step.
    void StartFrame(InputDriver& driver)
    {
        driver.Flush();
        WindowMessage message;
        while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(message);
        ProcessInput();
        m_Input->ProcessInput(1.0 / 60.0);
    }

    void EndFrame()
    {
        m_Input->ClearFrameInput();
        GetGUIEventManager().Clear();
    }

    FrameInput Capture()
    {
        FrameInput frame;
        frame.held.assign(m_Input->GetKeysHeld().words.begin(), m_Input->GetKeysHeld().words.end());
        frame.down.assign(m_Input->GetKeysDownThisFrame().words.begin(), m_Input->GetKeysDownThisFrame().words.end());
        frame.up.assign(m_Input->GetKeysUpThisFrame().words.begin(), m_Input->GetKeysUpThisFrame().words.end());
        frame.text = m_Input->GetInputString().c_str();
        frame.deltaX = m_Input->GetMouseDelta().x;
        frame.deltaY = m_Input->GetMouseDelta().y;
        frame.scrollX = m_Input->GetMouseScrollDelta().x;
        frame.scrollY = m_Input->GetMouseScrollDelta().y;
        frame.pointerX = m_Input->GetMousePosition().x;
        frame.pointerY = m_Input->GetMousePosition().y;
        GUIEventManager& events = GetGUIEventManager();
        for (int index = 0; index < events.GetEventCount(); ++index) {
            const InputEvent& event = events.GetEvent(index);
            frame.events.push_back({float(event.type), event.mousePosition.x, event.mousePosition.y, event.delta.x,
                                    event.delta.y, float(event.button), float(event.modifiers), float(event.clickCount),
                                    float(event.character), float(event.keyCode)});
        }
        return frame;
    }

    // The same input through SDL2 and through posted messages: the same state, frame by frame.
    template <typename Frames> std::vector<FrameInput> RunBothWays(Frames frames)
    {
        SDLDriver sdl;
        std::vector<FrameInput> bySDL = RunFrames(sdl, frames);
        ResetPlatformInputForTests();
        m_Input->ResetInputState();
        m_Input->SetMousePosition(Vector2f());
        ResetInputDevices();
        InitializeInput(m_Window);
        MessageDriver posted(m_Window);
        std::vector<FrameInput> byMessages = RunFrames(posted, frames);
        EXPECT_TRUE(bySDL == byMessages);
        return bySDL;
    }

    template <typename Frames> std::vector<FrameInput> RunFrames(InputDriver& driver, Frames frames)
    {
        std::vector<FrameInput> captured;
        for (const auto& frame : frames) {
            frame(driver);
            StartFrame(driver);
            captured.push_back(Capture());
            EndFrame();
        }
        return captured;
    }

    InputManager* m_Input = nullptr;
    WindowHandle m_Window = nullptr;
};

using FrameScript = std::function<void(InputDriver&)>;

TEST_F(PlatformInputTest, ArrowKeyGoesDownThenUp)
{
    const std::vector<FrameInput> frames = RunBothWays(std::vector<FrameScript>{
        [](InputDriver& d) { d.Key(SDLK_RIGHT, true); }, [](InputDriver& d) { d.Key(SDLK_RIGHT, false); }});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(HasKey(frames[0].down, 275));
    EXPECT_TRUE(HasKey(frames[1].up, 275));
    ASSERT_EQ(frames[0].events.size(), 1u);
    EXPECT_EQ(frames[0].events[0][0], InputEvent::kKeyDown);
    EXPECT_EQ(frames[0].events[0][6], InputEvent::kFunctionKey);
    EXPECT_EQ(frames[0].events[0][9], 275);
    ASSERT_EQ(frames[1].events.size(), 1u);
    EXPECT_EQ(frames[1].events[0][0], InputEvent::kKeyUp);
}

TEST_F(PlatformInputTest, ShiftReportsBothSidesAndControlAndAltTheirSide)
{
    const std::vector<FrameInput> frames = RunBothWays(std::vector<FrameScript>{
        [](InputDriver& d) { d.Key(SDLK_LSHIFT, true); },
        [](InputDriver& d) {
            d.Key(SDLK_RCTRL, true);
            d.Key(SDLK_LALT, true);
            d.Key(SDLK_KP_ENTER, true);
            d.Key(SDLK_RETURN, true);
        },
    });
    EXPECT_TRUE(m_Input->GetKey(304));
    EXPECT_FALSE(m_Input->GetKey(303));
    for (int code : {305, 308, 271, 13})
        EXPECT_TRUE(m_Input->GetKeyDown(code) || m_Input->GetKey(code)) << code;
    EXPECT_FALSE(m_Input->GetKey(306));
    // Keys typed while Shift and Control are held carry their modifier bits.
    const std::vector<float>& enter = frames[1].events.back();
    EXPECT_EQ(int(enter[6]) & (InputEvent::kShift | InputEvent::kControl | InputEvent::kAlt),
              InputEvent::kShift | InputEvent::kControl | InputEvent::kAlt);
}

TEST_F(PlatformInputTest, TypedTextBecomesTheInputStringAndCharacterEvents)
{
    const std::vector<FrameInput> frames =
        RunBothWays(std::vector<FrameScript>{[](InputDriver& d) { d.Text("\xc3\xa9"); }});
    EXPECT_EQ(frames[0].text, "\xc3\xa9");
    ASSERT_EQ(frames[0].events.size(), 1u);
    EXPECT_EQ(frames[0].events[0][0], InputEvent::kKeyDown);
    EXPECT_EQ(frames[0].events[0][8], 0xE9);
    EXPECT_EQ(frames[0].events[0][9], 0);
}

TEST_F(PlatformInputTest, ClickSetsTheButtonKeyAndQueuesDownAndUp)
{
    const std::vector<FrameInput> frames = RunBothWays(std::vector<FrameScript>{
        [](InputDriver& d) { d.Move(100, 50, 10, 10); },
        [](InputDriver& d) {
            d.Button(SDL_BUTTON_LEFT, true);
            d.Button(SDL_BUTTON_LEFT, false);
        },
    });
    // Raw motion: half the counts, y up; the pointer in engine coordinates.
    EXPECT_EQ(frames[0].deltaX, 5.0f);
    EXPECT_EQ(frames[0].deltaY, -5.0f);
    EXPECT_EQ(frames[0].pointerX, 100.0f);
    EXPECT_EQ(frames[0].pointerY, float(kHeight - 50 - 1));
    ASSERT_EQ(frames[0].events.size(), 1u);
    EXPECT_EQ(frames[0].events[0][0], InputEvent::kMouseMove);
    EXPECT_EQ(frames[0].events[0][2], 51.0f); // top-left origin of events

    EXPECT_TRUE(HasKey(frames[1].down, 323) && HasKey(frames[1].up, 323));
    ASSERT_EQ(frames[1].events.size(), 2u);
    EXPECT_EQ(frames[1].events[0][0], InputEvent::kMouseDown);
    EXPECT_EQ(frames[1].events[1][0], InputEvent::kMouseUp);
    EXPECT_EQ(frames[1].events[0][5], 0);
    EXPECT_EQ(frames[1].events[0][7], 1);
    EXPECT_EQ(frames[1].deltaX, 0.0f); // no motion in that frame
}

TEST_F(PlatformInputTest, WheelNotchAwayScrollsUpAndQueuesANegativeDelta)
{
    const std::vector<FrameInput> frames = RunBothWays(std::vector<FrameScript>{[](InputDriver& d) { d.Wheel(0, 1); }});
    EXPECT_EQ(frames[0].scrollY, 1.0f);
    ASSERT_EQ(frames[0].events.size(), 1u);
    EXPECT_EQ(frames[0].events[0][0], InputEvent::kScrollWheel);
    EXPECT_EQ(frames[0].events[0][4], -3.0f);
}

TEST_F(PlatformInputTest, EatenKeysSkipTheKeySetsButNotTheButtons)
{
    m_Input->SetTextFieldInput(true);
    MessageDriver posted(m_Window);
    posted.Key(SDLK_w, true);
    posted.Button(SDL_BUTTON_RIGHT, true);
    StartFrame(posted);
    EXPECT_FALSE(m_Input->GetKey(119));
    EXPECT_TRUE(m_Input->GetKey(324));
}

TEST_F(PlatformInputTest, ResetAndDeactivationDropPendingInput)
{
    MessageDriver posted(m_Window);
    posted.Move(10, 10, 40, 0);
    StartFrame(posted);
    ASSERT_EQ(m_Input->GetMouseDelta().x, 20.0f);
    posted.Key(SDLK_a, true);
    posted.Move(12, 10, 4, 0);
    WindowMessage message;
    while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(message);
    ResetInputAxes();
    ProcessInput();
    EXPECT_FALSE(m_Input->GetKey(97));
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(m_Input->GetMousePosition().x, 12.0f); // the pointer stays

    posted.Key(SDLK_a, true);
    StartFrame(posted);
    ASSERT_TRUE(m_Input->GetKey(97));
    EndFrame();
    SendMessageW(m_Window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(m_Input->GetKey(97));
}

TEST(VirtualKeyTest, TableAndKeyMessages)
{
    const struct
    {
        int virtualKey;
        int code;
    } cases[] = {{0x41, 97}, {0x5A, 122}, {0x30, 48},  {0x70, 282}, {0x7E, 296}, {0x60, 256}, {0x6F, 267},
                 {0xDF, 96}, {0xE2, 92},  {0x11, 306}, {0x10, 0},   {0xFF, 0},   {-1, 0},     {256, 0}};
    for (const auto& test : cases)
        EXPECT_EQ(VirtualKeyToKeyCode(test.virtualKey), test.code) << test.virtualKey;
}

namespace {
void DispatchAll()
{
    WindowMessage message;
    while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(message);
}

void PushSDL(SDL_Event& event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushButton(Uint8 button, bool down, Uint8 clicks = 1, Uint32 which = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.which = which;
    PushSDL(event);
}

TOUCHINPUT TouchPoint(uint32_t id, int x, int y, uint32_t flags)
{
    TOUCHINPUT point;
    point.dwID = id;
    point.x = x * 100;
    point.y = y * 100;
    point.dwFlags = flags;
    point.dwTime = 1000;
    return point;
}
} // namespace

TEST_F(PlatformInputTest, AltGrArrivesAsControlThenRightAltAndGoesUpAsItWentDown)
{
    using Keys = std::vector<std::pair<int, bool>>;
    // Key messages as posted: virtual key and extended bit. Control always carries the context bit.
    using Posted = std::vector<std::pair<uintptr_t, bool>>;
    const Posted altGr = {{VK_CONTROL, false}, {VK_MENU, true}};
    const Posted rightAlt = {{VK_MENU, true}};
    // AltGr: 313 from Control's context bit, left Control, then 313 again and right Alt from the extended Alt.
    const Keys altGrKeys = {{313, true}, {306, true}, {313, true}, {307, true}};
    const Keys rightAltKeys = {{313, true}, {307, true}};
    const struct
    {
        int key;
        Uint16 pressModifiers, releaseModifiers;
        const Posted& posted;
        const Keys& keys;
    } cases[] = {
        {SDLK_MODE, KMOD_NONE, KMOD_NONE, altGr, altGrKeys},
        {SDLK_RALT, KMOD_MODE, KMOD_MODE, altGr, altGrKeys},
        {SDLK_RALT, KMOD_NONE, KMOD_NONE, rightAlt, rightAltKeys},
        // The mode modifier changed while right Alt was held.
        {SDLK_RALT, KMOD_MODE, KMOD_NONE, altGr, altGrKeys},
        {SDLK_RALT, KMOD_NONE, KMOD_MODE, rightAlt, rightAltKeys},
    };
    for (const auto& c : cases) {
        const std::string name =
            std::to_string(c.key) + " " + std::to_string(c.pressModifiers) + " " + std::to_string(c.releaseModifiers);
        const auto send = [&](bool down) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = c.key;
            event.key.keysym.mod = down ? c.pressModifiers : c.releaseModifiers;
            PushSDL(event);
            PumpPlatformInput();
            Posted posted;
            WindowMessage message;
            while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)) {
                posted.emplace_back(message.wParam, (message.lParam & kKeyExtendedBit) != 0);
                if (message.wParam == VK_CONTROL) {
                    EXPECT_NE(message.lParam & kKeyContextBit, 0) << name;
                }
                DispatchMessageA(message);
            }
            EXPECT_EQ(posted, c.posted) << name << (down ? " down" : " up");
            Keys keys = c.keys;
            for (auto& key : keys)
                key.second = down;
            EXPECT_EQ(GetRawInputManager()->GetPendingKeys(), keys) << name << (down ? " down" : " up");
            ProcessInput();
        };
        send(true);
        for (const auto& key : c.keys)
            EXPECT_TRUE(m_Input->GetKey(key.first)) << name << ": " << key.first;
        EXPECT_FALSE(m_Input->GetKey(308)) << name;
        EndFrame();
        send(false);
        EXPECT_FALSE(m_Input->GetKey(313) || m_Input->GetKey(306) || m_Input->GetKey(307)) << name;
        EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000) << name;
        EndFrame();
    }
}

TEST_F(PlatformInputTest, ASecondClickIsADoubleClick)
{
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_LEFT, false);
    PushButton(SDL_BUTTON_LEFT, true, 2);
    SDLDriver sdl;
    StartFrame(sdl);
    const FrameInput frame = Capture();
    ASSERT_EQ(frame.events.size(), 3u);
    EXPECT_EQ(frame.events[0][7], 1.0f);
    EXPECT_EQ(frame.events[2][0], InputEvent::kMouseDown);
    EXPECT_EQ(frame.events[2][7], 2.0f);
    EXPECT_TRUE(m_Input->GetKey(323));
}

TEST_F(PlatformInputTest, NestedPressesKeepTheCaptureAndDragsOutsideStillArrive)
{
    SDLDriver sdl;
    // Whether a move to the left of the window reaches it.
    const auto moveOutsideArrives = [&sdl](int x) {
        sdl.Move(x, 100, -10, 0);
        PumpPlatformInput();
        bool arrived = false;
        WindowMessage message;
        while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)) {
            arrived = arrived || (message.message == WM_MOUSEMOVE && static_cast<int16_t>(message.lParam) == x);
            DispatchMessageA(message);
        }
        return arrived;
    };
    sdl.Move(100, 100, 0, 0);
    PushButton(SDL_BUTTON_LEFT, true);
    PushButton(SDL_BUTTON_RIGHT, true);
    PushButton(SDL_BUTTON_LEFT, false);
    StartFrame(sdl);
    EXPECT_EQ(GetCapture(), m_Window);
    EXPECT_TRUE(moveOutsideArrives(-40));
    EXPECT_TRUE(m_Input->GetKey(324));
    PushButton(SDL_BUTTON_RIGHT, false);
    PumpPlatformInput();
    DispatchAll();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(moveOutsideArrives(-60));
}

TEST_F(PlatformInputTest, ControlCharactersGiveATabEventButNoBackspaceEvent)
{
    const struct
    {
        uintptr_t character;
        size_t events;
    } cases[] = {{9, 1}, {8, 0}, {13, 1}, {127, 0}};
    for (const auto& c : cases) {
        PostMessageW(m_Window, WM_CHAR, c.character, 1);
        DispatchAll();
        GUIEventManager& events = GetGUIEventManager();
        ASSERT_EQ(static_cast<size_t>(events.GetEventCount()), c.events) << c.character;
        if (c.events) {
            EXPECT_EQ(events.GetEvent(0).type, InputEvent::kKeyDown);
            EXPECT_EQ(events.GetEvent(0).character, c.character == 13 ? 10 : c.character);
            EXPECT_EQ(events.GetEvent(0).keyCode, 0);
        }
        events.Clear();
    }
}

TEST_F(PlatformInputTest, DeactivationReleasesEveryKeyAndButton)
{
    MessageDriver posted(m_Window);
    posted.Key(SDLK_a, true);
    posted.Button(SDL_BUTTON_LEFT, true);
    posted.Button(SDL_BUTTON_MIDDLE, true);
    StartFrame(posted);
    for (int code : {97, 323, 325})
        ASSERT_TRUE(m_Input->GetKey(code)) << code;
    EndFrame();
    SendMessageW(m_Window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(m_Input->GetAnyKey());
}

// The screen's letterbox for a 1280 x 1024 game on a 1920 x 1080 screen.
class LetterboxedInputTest : public PlatformInputTest
{
protected:
    void SetUp() override
    {
        PlatformInputTest::SetUp();
        CreateScreenManager();
        WindowsScreenState& state = GetScreenManager()->GetState();
        const Letterbox box = ComputeLetterbox(1280, 1024, 1920, 1080);
        state.viewport = box.viewport;
        state.scaleX = box.scaleX;
        state.scaleY = box.scaleY;
        state.currentWidth = 1280;
        state.currentHeight = 1024;
        ASSERT_EQ(state.viewport.x, 285);
        ASSERT_EQ(state.viewport.width, 1350);
        ASSERT_EQ(state.viewport.height, 1080);
    }
    void TearDown() override
    {
        DestroyScreenManager();
        PlatformInputTest::TearDown();
    }
};

TEST_F(LetterboxedInputTest, ScreenPointsMapThroughTheLetterboxWithYUp)
{
    const struct
    {
        int x, y;
        bool onView;
        float engineX, engineY;
    } cases[] = {
        {100, 500, false, -175, 549}, {960, 540, true, 640, 511},    {285, 0, true, 0, 1023},
        {1635, 1079, true, 1280, 0},  {1636, 100, false, 1281, 928},
    };
    for (const auto& c : cases) {
        float x = 1e9f;
        float y = 1e9f;
        EXPECT_EQ(ScreenToEngineMousePosition(m_Window, c.x, c.y, x, y), c.onView) << c.x << "," << c.y;
        EXPECT_EQ(x, c.engineX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.engineY) << c.x << "," << c.y;
    }
    // A move there: the GUI's event flips the pointer by the game's height, not the window's.
    SendMessageW(m_Window, WM_MOUSEMOVE, 0, (540 << 16) | 960);
    GUIEventManager& events = GetGUIEventManager();
    ASSERT_EQ(events.GetEventCount(), 1);
    EXPECT_EQ(events.GetEvent(0).mousePosition.x, 640.0f);
    EXPECT_EQ(events.GetEvent(0).mousePosition.y, 1024.0f - 511.0f);
}

TEST_F(LetterboxedInputTest, TouchPointsBecomeTouchesOfTheGameView)
{
    InitializeTouch(m_Window);
    TouchTracker* tracker = GetTouchTracker();
    ASSERT_NE(tracker, nullptr);
    // Left of the view (the black bar) and inside it; a point both down and up is a touch that began.
    ASSERT_TRUE(SendTouchInput(m_Window, {TouchPoint(1, 100, 500, TOUCHEVENTF_DOWN),
                                          TouchPoint(2, 960, 540, TOUCHEVENTF_DOWN | TOUCHEVENTF_UP)}));
    DispatchAll();
    ASSERT_EQ(tracker->GetTouchCount(), 1);
    Touch touch;
    ASSERT_TRUE(tracker->GetTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchBegan);
    EXPECT_EQ(touch.position.x, 640.0f);
    EXPECT_EQ(touch.position.y, 511.0f);
    EXPECT_EQ(GetOpenTouchInputCount(), 0);
}

TEST_F(PlatformInputTest, WithMultiTouchOffOnlyThePrimaryPointCounts)
{
    InitializeTouch(m_Window);
    // Points 1 and 3 lifted a moment ago: the tracker still knows them and, unlike a new point while a touch is
    // current, would take them again. Only the message's own rule (up to the primary, then stop) leaves them out.
    ASSERT_TRUE(
        SendTouchInput(m_Window, {TouchPoint(1, 10, 10, TOUCHEVENTF_DOWN), TouchPoint(3, 30, 10, TOUCHEVENTF_DOWN)}));
    ASSERT_TRUE(
        SendTouchInput(m_Window, {TouchPoint(1, 10, 10, TOUCHEVENTF_UP), TouchPoint(3, 30, 10, TOUCHEVENTF_UP)}));
    DispatchAll();
    AdvanceTouches();
    AdvanceTouches();
    ASSERT_EQ(GetTouchCount(), 0);
    SetMultiTouchEnabled(false);
    EXPECT_FALSE(IsMultiTouchEnabled());
    ASSERT_TRUE(SendTouchInput(m_Window, {TouchPoint(1, 10, 10, TOUCHEVENTF_DOWN),
                                          TouchPoint(2, 20, 10, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY),
                                          TouchPoint(3, 30, 10, TOUCHEVENTF_DOWN)}));
    DispatchAll();
    ASSERT_EQ(GetTouchCount(), 1);
    Touch touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(touch.position.x, 20.0f);
}

TEST_F(PlatformInputTest, AMessageIsReadForAtMost32Points)
{
    InitializeTouch(m_Window);
    // Only points past the 32nd go down: reading 40 would make touches of them.
    std::vector<TOUCHINPUT> points;
    for (uint32_t index = 0; index < 40; ++index)
        points.push_back(TouchPoint(index, 10 + static_cast<int>(index), 10, index < 32 ? 0 : TOUCHEVENTF_DOWN));
    ASSERT_TRUE(SendTouchInput(m_Window, points, 40));
    DispatchAll();
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(GetOpenTouchInputCount(), 0);
    // The same points from the 8th on do make touches.
    points.erase(points.begin(), points.begin() + 8);
    ASSERT_TRUE(SendTouchInput(m_Window, points));
    DispatchAll();
    EXPECT_EQ(GetTouchCount(), 8);
}

TEST_F(PlatformInputTest, TouchSupportIsLoggedAndAbsentWithoutItsEntryPoints)
{
    {
        ReportCapture log;
        InitializeTouch(m_Window);
        EXPECT_TRUE(log.Contains("<RI> Initialized touch support.\r\n")) << log.Finish();
    }
    {
        ReportCapture log;
        InitializeTouch(nullptr);
        EXPECT_TRUE(log.Contains("<RI> Touch support initialization failed: ")) << log.Finish();
    }
    ResetPlatformInputForTests();
    InitializeInput(m_Window);
    SetTouchEntryPointsHidden(true);
    ReportCapture log;
    InitializeTouch(m_Window);
    ASSERT_TRUE(SendTouchInput(m_Window, {TouchPoint(1, 10, 10, TOUCHEVENTF_DOWN)}));
    DispatchAll();
    SetTouchEntryPointsHidden(false);
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(log.Finish().find("touch support"), std::string::npos);
}

TEST_F(PlatformInputTest, TouchMadeMouseInputIsDroppedByTheFilter)
{
    PushButton(SDL_BUTTON_LEFT, true, 1, SDL_TOUCH_MOUSEID);
    PushButton(SDL_BUTTON_LEFT, false, 1, 0);
    PumpPlatformInput();
    PlayerWindowState window;
    window.window = m_Window;
    window.style = GetWindowStyle(m_Window);
    GetClientRect(m_Window, window.clientRect);
    WindowMessage message;
    ASSERT_TRUE(PeekMessageA(message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_LBUTTONDOWN);
    EXPECT_EQ(GetMessageExtraInfo(), kPenOrTouchSignature);
    EXPECT_TRUE(IsPenOrTouchMessageDropped(message, window));
    ASSERT_TRUE(PeekMessageA(message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsPenOrTouchMessageDropped(message, window));
}

TEST_F(PlatformInputTest, TwoFingersHoldTwoMouseButtonsAndLiftingBothReleasesThem)
{
    InitializeTouch(m_Window);
    MessageDriver posted(m_Window);
    const auto frame = [&](const std::vector<TOUCHINPUT>& points) {
        ASSERT_TRUE(SendTouchInput(m_Window, points));
        StartFrame(posted);
    };
    frame({TouchPoint(1, 100, 100, TOUCHEVENTF_DOWN), TouchPoint(2, 200, 100, TOUCHEVENTF_DOWN)});
    EXPECT_TRUE(m_Input->GetKeyDown(323) && m_Input->GetKeyDown(324));
    EXPECT_FALSE(m_Input->GetKey(325));
    // The pointer sits between the fingers.
    EXPECT_EQ(m_Input->GetMousePosition().x, 150.0f);
    EndFrame();
    AdvanceTouches();
    // A frame with both fingers resting: the buttons stay held.
    StartFrame(posted);
    EXPECT_TRUE(m_Input->GetKey(323) && m_Input->GetKey(324));
    EXPECT_FALSE(m_Input->GetKeyDown(323) || m_Input->GetKeyDown(324) || m_Input->GetKeyUp(323));
    EXPECT_FALSE(m_Input->GetKey(325));
    EndFrame();
    AdvanceTouches();
    frame({TouchPoint(1, 100, 100, TOUCHEVENTF_UP), TouchPoint(2, 200, 100, TOUCHEVENTF_UP)});
    EXPECT_TRUE(m_Input->GetKeyUp(323) && m_Input->GetKeyUp(324));
    EXPECT_FALSE(m_Input->GetKey(323) || m_Input->GetKey(324));
    // Each release, then a release far away (the largest float) so that no control stays under the pointer.
    const FrameInput released = Capture();
    const float far = 3.4028235e38f;
    ASSERT_EQ(far, std::numeric_limits<float>::max());
    ASSERT_EQ(released.events.size(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(released.events[index][0], InputEvent::kMouseUp) << index;
        EXPECT_EQ(released.events[index][5], index == 2 ? 1.0f : 0.0f) << index;
        const bool away = index % 2 == 1;
        EXPECT_EQ(released.events[index][1] == far, away) << index;
        EXPECT_EQ(released.events[index][2] == far, away) << index;
    }
}

TEST_F(PlatformInputTest, AFingerGoingDownAloneIsPrimaryEvenAfterALostUp)
{
    InitializeTouch(m_Window);
    const auto fingerDown = [](SDL_FingerID finger) {
        SDL_Event event{};
        event.type = SDL_FINGERDOWN;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = finger;
        event.tfinger.x = event.tfinger.y = 0.5f;
        PushSDL(event);
    };
    // The flags of the touch points the pump posted.
    const auto postedFlags = [] {
        PumpPlatformInput();
        std::vector<uint32_t> flags;
        WindowMessage message;
        while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE)) {
            TOUCHINPUT point;
            if (message.message == WM_TOUCH && GetTouchInputInfo(message.lParam, 1, &point, sizeof(point)))
                flags.push_back(point.dwFlags);
            DispatchMessageA(message);
        }
        return flags;
    };
    fingerDown(5);
    fingerDown(6);
    const uint32_t primary = TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY;
    EXPECT_EQ(postedFlags(), (std::vector<uint32_t>{primary, TOUCHEVENTF_DOWN}));
    // Their ups never come (SDL2 knows no finger down, as when a device goes away while touched): the next finger
    // is alone again.
    fingerDown(8);
    EXPECT_EQ(postedFlags(), (std::vector<uint32_t>{primary}));
}

namespace {
void PushTextEditing(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
    event.edit.length = static_cast<Sint32>(std::strlen(utf8));
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The characters of the frame's character events, in order.
std::u16string TypedCharacters(const FrameInput& frame)
{
    std::u16string typed;
    for (const std::vector<float>& event : frame.events)
        if (event[0] == float(InputEvent::kKeyDown) && event[8] != 0)
            typed += static_cast<char16_t>(event[8]);
    return typed;
}

bool IsEmptyKeyEvent(const std::vector<float>& event)
{
    return event[0] == float(InputEvent::kKeyDown) && event[8] == 0 && event[9] == 0;
}
} // namespace

TEST_F(PlatformInputTest, ComposedTextIsShownWhileComposingThenArrivesOnceAsTypedCharacters)
{
    // One frame each: what SDL2 brings, then the frame's text, characters and events, and the composition after it.
    struct Step
    {
        std::function<void(SDLDriver&)> input;
        const char* text;
        std::u16string typed;
        size_t events;
        const char* composition;
        bool composing;
    };
    const Step steps[] = {
        // "ni" being composed: the composition string and one empty key event, no typed text.
        {[](SDLDriver&) { PushTextEditing("ni"); }, "", u"", 1, "ni", true},
        // A result of three characters: three character events and three characters, once; the composition ends.
        {[](SDLDriver& d) { d.Text("\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97"); }, "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97",
         u"\u4f60\u597d\u5417", 3, "", false},
        // Text typed outside a composition stays plain character input, once.
        {[](SDLDriver& d) { d.Text("k"); }, "k", u"k", 1, "", false},
        // A composition the user empties ends without text (the redraw event of "x" remains).
        {[](SDLDriver&) {
             PushTextEditing("x");
             PushTextEditing("");
         },
         "", u"", 1, "", false},
    };
    SDLDriver sdl;
    for (const Step& step : steps) {
        step.input(sdl);
        StartFrame(sdl);
        const FrameInput frame = Capture();
        SCOPED_TRACE(frame.text);
        EXPECT_EQ(frame.text, step.text);
        EXPECT_EQ(TypedCharacters(frame), step.typed);
        ASSERT_EQ(frame.events.size(), step.events);
        if (step.typed.empty()) {
            EXPECT_TRUE(IsEmptyKeyEvent(frame.events[0]));
        }
        EXPECT_STREQ(m_Input->GetCompositionString().c_str(), step.composition);
        EXPECT_EQ(IsImeComposing(m_Window), step.composing);
        EndFrame();
    }
}

TEST_F(PlatformInputTest, AClickWhileComposingCommitsTheTextAsCharactersAndClosesTheComposition)
{
    SDLDriver sdl;
    PushTextEditing("abc");
    StartFrame(sdl);
    EndFrame();
    // The window lost its context meanwhile: it gets its default one back.
    ImmAssociateContextEx(m_Window, nullptr, 0);
    ASSERT_EQ(ImmGetContext(m_Window), nullptr);
    sdl.Button(SDL_BUTTON_LEFT, true);
    StartFrame(sdl);
    const FrameInput frame = Capture();
    EXPECT_EQ(frame.text, "abc");
    EXPECT_EQ(TypedCharacters(frame), u"abc");
    // The click itself still arrives, after the characters.
    ASSERT_EQ(frame.events.size(), 4u);
    EXPECT_EQ(frame.events[3][0], InputEvent::kMouseDown);
    HIMC context = ImmGetContext(m_Window);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0);
    EXPECT_FALSE(ImmGetOpenStatus(context));
    EXPECT_FALSE(IsImeComposing(m_Window));
    ImmReleaseContext(m_Window, context);
}

TEST_F(PlatformInputTest, CandidateNotificationsAreSwallowedOnlyInFullscreen)
{
    CreateScreenManager();
    ScreenManagerWin& screen = *GetScreenManager();
    for (const bool fullscreen : {false, true}) {
        screen.GetState().isFullscreen = fullscreen;
        for (uintptr_t notification = 2; notification <= 7; ++notification) {
            intptr_t result = -1;
            const bool swallowed = notification >= 3 && notification <= 5 && fullscreen;
            EXPECT_EQ(HandleImeMessage(m_Window, WM_IME_NOTIFY, notification, 0, result), swallowed)
                << notification << (fullscreen ? " fullscreen" : " windowed");
            if (swallowed) {
                EXPECT_EQ(result, 0);
            }
        }
    }
    // The conversion mode's native bit is the input manager's selection flag.
    HIMC context = ImmGetContext(m_Window);
    for (const uint32_t conversion : {IME_CMODE_NATIVE | 8u, 8u}) {
        ImmSetConversionStatus(context, conversion, 0);
        intptr_t result = 0;
        HandleImeMessage(m_Window, WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, result);
        EXPECT_EQ(m_Input->GetIMEIsSelected(), (conversion & IME_CMODE_NATIVE) != 0);
    }
    ImmReleaseContext(m_Window, context);
    DestroyScreenManager();
}

TEST_F(PlatformInputTest, TheCandidateWindowGoesBelowTheCompositionCursorOnTheScreen)
{
    ASSERT_TRUE(SetWindowPos(m_Window, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    WindowRect frame;
    ASSERT_TRUE(GetWindowRect(m_Window, frame));
    m_Input->SetCompositionCursorPos(Vector2f(12.7f, 40.9f));
    IMECHARPOSITION position;
    EXPECT_EQ(SendMessageW(m_Window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<intptr_t>(&position)), 1);
    EXPECT_EQ(position.ptX, 12 + frame.left);
    EXPECT_EQ(position.ptY, 40 + frame.top + 30);
    EXPECT_EQ(frame.left, 100);
    intptr_t result = 0;
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_REQUEST, 5, reinterpret_cast<intptr_t>(&position), result));
    EXPECT_FALSE(HandleImeMessage(m_Window, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, 0, result));
}

TEST_F(PlatformInputTest, HalfOfASurrogatePairAppendsNothing)
{
    AppendInputCharacter(0xD83D);
    AppendInputCharacter(0xDE00);
    EXPECT_STREQ(m_Input->GetInputString().c_str(), "");
    AppendInputCharacter(0x00E9);
    EXPECT_STREQ(m_Input->GetInputString().c_str(), "\xc3\xa9");
    // Typed units alone too: a character outside the basic plane comes as two units, neither of which converts.
    SendMessageW(m_Window, WM_CHAR, 0xD83D, 0);
    EXPECT_STREQ(m_Input->GetInputString().c_str(), "\xc3\xa9");
}
