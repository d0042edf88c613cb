// The sample in-process on SDL2's offscreen driver, windowed at the keeper's 800 x 600: a finger tapping the middle
// of the window twice reaches the keeper as touches with their tap counts and holds mouse 0 while it is down.
#include "Platform/Input/SDLInput.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace sample_touch_tests {
// A finger report with the time stamp the test gives it (adding keeps it; pushing would stamp it now).
void AddFinger(Uint32 type, float x, float y, Uint32 milliseconds)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.timestamp = milliseconds;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = 7;
    event.tfinger.x = x;
    event.tfinger.y = y;
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

// One pass of the message loop: messages, input, the frame, the touches' advance. Returns whether mouse 0 went
// down in the frame, as scripts see it during it.
bool Frame(WindowHandle window)
{
    PumpPlatformInput();
    WindowMessage message;
    while (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
        if (message.window == window)
            DispatchMessageA(message);
    ProcessInput();
    const InputManager* input = GetInputManager();
    const bool mouseDown = input && input->GetKeyDown(323);
    PlayerLoop(false);
    AdvanceTouches();
    return mouseDown;
}

TEST(PlayerSampleTouch, TheKeeperSeesTwoQuickTapsAndTheFirstClicksMouseZero)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA)) << sample.failure;
    ASSERT_TRUE(StartSDLInput());
    const WindowHandle window = GetPlayerShellState().mainWindow;
    InitializeInput(window);
    InitializeTouch(window);
    ShowWindow(window, SW_SHOW);
    // The keeper asks for 800 x 600 in its first frame and rests a few frames after its watch.
    for (int passes = 0; passes < 15; ++passes)
        Frame(window);
    ASSERT_EQ(GetScreenManager()->GetWidth(), 800);
    ClientRect client;
    ASSERT_TRUE(GetClientRect(window, client));
    ASSERT_EQ(client.right - client.left, 800);
    ASSERT_EQ(client.bottom - client.top, 600);

    const Uint32 start = SDL_GetTicks() + 1000;
    AddFinger(SDL_FINGERDOWN, 0.5f, 0.5f, start);
    AddFinger(SDL_FINGERUP, 0.5f, 0.5f, start + 30);
    const bool firstTapClicked = Frame(window);
    for (int passes = 0; passes < 3; ++passes)
        Frame(window);
    // 0.2 s after the finger lifted.
    AddFinger(SDL_FINGERDOWN, 0.5f, 0.5f, start + 230);
    AddFinger(SDL_FINGERUP, 0.5f, 0.5f, start + 260);
    const bool secondTapClicked = Frame(window);
    Frame(window);

    ShutdownInput();
    sample.Stop();
    const std::string& output = log.Finish();
    EXPECT_TRUE(firstTapClicked);
    EXPECT_TRUE(secondTapClicked);
    EXPECT_NE(output.find("Keeper mouse present True, touches 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("<RI> Initialized touch support.\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Keeper touch began at (400, 299), taps 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Keeper touch began at (400, 299), taps 2\n"), std::string::npos) << output;
}
} // namespace sample_touch_tests
