#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/DialogHost.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenSelector.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Shell/ScreenSelectorFixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace screen_selector_tests {
namespace {
ResolutionList g_Resolutions;
int g_DesktopWidth = 1920;
int g_DesktopHeight = 1080;

void TestResolutions(ResolutionList& resolutions, int& desktopWidth, int& desktopHeight, void*)
{
    resolutions = g_Resolutions;
    desktopWidth = g_DesktopWidth;
    desktopHeight = g_DesktopHeight;
}

ResolutionList Sizes(std::initializer_list<std::pair<int, int>> sizes)
{
    ResolutionList list;
    for (const auto& [width, height] : sizes)
        list.push_back({width, height, 60});
    return list;
}

// What the script does with the selector and with each capture prompt; the answer is the button pressed.
std::function<int(WindowHandle)> g_OnSelector;
std::function<int(WindowHandle)> g_OnPrompt;
int g_SelectorShows = 0;
std::vector<EngineString> g_Prompts;

int Script(const DialogShown& shown, void*)
{
    if (shown.resource == kCapturePromptDialog) {
        for (const DialogControlState& control : ReadDialogControls(shown.window))
            if (control.id == kCapturePromptText)
                g_Prompts.push_back(control.text);
        return g_OnPrompt ? g_OnPrompt(shown.window) : IDCANCEL;
    }
    ++g_SelectorShows;
    return g_OnSelector ? g_OnSelector(shown.window) : IDCANCEL;
}

const DialogControlState* Find(const std::vector<DialogControlState>& controls, int id)
{
    for (const DialogControlState& control : controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

const char* const kPreferences[] = {kScreenWidthPreference,     kScreenHeightPreference,  kFullscreenPreference,
                                    kGraphicsQualityPreference, kSelectMonitorPreference, kStereo3DPreference};
} // namespace

class ScreenSelectorTest : public ScreenSelectorFixture
{
protected:
    ScreenSelectorTest() : ScreenSelectorFixture(&Script) {}

    void SetUp() override
    {
        ScreenSelectorFixture::SetUp();
        g_OnSelector = nullptr;
        g_OnPrompt = nullptr;
        g_SelectorShows = 0;
        g_Prompts.clear();
        g_Resolutions = Sizes({{640, 480}, {800, 600}, {1024, 768}, {1920, 1080}});
        g_DesktopWidth = 1920;
        g_DesktopHeight = 1080;
        setup.productName = "Courtyard";
        setup.qualityNames = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        setup.currentQuality = 5;
        setup.getResolutions = &TestResolutions;
        liveWindows = GetLiveWindowCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(GetLiveWindowCount(), liveWindows);
        ScreenSelectorFixture::TearDown();
    }

    // Runs the selector; the controls as the user first saw them are kept.
    bool Run(std::function<int(WindowHandle)> actions)
    {
        g_OnSelector = [this, actions](WindowHandle dialog) {
            shown = ReadDialogControls(dialog);
            caption.clear();
            char16_t title[128] = {};
            GetWindowTextW(dialog, title, 128);
            for (const char16_t* c = title; *c; ++c)
                caption += static_cast<char>(*c);
            return actions ? actions(dialog) : IDOK;
        };
        return RunScreenSelector(setup);
    }

    const DialogControlState& Shown(int id)
    {
        const DialogControlState* control = Find(shown, id);
        EXPECT_TRUE(control) << id;
        static DialogControlState none;
        return control ? *control : none;
    }

    ScreenSelectorSetup setup;
    std::vector<DialogControlState> shown;
    EngineString caption;
    int liveWindows = 0;
};

TEST(ScreenSelectorRule, ShowsForOneAlwaysForTwoOnlyWhenAsked)
{
    struct Case
    {
        int setting;
        bool modifier, option, shows;
    };
    const Case cases[] = {
        {0, true, true, false}, {1, false, false, true}, {2, false, false, false}, {2, true, false, true},
        {2, false, true, true}, {3, true, true, false},  {-1, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldShowScreenSelector(c.setting, c.modifier, c.option), c.shows)
            << c.setting << " " << c.modifier << " " << c.option;
}

TEST(ScreenSelectorLists, ResolutionAndMonitorRows)
{
    EXPECT_EQ(FormatResolutionRow({768, 1024, 60}), "768 x 1024 (rotated)");
    EXPECT_EQ(FormatResolutionRow({1024, 768, 60}), "1024 x 768");
    EXPECT_EQ(FormatResolutionRow({800, 800, 0}), "800 x 800");

    // The first always; the others below the desktop in both directions, strictly.
    const ResolutionList sizes = Sizes({{2560, 1440}, {1280, 720}, {1920, 1000}, {1000, 1080}, {1919, 1079}});
    EXPECT_EQ(ListResolutionRows(sizes, false, 1920, 1080), (std::vector<int32_t>{0, 1, 4}));
    EXPECT_EQ(ListResolutionRows(sizes, true, 1920, 1080), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(ListResolutionRows(ResolutionList(), false, 1920, 1080).empty());

    const ResolutionList rows = Sizes({{1024, 768}, {800, 600}});
    EXPECT_EQ(ClosestResolutionRow(rows, {0, 1}, 1000, 700), 0); // 92 against 300
    EXPECT_EQ(ClosestResolutionRow(rows, {0, 1}, 820, 610), 1);
    EXPECT_EQ(ClosestResolutionRow(Sizes({{800, 600}, {800, 600}}), {0, 1}, 700, 500), 0); // a tie keeps the first
    EXPECT_EQ(ClosestResolutionRow(rows, {}, 1000, 700), -1);
    // Sizes far apart do not overflow the distance.
    EXPECT_EQ(ClosestResolutionRow(Sizes({{1, 1}, {2147483647, 2147483647}}), {0, 1}, -2147483647, -2147483647), 0);

    EXPECT_EQ(FormatMonitorRow(0, 1), "Display 1");
    EXPECT_EQ(FormatMonitorRow(0, 3), "Display 1 (Left)");
    EXPECT_EQ(FormatMonitorRow(1, 3), "Display 2");
    EXPECT_EQ(FormatMonitorRow(2, 3), "Display 3 (Right)");
    EXPECT_EQ(FormatMonitorRow(1, 2), "Display 2 (Right)");
}

TEST_F(ScreenSelectorTest, NotShownWithoutModifierOrOptionTouchesNoPreference)
{
    PlayerSettings* settings = Produce<PlayerSettings>();
    settings->displayResolutionDialog = 2;
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, settings);
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(g_SelectorShows, 0);
    for (const char* key : kPreferences)
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;

    // The option shows it; the script's Quit is the answer.
    const char* arguments[] = {"orbel-player", "-show-screen-selector"};
    SetupCommandLine(2, arguments);
    g_OnSelector = [](WindowHandle) { return IDCANCEL; };
    EXPECT_FALSE(ShowScreenSelector());
    SetupCommandLine(0, nullptr);
    EXPECT_EQ(g_SelectorShows, 1);
    ManagerContext::Get().SetManager(ManagerContext::kPlayerSettings, nullptr);
}

TEST_F(ScreenSelectorTest, GraphicsPageShowsTheStoredChoices)
{
    PlayerPrefs::SetInt(kScreenWidthPreference, 1000);
    PlayerPrefs::SetInt(kScreenHeightPreference, 700);
    PlayerPrefs::SetInt(kFullscreenPreference, 0);
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 99);
    g_Resolutions = Sizes({{2560, 1440}, {1024, 768}, {800, 600}, {1920, 1080}, {768, 1024}});
    setup.displayCount = 3;
    ASSERT_FALSE(Run([](WindowHandle) { return IDCANCEL; }));
    EXPECT_EQ(caption, "Courtyard Configuration");
    const DialogControlState& resolutions = Shown(kResolutionList);
    // Windowed: the first, then what fits inside the desktop; the stored 1000 x 700 is nearest to 1024 x 768.
    EXPECT_EQ(resolutions.rows,
              (std::vector<EngineString>{"2560 x 1440", "1024 x 768", "800 x 600", "768 x 1024 (rotated)"}));
    EXPECT_EQ(resolutions.selection, 1);
    EXPECT_TRUE(Shown(kWindowedCheck).checked);
    EXPECT_EQ(Shown(kQualityList).selection, 5);
    EXPECT_EQ(Shown(kQualityList).rows.size(), 6u);
    EXPECT_EQ(Shown(kMonitorList).rows,
              (std::vector<EngineString>{"Display 1 (Left)", "Display 2", "Display 3 (Right)"}));
    EXPECT_EQ(Shown(kMonitorList).selection, 0);
    EXPECT_FALSE(Shown(kStereoCheck).visible);
    EXPECT_EQ(Shown(kSelectorTabs).rows, (std::vector<EngineString>{"Graphics", "Input"}));
    EXPECT_EQ(Shown(IDOK).text, "Play!");

    PlayerPrefs::SetInt(kGraphicsQualityPreference, -1);
    PlayerPrefs::SetInt(kSelectMonitorPreference, 7);
    PlayerPrefs::SetInt(kFullscreenPreference, 1);
    setup.stereoCapable = setup.stereoSetting = true;
    Run([](WindowHandle) { return IDCANCEL; });
    EXPECT_EQ(Shown(kQualityList).selection, 0);
    EXPECT_EQ(Shown(kMonitorList).selection, 2);
    EXPECT_EQ(Shown(kResolutionList).rows.size(), 5u);
    EXPECT_FALSE(Shown(kWindowedCheck).checked);
    EXPECT_TRUE(Shown(kStereoCheck).visible);
    EXPECT_TRUE(Shown(kStereoCheck).checked);

    // The "monitor" option wins over the preference; a locked list stays disabled.
    setup.monitorOption = 1;
    setup.monitorListLocked = true;
    Run([](WindowHandle) { return IDCANCEL; });
    EXPECT_EQ(Shown(kMonitorList).selection, 1);
    EXPECT_FALSE(Shown(kMonitorList).enabled);
}

TEST_F(ScreenSelectorTest, MissingPreferencesGetTheirDefaultsBeforeTheDialogOpens)
{
    setup.defaultScreenWidth = 800;
    setup.defaultScreenHeight = 600;
    setup.defaultIsFullScreen = false;
    setup.currentQuality = 3;
    setup.primaryDisplay = 0;
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 1);
    Run([](WindowHandle) { return IDCANCEL; });
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 800);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenHeightPreference, -1), 600);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference, -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference, -1), 0);
    EXPECT_EQ(Shown(kResolutionList).selection, 1);
}

TEST_F(ScreenSelectorTest, PlayWritesTheSelectionsAndQuitWritesNothing)
{
    setup.displayCount = 2;
    setup.stereoCapable = true;
    const auto choose = [](WindowHandle dialog) {
        EXPECT_TRUE(ClickDialogControl(dialog, kWindowedCheck));
        EXPECT_TRUE(SelectDialogRow(dialog, kResolutionList, 1));
        EXPECT_TRUE(SelectDialogRow(dialog, kQualityList, 2));
        return 0;
    };
    // Quit after choosing: nothing but the defaults written before the dialog opened.
    ASSERT_FALSE(Run([&](WindowHandle dialog) { return choose(dialog), IDCANCEL; }));
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey(kStereo3DPreference));

    ASSERT_TRUE(Run([&](WindowHandle dialog) { return choose(dialog), IDOK; }));
    // Windowed refilled the list before row 1 was chosen: 800 x 600.
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference), 800);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenHeightPreference), 600);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference), 2);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference), 0);
    // Stereo capable: its flag is written even with the box hidden (the settings do not ask for stereo).
    EXPECT_EQ(PlayerPrefs::GetInt(kStereo3DPreference, -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference, -1), 0);
}

TEST_F(ScreenSelectorTest, MonitorChangeIsStoredAtOnceEvenWhenTheUserQuits)
{
    setup.displayCount = 3;
    int refills = 0;
    struct Counter
    {
        int* refills;
    } counter{&refills};
    setup.resolutionsUser = &counter;
    setup.getResolutions = [](ResolutionList& resolutions, int& width, int& height, void* user) {
        ++*static_cast<Counter*>(user)->refills;
        TestResolutions(resolutions, width, height, nullptr);
    };
    ASSERT_FALSE(Run([&](WindowHandle dialog) {
        const int before = refills;
        EXPECT_TRUE(SelectDialogRow(dialog, kMonitorList, 2));
        EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference, -1), 2);
        // The resolution list was filled again for the new monitor.
        EXPECT_GT(refills, before);
        return IDCANCEL;
    }));
    EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference, -1), 2);
}

TEST_F(ScreenSelectorTest, EmptyListsWriteOnlyWhatHasASelection)
{
    g_Resolutions.clear();
    setup.displayCount = 0;
    setup.qualityNames.clear();
    setup.currentQuality = 4;
    PlayerPrefs::SetInt(kScreenWidthPreference, 1234);
    PlayerPrefs::SetInt(kSelectMonitorPreference, 7);
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 1);
    ASSERT_TRUE(Run(nullptr));
    EXPECT_EQ(Shown(kResolutionList).selection, -1);
    EXPECT_EQ(Shown(kMonitorList).selection, -1);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference), 1234);
    EXPECT_EQ(PlayerPrefs::GetInt(kSelectMonitorPreference), 7);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference), 4);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference), 1);
}

TEST_F(ScreenSelectorTest, NobodyToAnswerMeansPlayWithoutWrites)
{
    SetDialogScript(nullptr, nullptr);
    PlayerPrefs::SetInt(kScreenWidthPreference, 1000);
    PlayerPrefs::SetInt(kScreenHeightPreference, 700);
    EXPECT_TRUE(RunScreenSelector(setup));
    // Play's writes would have snapped the size to the nearest row; nor were the missing defaults written.
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference), 1000);
    EXPECT_FALSE(PlayerPrefs::HasKey(kFullscreenPreference));
    EXPECT_FALSE(PlayerPrefs::HasKey(kSelectMonitorPreference));
}
TEST_F(ScreenSelectorTest, BannerIsScaledToTheControlHeightAndCentredADamagedOneLeavesItEmpty)
{
    // A 20 x 10 bottom-up 24-bit bitmap, then the same file cut short.
    std::vector<uint8_t> bytes(54 + 60 * 10, 0);
    std::fill(bytes.begin() + 54, bytes.end(), 0x80);
    const uint32_t header[] = {0, 0, 54, 40, 20, 10};
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int i = 2; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[size_t(2 + 4 * i + b)] = static_cast<uint8_t>(header[i] >> (8 * b));
    bytes[26] = 1;
    bytes[28] = 24;
    char folder[] = "/tmp/selector-banner-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setup.bannerPath = std::string(folder) + "/ScreenSelector.bmp";
    const auto write = [&](size_t size) {
        FILE* file = std::fopen(setup.bannerPath.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(bytes.data(), 1, size, file);
        std::fclose(file);
    };
    const int left = 9 * kDialogBaseUnitX / 4;
    const int width = 300 * kDialogBaseUnitX / 4 - left;
    const int height = 109 * kDialogBaseUnitY / 8 - 9 * kDialogBaseUnitY / 8;
    const int scaledWidth = static_cast<int>(float(height) / 10.0f * 20.0f + 0.5f);

    write(bytes.size());
    Run([](WindowHandle) { return IDCANCEL; });
    EXPECT_NE(Shown(kBannerControl).image, 0);
    EXPECT_EQ(Shown(kBannerControl).height, height);
    EXPECT_EQ(Shown(kBannerControl).width, scaledWidth);
    EXPECT_EQ(Shown(kBannerControl).x, left + (width - scaledWidth) / 2);

    write(bytes.size() - 7);
    Run([](WindowHandle) { return IDCANCEL; });
    EXPECT_EQ(Shown(kBannerControl).image, 0);
    EXPECT_EQ(Shown(kBannerControl).width, width);
    EXPECT_EQ(Shown(kBannerControl).x, left);
    unlink(setup.bannerPath.c_str());
    rmdir(folder);
}
} // namespace screen_selector_tests
