#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

namespace screen_switch_tests {
class ScreenSwitch : public ScreenTest
{
protected:
    ResolutionRequest Request(int width, int height, bool fullscreen, bool exclusive = false)
    {
        ResolutionRequest request;
        request.renderer = device.renderer;
        request.width = width;
        request.height = height;
        request.fullscreen = fullscreen;
        request.exclusive = exclusive;
        return request;
    }

    WindowRect OuterRect() const
    {
        WindowRect rect;
        GetWindowRect(Window(), rect);
        return rect;
    }
};

TEST_F(ScreenSwitch, TheLetterboxKeepsTheRequestedAspectInSinglePrecisionSteps)
{
    struct Case
    {
        int width, height, monitorWidth, monitorHeight;
        ScreenViewRect expected;
        float scale;
    };
    const Case cases[] = {
        {1280, 1024, 1920, 1080, {285, 0, 1350, 1080}, 0.94815f},
        {1920, 1080, 1920, 1200, {0, 60, 1920, 1080}, 1.0f},
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}, 1.0f},
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}, 0.55556f},
        // Safe form: a size below 1 counts as 1 (a 1 x 1 image: a square letterbox).
        {0, 0, 1920, 1080, {420, 0, 1080, 1080}, 0.000926f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ScreenTestDevice::Size(c.width, c.height) + " on " +
                     ScreenTestDevice::Size(c.monitorWidth, c.monitorHeight));
        const Letterbox box = ComputeLetterbox(c.width, c.height, c.monitorWidth, c.monitorHeight);
        EXPECT_EQ(box.viewport.x, c.expected.x);
        EXPECT_EQ(box.viewport.y, c.expected.y);
        EXPECT_EQ(box.viewport.width, c.expected.width);
        EXPECT_EQ(box.viewport.height, c.expected.height);
        EXPECT_NEAR(box.scaleX, c.scale, 5e-6);
        EXPECT_NEAR(box.scaleY, c.scale, 5e-6);
    }
}

TEST_F(ScreenSwitch, BorderlessFullscreenCoversTheMonitorAndLetterboxesTheImage)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{1280, 1024, 32, 60}, {1920, 1080, 32, 60}});
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    WindowsScreenState& state = screen.GetState();
    ResolutionRequest request = Request(1280, 1024, true);
    ASSERT_TRUE(state.SwitchResolution(request)) << GetErrorDetails().c_str();
    EXPECT_EQ(state.backBufferWidth, 1920);
    EXPECT_EQ(state.backBufferHeight, 1080);
    EXPECT_EQ(state.currentWidth, 1280);
    EXPECT_EQ(state.currentHeight, 1024);
    EXPECT_EQ(state.viewport.x, 285);
    EXPECT_EQ(state.viewport.width, 1350);
    EXPECT_NEAR(state.scaleX, 0.94815f, 5e-6);
    EXPECT_TRUE(state.isFullscreen);
    // The window is a bare popup over the monitor, on top.
    const WindowRect outer = OuterRect();
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 1920);
    EXPECT_EQ(outer.bottom, 1080);
    EXPECT_NE(GetWindowStyle(Window()) & WS_POPUP, 0u);
    EXPECT_EQ(GetWindowStyle(Window()) & WS_CAPTION, 0u);
    EXPECT_EQ(GetWindowZOrder(Window()), HWND_TOPMOST);
    // Fullscreen went to the monitor holding the window.
    EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference, -1), 0);

    // Larger than the monitor: clamped to it, no letterbox.
    request = Request(1920, 1200, true);
    ASSERT_TRUE(state.SwitchResolution(request));
    EXPECT_EQ(state.currentWidth, 1920);
    EXPECT_EQ(state.currentHeight, 1080);
    EXPECT_EQ(state.viewport.x, 0);
    EXPECT_EQ(state.viewport.y, 0);
    EXPECT_EQ(state.viewport.height, 1080);
    EXPECT_EQ(state.scaleY, 1.0f);

    // Back to a window: the frame returns, centred on the monitor, the letterbox is the window.
    request = Request(800, 600, false);
    ASSERT_TRUE(state.SwitchResolution(request));
    EXPECT_EQ(GetWindowStyle(Window()) & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(GetWindowZOrder(Window()), HWND_NOTOPMOST);
    ClientRect client;
    ASSERT_TRUE(GetClientRect(Window(), client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(OuterRect().left, (1920 - (OuterRect().right - OuterRect().left)) / 2);
    EXPECT_EQ(state.viewport.width, 800);
    EXPECT_EQ(state.windowedWidth, 800);
    EXPECT_EQ(state.backBufferWidth, 800);
}

TEST_F(ScreenSwitch, AWideImageOnATallerMonitorIsBoxedAboveAndBelow)
{
    ScriptMonitor({1920, 1200, 32, 60}, {{1920, 1080, 32, 60}, {1920, 1200, 32, 60}});
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    ResolutionRequest request = Request(1920, 1080, true);
    ASSERT_TRUE(state.SwitchResolution(request));
    EXPECT_EQ(state.viewport.x, 0);
    EXPECT_EQ(state.viewport.y, 60);
    EXPECT_EQ(state.viewport.width, 1920);
    EXPECT_EQ(state.viewport.height, 1080);
    EXPECT_EQ(state.scaleX, 1.0f);
    EXPECT_EQ(state.scaleY, 1.0f);
}

TEST_F(ScreenSwitch, FailedExclusiveAttemptsWalkDownThenDropStereoThenTheFullscreenAndFinallyGiveUp)
{
    device.renderer = kScreenRendererD3D11;
    device.failAllSwitches = true;
    ScriptMonitor({1920, 1080, 32, 60}, {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 720, 32, 60}});
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    ResolutionRequest request = Request(1280, 720, true, true);
    request.stereo = true;
    EXPECT_FALSE(state.SwitchResolution(request));
    const std::string walk = "Switching to resolution 1280x720 failed, trying lower one\r\n"
                             "Switching to resolution 1024x768 failed, trying lower one\r\n"
                             "Switching to resolution 800x600 failed, trying lower one\r\n";
    EXPECT_EQ(std::string(GetErrorDetails().c_str()),
              walk + walk +
                  "Switching to resolution 1280x720 failed, trying lower one\r\n"
                  "All resolution switches have failed");
    const std::vector<std::string> expected = {
        "back buffer 1280x720 for 1280x720 exclusive stereo", "back buffer 1024x768 for 1024x768 exclusive stereo",
        "back buffer 800x600 for 800x600 exclusive stereo",   "back buffer 1280x720 for 1280x720 exclusive",
        "back buffer 1024x768 for 1024x768 exclusive",        "back buffer 800x600 for 800x600 exclusive",
        "back buffer 1280x720 for 1280x720 exclusive",
    };
    EXPECT_EQ(device.calls, expected);
    // Nothing is restored: the fields hold the last attempt.
    EXPECT_FALSE(state.isFullscreen);
    EXPECT_EQ(state.currentWidth, 1280);

    // The second attempt succeeds: the switch ends there.
    ClearErrorDetails();
    device.calls.clear();
    device.failAllSwitches = false;
    device.failSwitches = 1;
    request = Request(1280, 720, true, true);
    EXPECT_TRUE(state.SwitchResolution(request));
    EXPECT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(state.currentWidth, 1024);
    EXPECT_TRUE(state.isFullscreen);
}

TEST_F(ScreenSwitch, AnEmptyModeListIsNeverIndexed)
{
    SetPlayerGraphicsDevice(nullptr);
    ScriptMonitor({1920, 1080, 32, 60}, {{1920, 1080, 32, 60}});
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    ResolutionRequest request = Request(1280, 720, true);
    request.renderer = kScreenRendererOpenGLCore;
    EXPECT_FALSE(state.SwitchResolution(request));
    EXPECT_EQ(std::string(GetErrorDetails().c_str()), "Switching to resolution 1280x720 failed, trying lower one\r\n"
                                                      "Switching to resolution 1280x720 failed, trying lower one\r\n"
                                                      "All resolution switches have failed");
}

TEST_F(ScreenSwitch, AWindowLargerThanItsMonitorSitsAtTheVirtualScreensEdge)
{
    const std::vector<ScriptedDisplayMode> modes = {{1280, 1024, 32, 60}, {1920, 1080, 32, 60}};
    ScriptedDisplay displays[2];
    displays[0].current = {1920, 1080, 32, 60};
    displays[1].left = 1920;
    displays[1].current = {1280, 1024, 32, 60};
    for (ScriptedDisplay& display : displays) {
        display.modes = modes.data();
        display.modeCount = 2;
    }
    SetScriptedDisplays(displays, 2);
    PlayerPrefs::SetInt(kSelectMonitorPreference, 1);
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    ResolutionRequest request = Request(1600, 900, false);
    ASSERT_TRUE(state.SwitchResolution(request));
    WindowRect outer = OuterRect();
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, (1024 - (outer.bottom - outer.top)) / 2);

    // A window within the monitor is centred on it.
    request = Request(800, 600, false);
    ASSERT_TRUE(state.SwitchResolution(request));
    outer = OuterRect();
    EXPECT_EQ(outer.left, 1920 + (1280 - (outer.right - outer.left)) / 2);

    // Larger than the virtual screen: clamped to it.
    request = Request(4000, 2000, false);
    ASSERT_TRUE(state.SwitchResolution(request));
    EXPECT_EQ(state.currentWidth, 3200);
    EXPECT_EQ(state.currentHeight, 1080);
}

TEST_F(ScreenSwitch, APopupWindowOptionOrAParentKeepsTheWindowFromGettingAFrame)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{800, 600, 32, 60}, {1920, 1080, 32, 60}});
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    GetPlayerShellState().popupWindow = true;
    state.ApplyWindowStyle(false);
    EXPECT_EQ(GetWindowStyle(Window()) & WS_CAPTION, 0u);
    EXPECT_NE(GetWindowStyle(Window()) & WS_POPUP, 0u);
    GetPlayerShellState().popupWindow = false;
    settings->resizableWindow = true;
    state.ApplyWindowStyle(false);
    EXPECT_EQ(GetWindowStyle(Window()) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    settings->resizableWindow = false;
    state.ApplyWindowStyle(false);
    EXPECT_EQ(GetWindowStyle(Window()) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
}
} // namespace screen_switch_tests
