#include "Platform/Input/InputDevices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

namespace screen_manager_tests {
class ScreenManagerTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ScriptMonitor({1920, 1080, 32, 60}, {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1920, 1080, 32, 60}});
        ResetPlayerLoopState();
    }
    void TearDown() override
    {
        GetPlayerLoopCallbacks() = PlayerLoopCallbacks();
        ResetPlayerLoopState();
        ScreenTest::TearDown();
    }
};

// Scripts ask during the frame's update; the player loop applies the last request after the frame's present, and
// the next frame, drawn at the new size, presents at its own end rather than at the start of the one after.
TEST_F(ScreenManagerTest, OfTwoRequestsInAFrameOnlyTheSecondIsAppliedAfterThePresent)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    GetPlayerLoopCallbacks().DirectorUpdate = [] {
        GetScreenManager()->RequestResolution(1024, 768, false, 0);
        GetScreenManager()->RequestResolution(800, 600, false, 0);
    };
    const auto frame = [this] {
        device.calls.clear();
        PlayerLoop(false);
        std::vector<std::string> order;
        for (const std::string& call : device.calls)
            if (call.rfind("begin frame", 0) == 0 || call == "present" || call.rfind("resolution changed", 0) == 0)
                order.push_back(call);
        return order;
    };
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin frame 640x480", "present", "resolution changed 800x600"}));
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetHeight(), 600);
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    // The OpenGL switch sets the window's context up again: the window's own size draws with the level's samples.
    EXPECT_TRUE(device.Called("context samples 0"));
    EXPECT_TRUE(device.Called("clear"));

    GetPlayerLoopCallbacks().DirectorUpdate = nullptr;
    EXPECT_EQ(frame(), (std::vector<std::string>{"begin frame 800x600", "present"}));
    EXPECT_FALSE(screen.ApplyPendingResolution());
}

TEST_F(ScreenManagerTest, FullscreenSetToItsCurrentOrPendingValueRecordsNothing)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    screen.RequestSetFullscreen(false);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1) << "already windowed";
    screen.RequestSetFullscreen(true);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 1);
    // Compared with the pending value, not the current one: windowed again takes the pending fullscreen back.
    screen.RequestSetFullscreen(false);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 0);
    // With a whole request pending only its fullscreen value changes.
    screen.RequestResolution(800, 600, true, 0);
    screen.RequestSetFullscreen(false);
    EXPECT_EQ(screen.GetRequestedWidth(), 800);
    EXPECT_EQ(screen.GetRequestedHeight(), 600);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 0);
    ASSERT_TRUE(screen.ApplyPendingResolution());
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetWidth(), 800);

    // A fullscreen request alone switches the current size.
    screen.RequestSetFullscreen(true);
    ASSERT_TRUE(screen.ApplyPendingResolution());
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetState().backBufferWidth, 1920);
    screen.RequestSetFullscreen(true);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1) << "already fullscreen";
    // Scaled up to the window: one sample, and the image goes through the downscale target.
    EXPECT_TRUE(device.Called("context samples 1"));
    EXPECT_TRUE(device.Called("downscale 800x600 samples 1"));
    screen.PresentScaledImage();
    EXPECT_TRUE(device.Called("blit 800x600 into 240,0 1440x1080"));
}

TEST_F(ScreenManagerTest, TheCurrentResolutionIsTheDesktopsInAWindowAndTheGamesInFullscreen)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    screen.GetState().RefreshDisplayModes();
    Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1920);
    EXPECT_EQ(current.height, 1080);
    EXPECT_EQ(current.refreshRate, 60);
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, true, 0));
    current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1024);
    EXPECT_EQ(current.height, 768);

    ResolutionList resolutions;
    screen.GetResolutions(resolutions);
    ASSERT_EQ(resolutions.size(), 3u);
    EXPECT_EQ(resolutions[2].width, 1920);
    EXPECT_EQ(resolutions[2].refreshRate, 60);
}

TEST_F(ScreenManagerTest, LockingWhileNotAllowedReadsNoneAndFreesTheClip)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480, WS_POPUP);
    ASSERT_TRUE(SetWindowPos(Window(), HWND_TOP, 100, 50, 640, 480, SWP_NOZORDER));
    screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen.GetLockCursor(), kCursorLocked);
    WindowRect clip;
    ASSERT_TRUE(GetCursorClip(clip));
    EXPECT_EQ(clip.left, 420);
    EXPECT_EQ(clip.top, 290);
    EXPECT_EQ(clip.right, 420);
    int x = 0;
    int y = 0;
    GetLastCursorPos(x, y);
    EXPECT_EQ(x, 420);
    EXPECT_EQ(y, 290);

    screen.SetLockCursor(kCursorConfined);
    ASSERT_TRUE(GetCursorClip(clip));
    EXPECT_EQ(clip.left, 100);
    EXPECT_EQ(clip.right, 740);
    EXPECT_EQ(clip.bottom, 530);

    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.GetLockCursor(), kCursorLockNone);
    EXPECT_FALSE(GetCursorClip(clip));
    screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen.GetLockCursor(), kCursorLockNone);
    EXPECT_FALSE(GetCursorClip(clip));

    // Fullscreen confinement is the game's letterbox inside the window.
    screen.SetAllowCursorLock(true);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, true, 0));
    screen.SetLockCursor(kCursorConfined);
    ASSERT_TRUE(GetCursorClip(clip));
    EXPECT_EQ(clip.left, 240);
    EXPECT_EQ(clip.right, 240 + 1440);
}

TEST_F(ScreenManagerTest, TheSleepTimeoutKeepsNeverOrTheSystemsSetting)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    EXPECT_EQ(screen.GetSleepTimeout(), kSleepTimeoutNever);
    screen.SetSleepTimeout(5);
    EXPECT_EQ(screen.GetSleepTimeout(), kSleepTimeoutSystem);
    EXPECT_TRUE(IsScreenSaverAllowed());
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(screen.GetSleepTimeout(), kSleepTimeoutNever);
    EXPECT_FALSE(IsScreenSaverAllowed());
    screen.SetSleepTimeout(-2);
    EXPECT_TRUE(IsScreenSaverAllowed());
}

TEST_F(ScreenManagerTest, AHiddenCursorStaysVisibleInAWindowUntilTheMouseIsOverTheGame)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    screen.SetShowCursor(false);
    EXPECT_FALSE(screen.GetShowCursor());
    EXPECT_EQ(ShowCursor(true) - 1, 0) << "the system cursor stayed shown";
    ShowCursor(false);
    screen.SetAllowCursorHide(true);
    EXPECT_EQ(ShowCursor(true) - 1, -1) << "the system cursor is hidden";
    ShowCursor(false);
    screen.SetAllowCursorHide(false);
    EXPECT_EQ(ShowCursor(true) - 1, 0);
    ShowCursor(false);
}

TEST_F(ScreenManagerTest, EachFrameTellsWhetherThePointerIsOverTheGamesArea)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    ResetInputDevices();
    struct Case
    {
        int x;
        int y;
        bool inside;
    };
    // In a window: the client area of the screen's size, right and bottom edges outside.
    const Case windowed[] = {{0, 0, true}, {639, 479, true}, {640, 100, false}, {100, 480, false}, {-1, 5, false}};
    for (const Case& c : windowed) {
        SendMouseMoveInput(Window(), c.x, c.y, 0, 0);
        UpdateCursorInsideWindow();
        EXPECT_EQ(screen.GetAllowCursorHide(), c.inside) << c.x << "," << c.y;
    }
    // Over another window, or after leaving the screen's: outside.
    SendMouseMoveInput(Window(), 10, 10, 0, 0);
    SendMouseLeaveInput(Window());
    UpdateCursorInsideWindow();
    EXPECT_FALSE(screen.GetAllowCursorHide());
    SendMouseMoveInput(reinterpret_cast<WindowHandle>(intptr_t(1)), 10, 10, 0, 0);
    UpdateCursorInsideWindow();
    EXPECT_FALSE(screen.GetAllowCursorHide());

    // Fullscreen: only the letterbox counts (1280 x 1024 on 1920 x 1080 is boxed at 285..1635).
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 1024, true, 0));
    const Case fullscreen[] = {{284, 500, false}, {285, 500, true}, {1634, 1079, true}, {1635, 500, false}};
    for (const Case& c : fullscreen) {
        SendMouseMoveInput(Window(), c.x, c.y, 0, 0);
        UpdateCursorInsideWindow();
        EXPECT_EQ(screen.GetAllowCursorHide(), c.inside) << c.x << "," << c.y << " fullscreen";
    }
    ResetInputDevices();
}

TEST_F(ScreenManagerTest, ActivationRaisesTheWindowAndDeactivationMinimisesAFullscreenOne)
{
    static const bool registered = RegisterWindowClass(u"ScreenActivationWindow", &PlayerWindowProc, 0) != 0 ||
                                   FindWindowClass(u"ScreenActivationWindow");
    ASSERT_TRUE(registered);
    WindowHandle window =
        CreateWindowExW(0, u"ScreenActivationWindow", u"", 0x00CA0000, 0, 0, 640, 480, nullptr, nullptr);
    CreateScreenManager();
    ScreenManagerWin& screen = *GetScreenManager();
    screen.SetWindow(window);
    settings->runInBackground = true;
    device.renderer = kScreenRendererD3D11;
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, true, 0));
    EXPECT_EQ(GetWindowZOrder(window), HWND_TOPMOST);

    struct Case
    {
        bool fullscreen;
        bool visibleInBackground;
        bool minimised;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, c.fullscreen, 0));
        settings->visibleInBackground = c.visibleInBackground;
        device.calls.clear();
        SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(GetWindowShowState(window) == SW_MINIMIZE, c.minimised) << c.fullscreen << c.visibleInBackground;
        EXPECT_FALSE(screen.GetAllowCursorLock());
        // Activated while minimised: raised, but the swap chain waits for the restore.
        SendMessageW(window, WM_ACTIVATE, WA_ACTIVE | (1 << 16), 0);
        EXPECT_EQ(GetWindowZOrder(window), HWND_TOP);
        EXPECT_TRUE(screen.GetAllowCursorLock());
        EXPECT_FALSE(device.Called("restore exclusive fullscreen"));
        SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_TRUE(device.Called("restore exclusive fullscreen"));
        ShowWindow(window, SW_SHOWNORMAL);
    }
    // Only Direct3D 11 has a swap chain to restore.
    device.renderer = kScreenRendererOpenGLCore;
    device.calls.clear();
    screen.OnWindowActivated();
    EXPECT_TRUE(device.calls.empty());
    DestroyScreenManager();
    DestroyWindow(window);
}

TEST_F(ScreenManagerTest, AUserResizeWritesTheScreenPreferences)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    ASSERT_TRUE(MoveWindow(Window(), 0, 0, 700, 500, true));
    OnClientSizeChanged(Window(), 700, 500);
    EXPECT_EQ(screen.GetWidth(), 700);
    EXPECT_EQ(screen.GetState().backBufferHeight, 500);
    EXPECT_TRUE(device.Called("resize 700x500"));
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 700);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenHeightPreference, -1), 500);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference, -1), 0);

    // Fullscreen ignores resizes; another window's size is not the screen's.
    EXPECT_FALSE(IsWindowResizedByUser());
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, true, 0));
    EXPECT_FALSE(screen.OnWindowResized(300, 200));
    OnClientSizeChanged(nullptr, 300, 200);
    EXPECT_EQ(screen.GetWidth(), 800);
}

TEST_F(ScreenManagerTest, DirectXElevenSwitchesExclusivelyOnlyInItsExclusiveMode)
{
    device.renderer = kScreenRendererD3D11;
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    settings->d3d11FullscreenMode = 1;
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, true, 0));
    EXPECT_TRUE(device.Called("back buffer 1920x1080 for 1024x768"));
    settings->d3d11FullscreenMode = 0;
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, true, 0));
    EXPECT_TRUE(device.Called("back buffer 800x600 for 800x600 exclusive"));
}

TEST_F(ScreenManagerTest, ANullDeviceSwitchesNothing)
{
    device.renderer = kScreenRendererNull;
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 640);
}

// The blit material's objects are made once; every later call only sizes the texture to the screen and applies the
// pass. A material that could not be made is tried again, on the texture already made.
TEST_F(ScreenManagerTest, TheBlitMaterialIsMadeOnceAndItsTextureFollowsTheScreensSize)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    device.blitShaderMissing = true;
    device.calls.clear();
    EXPECT_EQ(screen.GetBlitMaterialPass(), nullptr);
    device.blitShaderMissing = false;
    EXPECT_EQ(screen.GetBlitMaterialPass(), device.BlitChannels());
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    const size_t beforeSecond = device.calls.size();
    EXPECT_EQ(screen.GetBlitMaterialPass(), device.BlitChannels());
    const std::vector<std::string> first(device.calls.begin(), device.calls.begin() + 6);
    const std::vector<std::string> second(device.calls.begin() + long(beforeSecond), device.calls.end());
    EXPECT_EQ(first, (std::vector<std::string>{"create blit texture", "blit texture 640x480", "create blit material",
                                               "blit texture 640x480", "create blit material", "apply blit pass"}));
    EXPECT_EQ(second, (std::vector<std::string>{"blit texture 800x600", "apply blit pass"}));
}

// Clean-up destroys both objects; objects destroyed by others are made again rather than used.
TEST_F(ScreenManagerTest, ReleasedOrDestroyedBlitObjectsAreMadeAgain)
{
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    ASSERT_NE(screen.GetBlitMaterialPass(), nullptr);
    ObjectPtrArray made;
    FindObjectsOfClass(ScreenTestDevice::kBlitObjectClass, made, false);
    ASSERT_EQ(made.size(), 2u);
    screen.ReleaseBlitMaterial();
    ObjectPtrArray left;
    FindObjectsOfClass(ScreenTestDevice::kBlitObjectClass, left, false);
    EXPECT_TRUE(left.empty());

    ASSERT_NE(screen.GetBlitMaterialPass(), nullptr);
    ObjectPtrArray remade;
    FindObjectsOfClass(ScreenTestDevice::kBlitObjectClass, remade, false);
    ASSERT_EQ(remade.size(), 2u);
    for (Object* object : remade)
        DeleteObject(object);
    device.calls.clear();
    EXPECT_EQ(screen.GetBlitMaterialPass(), device.BlitChannels());
    EXPECT_TRUE(device.Called("create blit texture"));
    EXPECT_TRUE(device.Called("create blit material"));
}

// A present turns the render-texture flip off and hands the blit pass's channel map to the displays' present, only
// on a device that presents through the blit; the frame's end presents the same way.
TEST_F(ScreenManagerTest, APresentGoesThroughTheBlitPassOnlyWhereTheDeviceAsksForIt)
{
    ScreenWithWindow(640, 480);
    for (bool screenBlit : {false, true}) {
        SCOPED_TRACE(screenBlit);
        device.screenBlit = screenBlit;
        const std::vector<std::string> expected =
            screenBlit ? std::vector<std::string>{"blit texture 640x480", "apply blit pass", "flip off",
                                                  "present with the blit pass"}
                       : std::vector<std::string>{"flip off", "present"};
        int made = 0;
        for (void (*present)() : {+[] { PresentFrame(); }, +[] { EndRendering(true); }}) {
            device.calls.clear();
            present();
            std::vector<std::string> calls;
            for (const std::string& call : device.calls) {
                if (call.rfind("create", 0) == 0)
                    ++made;
                else
                    calls.push_back(call);
            }
            EXPECT_EQ(calls, expected);
        }
        EXPECT_EQ(made, screenBlit ? 2 : 0) << "texture and material, once";
    }
}

using ScreenManagerDeathTest = ScreenManagerTest;

TEST_F(ScreenManagerDeathTest, AFailedSwitchEndsThePlayerWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    device.renderer = kScreenRendererD3D11;
    device.failAllSwitches = true;
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    SetDialogsOff(true);
    EXPECT_EXIT(screen.SetResolutionImmediate(800, 600, true, 0), testing::ExitedWithCode(1),
                "Fatal error: Couldn't switch to requested monitor resolution");
    EXPECT_EXIT(screen.SetResolutionImmediate(800, 600, true, 0), testing::ExitedWithCode(1),
                "Screen: DX11 could not switch resolution \\(800x600 fs=1 hz=0\\)");
    SetDialogsOff(false);
}

TEST_F(ScreenManagerDeathTest, AFailedOpenGLContextEndsThePlayerWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    device.failContext = true;
    ScreenManagerWin& screen = ScreenWithWindow(640, 480);
    SetDialogsOff(true);
    EXPECT_EXIT(screen.SetResolutionImmediate(800, 600, false, 0), testing::ExitedWithCode(1),
                "Couldn't setup OpenGL for the requested monitor resolution");
    SetDialogsOff(false);
}
} // namespace screen_manager_tests
