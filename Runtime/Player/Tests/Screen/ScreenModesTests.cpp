#include "Platform/D3D11/D3D11StandIn.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Tests/Screen/ScreenFixture.h"

#include <SDL.h>

namespace screen_modes_tests {
using Modes = std::vector<ScriptedDisplayMode>;

std::string Sizes(const WindowsScreenState& state)
{
    std::string text;
    for (const DisplayMode& mode : state.GetModes())
        text += ScreenTestDevice::Size(mode.width, mode.height) + " ";
    return text;
}

class ScreenModes : public ScreenTest
{
};

TEST_F(ScreenModes, TheListKeepsAllowedRatiosInItsSortOrderAndLogsTheDesktop)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{1280, 1024, 32, 60},
                                         {1366, 768, 32, 60},
                                         {800, 600, 32, 60},
                                         {1024, 768, 32, 60},
                                         {768, 1024, 32, 60},
                                         {500, 400, 32, 60},
                                         {1024, 768, 16, 60}});
    settings->m_SupportedAspectRatios.ratio5x4 = false;
    settings->m_SupportedAspectRatios.others = true;
    WindowsScreenState state;
    ReportCapture log;
    state.RefreshDisplayModes();
    EXPECT_TRUE(log.Contains("desktop: 1920x1080 60Hz; virtual: 1920x1080 at 0,0\n")) << log.Finish();
    // 1280x1024 is 5:4 (off), 1366x768 counts as 16:9, 500x400 is below the minimum, portrait comes last.
    EXPECT_EQ(Sizes(state), "800x600 1024x768 1366x768 768x1024 ");
    ASSERT_TRUE(state.AreModesValid());
    // A format listed at two depths is kept twice.
    EXPECT_EQ(state.GetModes()[1].formats.size(), 2u);
}

TEST_F(ScreenModes, ModesTheDisplayRefusesOrBelowFifteenBitsAreLeftOutAndAnEmptyListHasTheDesktop)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{1024, 768, 32, 60}, {1280, 720, 8, 60}, {1600, 900, 32, 60}});
    SetDisplayModeTestHook(
        [](const DEVMODEA& mode) { return mode.dmPelsWidth == 1600 ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL; });
    WindowsScreenState state;
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "1024x768 ");

    SetDisplayModeTestHook([](const DEVMODEA&) { return DISP_CHANGE_FAILED; });
    PlayerPrefs::SetInt(kSelectMonitorPreference, 0);
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "1920x1080 ");
    ASSERT_EQ(state.GetModes()[0].formats.size(), 1u);
    EXPECT_EQ(state.GetModes()[0].formats[0].refreshRate, 0);
    EXPECT_EQ(state.GetModes()[0].formats[0].bitsPerPixel, 32);
}

TEST_F(ScreenModes, AStoredRefreshOfOneReadsZero)
{
    struct Case
    {
        uint32_t fields;
        uint32_t frequency;
        int expected;
    };
    const Case cases[] = {{DM_DISPLAYFREQUENCY, 1, 0}, {DM_DISPLAYFREQUENCY, 75, 75}, {0, 75, 0}};
    for (const Case& c : cases) {
        DEVMODEA settings{};
        settings.dmFields = c.fields;
        settings.dmDisplayFrequency = c.frequency;
        EXPECT_EQ(GetDevModeRefreshRate(settings), c.expected) << c.frequency;
    }
    ScriptMonitor({1280, 1024, 32, 1}, {{1280, 1024, 32, 1}});
    WindowsScreenState state;
    ReportCapture log;
    state.RefreshDisplayModes();
    EXPECT_TRUE(log.Contains("desktop: 1280x1024 0Hz;")) << log.Finish();
    EXPECT_EQ(state.desktopRefreshRate, 0);
}

TEST_F(ScreenModes, ARefreshRateQualifiesOnlyWhenEveryDepthOffersIt)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{1024, 768, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 75}});
    WindowsScreenState state;
    state.RefreshDisplayModes();
    ASSERT_EQ(state.GetModes().size(), 1u);
    EXPECT_EQ(state.GetRefreshRateForMode(0, 75), 60);
    EXPECT_EQ(state.GetRefreshRateForMode(0, 0), 60);
    EXPECT_EQ(state.GetRefreshRateForMode(1, 60), 0);
    EXPECT_EQ(state.GetRefreshRateForMode(-1, 60), 0);

    // Both rates at every depth: the nearest wins, a tie keeps the lower one.
    ScriptMonitor({1920, 1080, 32, 0}, {{1024, 768, 32, 60}, {1024, 768, 32, 70}, {1024, 768, 32, 80}});
    PlayerPrefs::SetInt(kSelectMonitorPreference, 0);
    state.RefreshDisplayModes();
    EXPECT_EQ(state.GetRefreshRateForMode(0, 75), 70);
    EXPECT_EQ(state.GetRefreshRateForMode(0, 74), 70);
    EXPECT_EQ(state.GetRefreshRateForMode(0, 100), 80);
}

TEST_F(ScreenModes, WithoutADeviceTheListStaysEmptyAndTheNextCallTriesAgain)
{
    ScriptMonitor({1920, 1080, 32, 60}, {{1024, 768, 32, 60}});
    SetPlayerGraphicsDevice(nullptr);
    WindowsScreenState state;
    state.RefreshDisplayModes();
    EXPECT_TRUE(state.GetModes().empty());
    EXPECT_FALSE(state.AreModesValid());
    EXPECT_EQ(state.FindBestModeIndex(1024, 768, true), -1);
    EXPECT_EQ(state.FindBestModeIndex(1024, 768, false), -1);

    SetPlayerGraphicsDevice(&device);
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "1024x768 ");
}

TEST_F(ScreenModes, TheBestModeWeighsSizeDesktopAndPortrait)
{
    ScriptMonitor(
        {1920, 1080, 32, 60},
        {{800, 600, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 60}, {2560, 1440, 32, 60}, {1080, 1920, 32, 60}});
    WindowsScreenState state;
    state.RefreshDisplayModes();
    ASSERT_EQ(Sizes(state), "800x600 1280x720 1920x1080 2560x1440 1080x1920 ");
    struct Case
    {
        int width;
        int height;
        bool fullscreen;
        int expected;
    };
    const Case cases[] = {
        {1920, 1080, true, 2},  // exact
        {2400, 1300, true, 2},  // nearer to 2560x1440, which is over the desktop: times 8
        {1920, 1080, false, 1}, // windowed at the desktop size: any mode strictly inside wins
        {1100, 1900, true, 1},  // the nearest, 1080x1920, is portrait and over the desktop: times 128
        {1000, 700, true, 0},   // the earlier of two equal scores
        // A request far beyond every mode (a stored preference) still finds the nearest instead of none.
        {100000, 2147483647, false, 1},
        {-2147483647 - 1, -1, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.FindBestModeIndex(c.width, c.height, c.fullscreen), c.expected)
            << c.width << "x" << c.height << (c.fullscreen ? " fullscreen" : " windowed");
}

TEST_F(ScreenModes, TheMonitorAtTheOriginIsIndexZeroAndAWindowBelongsToTheMonitorHoldingMostOfIt)
{
    ScriptedDisplay left;
    left.left = -1280;
    left.current = {1280, 1024, 32, 60};
    ScriptedDisplay primary;
    primary.current = {1920, 1080, 32, 60};
    ScriptMonitors({left, primary}, {{1920, 1080, 32, 60}});
    EnumerateMonitors();
    ASSERT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(GetMonitorRecord(0)->left, 0);
    EXPECT_EQ(GetMonitorRecord(1)->left, -1280);
    EXPECT_EQ(GetMonitorRecord(2), nullptr);

    ScreenManagerWin& screen = ScreenWithWindow(400, 300, WS_POPUP);
    ASSERT_TRUE(SetWindowPos(Window(), HWND_TOP, -1000, 100, 400, 300, SWP_NOZORDER));
    EXPECT_EQ(screen.GetState().FindMonitorOfWindow(), 1);
    // Straddling the edge: the larger overlap (sum of the extents) wins.
    ASSERT_TRUE(SetWindowPos(Window(), HWND_TOP, -100, 100, 400, 300, SWP_NOZORDER));
    EXPECT_EQ(screen.GetState().FindMonitorOfWindow(), 0);
    // Outside every monitor: 0.
    ASSERT_TRUE(SetWindowPos(Window(), HWND_TOP, 5000, 5000, 400, 300, SWP_NOZORDER));
    EXPECT_EQ(screen.GetState().FindMonitorOfWindow(), 0);

    // The "monitor" option beats the preference, which beats the primary monitor; out of range is clamped.
    EXPECT_EQ(screen.GetState().GetSelectedMonitorRect().x, 0);
    PlayerPrefs::SetInt(kSelectMonitorPreference, 1);
    EXPECT_EQ(screen.GetState().GetSelectedMonitorRect().x, -1280);
    GetPlayerShellState().screenOptions.monitorIndex = 7;
    EXPECT_EQ(screen.GetState().GetSelectedMonitorRect().x, -1280);
    GetPlayerShellState().screenOptions.monitorIndex = 0;
    EXPECT_EQ(screen.GetState().GetSelectedMonitorRect().width, 1920);
}

TEST_F(ScreenModes, DirectXElevenListsTheModesOfTheOutputAtTheSelectedMonitorsCorner)
{
    // The graphics outputs are the same displays: every 32-bit mode, with no minimum size.
    const Modes primaryModes = {{1920, 1080, 32, 60}, {640, 480, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 16, 60}};
    const Modes secondModes = {{1280, 1024, 32, 75}, {1024, 768, 32, 75}};
    ScriptedDisplay displays[2];
    displays[0].current = {1920, 1080, 32, 60};
    displays[0].modes = primaryModes.data();
    displays[0].modeCount = static_cast<int>(primaryModes.size());
    displays[1].left = 1920;
    displays[1].current = {1280, 1024, 32, 75};
    displays[1].modes = secondModes.data();
    displays[1].modeCount = static_cast<int>(secondModes.size());
    SetScriptedDisplays(displays, 2);
    device.renderer = kScreenRendererD3D11;
    WindowsScreenState& state = ScreenWithWindow(640, 480).GetState();
    ClearD3D11CallLog();
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "640x480 1280x720 1920x1080 ");
    ASSERT_EQ(state.GetModes()[0].formats.size(), 1u);
    EXPECT_EQ(state.GetModes()[0].formats[0].refreshRate, 60);
    EXPECT_EQ(state.GetModes()[0].formats[0].bitsPerPixel, 32);
    // Both outputs were looked at; the modes were read of the one at the corner only.
    EXPECT_EQ(CountD3D11Calls("IDXGIOutput::GetDesc"), 2u);
    EXPECT_EQ(CountD3D11Calls("IDXGIOutput::GetDisplayModeList 0 fmt=28 flags=0"), 2u);
    EXPECT_EQ(CountD3D11Calls("IDXGIOutput::GetDisplayModeList 1"), 0u);

    ReportCapture log;
    PlayerPrefs::SetInt(kSelectMonitorPreference, 1);
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "1024x768 1280x1024 ");
    EXPECT_EQ(state.GetRefreshRateForMode(1, 0), 75);
    EXPECT_TRUE(log.Contains("desktop: 1280x1024 75Hz; virtual: 3200x1080 at 0,0\n")) << log.Finish();

    // A failing output call ends the walk quietly: the desktop mode of the device context stands alone.
    FailD3D11Call("IDXGIOutput::GetDesc", E_FAIL);
    PlayerPrefs::SetInt(kSelectMonitorPreference, 0);
    state.RefreshDisplayModes();
    EXPECT_EQ(Sizes(state), "1920x1080 ");
    // So does a missing library.
    GetD3D11StandInConfig().hasDxgiLibrary = false;
    PlayerPrefs::SetInt(kSelectMonitorPreference, 1);
    state.RefreshDisplayModes();
    GetD3D11StandInConfig().hasDxgiLibrary = true;
    EXPECT_EQ(Sizes(state), "1920x1080 ");
}

TEST_F(ScreenModes, WithoutScriptedDisplaysOrVideoThereIsOneMonitorOf1024x768At60Hz)
{
    ClearScriptedDisplays();
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL2 video runs in this process: its displays answer";
    WindowsScreenState state;
    ReportCapture log;
    state.RefreshDisplayModes();
    EXPECT_TRUE(log.Contains("desktop: 1024x768 60Hz; virtual: 1024x768 at 0,0\n")) << log.Finish();
    EXPECT_EQ(Sizes(state), "1024x768 ");
    EXPECT_EQ(GetScreenDeviceCaps(LOGPIXELSX), 96);
}
} // namespace screen_modes_tests
