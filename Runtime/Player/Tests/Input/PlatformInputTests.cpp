#include "Platform/Input/InputDevices.h"
#include "Platform/Input/SDLInput.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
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
