// The sample in-process on SDL2's offscreen driver, windowed at the keeper's 800 x 600, with the start-up's input
// steps and the message loop's own turns: a finger tapping the middle of the window twice reaches the keeper as
// touches with their tap counts, and each tap presses mouse button 0 as the script sees it in that frame.
#include "Platform/Input/SDLInput.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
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

// Turns of the message loop up to and including the next idle pass: every pending message, then one frame.
void Frame()
{
    WindowMessage message;
    while (!RunMessageLoopTurn(message)) {
    }
}

TEST(PlayerSampleTouch, TheKeeperSeesTwoQuickTapsAndEachPressesMouseZero)
{
    REQUIRE_FRESH_RUNTIME();
    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA)) << sample.failure;
    const WindowHandle window = GetPlayerShellState().mainWindow;
    StartMainWindowInput(window);
    ASSERT_TRUE(IsSDLInputStarted());
    RegisterMainWindowInput(window);
    ShowWindow(window, SW_SHOW);
    // The keeper asks for 800 x 600 in its first frame and rests a few frames after its watch.
    for (int passes = 0; passes < 15; ++passes)
        Frame();
    ASSERT_EQ(GetScreenManager()->GetWidth(), 800);
    ClientRect client;
    ASSERT_TRUE(GetClientRect(window, client));
    ASSERT_EQ(client.right - client.left, 800);
    ASSERT_EQ(client.bottom - client.top, 600);

    const Uint32 start = SDL_GetTicks() + 1000;
    AddFinger(SDL_FINGERDOWN, 0.5f, 0.5f, start);
    AddFinger(SDL_FINGERUP, 0.5f, 0.5f, start + 30);
    for (int passes = 0; passes < 4; ++passes)
        Frame();
    // 0.2 s after the finger lifted.
    AddFinger(SDL_FINGERDOWN, 0.5f, 0.5f, start + 230);
    AddFinger(SDL_FINGERUP, 0.5f, 0.5f, start + 260);
    Frame();
    Frame();

    ShutdownInput();
    sample.Stop();
    const std::string& output = log.Finish();
    EXPECT_NE(output.find("Keeper mouse present True, touches 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("<RI> Initialized touch support.\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Keeper touch began at (400, 299), taps 1, mouse 0 down True\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Keeper touch began at (400, 299), taps 2, mouse 0 down True\n"), std::string::npos)
        << output;
}
} // namespace sample_touch_tests
