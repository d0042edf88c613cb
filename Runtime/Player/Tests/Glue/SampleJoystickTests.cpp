// The sample in-process on SDL2's offscreen driver with a virtual game pad plugged in before it starts: the lamp
// post's keeper lists the pad by name, and the pad's stick pushed right reaches the script's horizontal axis.
#include "Platform/Input/SDLInput.h"
#include "Platform/Input/SDLJoysticks.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace sample_joystick_tests {
TEST(PlayerSampleJoystick, TheKeeperListsAVirtualPadAndFeelsItsStick)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartSDLJoysticks());
    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = 6;
    description.nbuttons = 15;
    description.nhats = 1;
    description.name = "Orbel Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    PumpSDLJoysticks();

    ReportCapture log;
    SampleOnGLCore sample;
    ASSERT_TRUE(sample.Start(ORBEL_SAMPLE_DATA)) << sample.failure;
    // As outside batch mode: SDL2's events feed the window.
    ASSERT_TRUE(StartSDLInput());
    InitializeInput(GetPlayerShellState().mainWindow);
    const auto frame = [] {
        PumpPlatformInput();
        ProcessInput();
        PlayerLoop(false);
    };
    for (int passes = 0; passes < 3; ++passes)
        frame();
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, 32767), 0);
    // Past the keeper's rest, when its Update runs again.
    for (int passes = 0; passes < 8; ++passes)
        frame();
    const InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    EXPECT_FLOAT_EQ(input->GetAxis("Horizontal"), 1.0f);

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    PumpPlatformInput();
    ShutdownInput();
    sample.Stop();
    StopSDLJoysticks();
    const std::string& output = log.Finish();
    EXPECT_NE(output.find("Keeper joysticks 1: Orbel Test Pad\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Keeper felt the stick at 1.00\n"), std::string::npos) << output;
}
} // namespace sample_joystick_tests
