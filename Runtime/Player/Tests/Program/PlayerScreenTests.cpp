// The sample's keeper reports the screen it found and asks for an 800 x 600 window in its first frame, hides and
// confines the cursor, and reports the screen two frames later; it sets its cursor and quality level too: through
// the real program, windowed on the headless video driver and in batch mode.
#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

namespace player_screen_tests {
constexpr const char* kKeeperScreen = "Keeper screen ";

class PlayerScreenTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        PlayerProgramTest::SetUp();
        CopySampleData();
        // The program keeps its preferences below the test's own config folder; they are read back from there.
        SetRegistryFolder((ConfigHome() / "Orbel").c_str());
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Samples";
            product = "Courtyard";
        });
    }
    void TearDown() override
    {
        SetCompanyProductNamesQuery(nullptr);
        SetRegistryFolder("");
        PlayerProgramTest::TearDown();
    }
    std::string Environment() const { return ConfigHomeSetting(); }
};

TEST_F(PlayerScreenTest, AWindowedRunSwitchesToTheSizeTheScriptAskedFor)
{
    const RunResult result =
        RunUntilLine("-nolog -force-glcore -screen-fullscreen 0 -screen-width 640 -screen-height 480", kKeeperScreen,
                     "TERM", "0.3", Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The window opened at the command line's 640 x 480, and the script's switch followed.
    const size_t opened = result.output.find("Keeper found the screen at 640 x 480, fullscreen False\n");
    EXPECT_NE(opened, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Keeper screen 800 x 600, fullscreen False, cursor visible False, lock Confined, "
                                 "resolutions 1\n",
                                 opened == std::string::npos ? 0 : opened),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Switching to resolution"), std::string::npos) << result.output;
    // The script's switch is what the next run opens with.
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 800);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenHeightPreference, -1), 600);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference, -1), 0);
}

// Stored screen preferences are outside input: negative, zero, huge or of the wrong type, the window still opens
// (a size below 1 is 1, one beyond the screen is the screen's) and the keeper's switch follows.
TEST_F(PlayerScreenTest, JunkStoredScreenPreferencesStillOpenAWindowAndTheScriptsSwitchFollows)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int fullscreen;
        bool widthAsText;
    };
    const Case cases[] = {
        {"negative", -5, -300, 0, false},
        {"zero", 0, 0, 0, false},
        {"huge windowed", 100000, 2147483647, 0, false},
        {"huge fullscreen", 100000, 100000, 7, false},
        {"negative fullscreen", -2147483647 - 1, -1, -1, false},
        {"width stored as text", 0, 500, 0, true},
    };
    for (const Case& c : cases) {
        PlayerPrefs::DeleteAll();
        if (c.widthAsText)
            PlayerPrefs::SetString(kScreenWidthPreference, "wide");
        else
            PlayerPrefs::SetInt(kScreenWidthPreference, c.width);
        PlayerPrefs::SetInt(kScreenHeightPreference, c.height);
        PlayerPrefs::SetInt(kFullscreenPreference, c.fullscreen);
        const RunResult result = RunUntilLine("-nolog -force-glcore", kKeeperScreen, "TERM", "0.3", Environment());
        EXPECT_EQ(result.exitCode, 0) << c.name << "\n" << result.output;
        EXPECT_NE(result.output.find("Keeper screen 800 x 600, fullscreen False, cursor visible False, lock Confined, "
                                     "resolutions 1\n"),
                  std::string::npos)
            << c.name << "\n"
            << result.output;
        EXPECT_EQ(result.output.find("Couldn't switch"), std::string::npos) << c.name << "\n" << result.output;
        EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 800) << c.name;
    }
}

// On the Direct3D 11 stand-in the start is fullscreen below the monitor's size, so the engine renders into targets
// of its own that every present copies into the window with the screen's blit material. The sample's shaders carry
// OpenGL programs only: the blit shader loaded for that material says so on this device.
TEST_F(PlayerScreenTest, ADirect3D11RunPresentsThroughTheScreensBlitMaterialAndEndsCleanly)
{
    const RunResult result =
        RunUntilLine("-nolog -force-d3d11 -screen-fullscreen 1 -screen-width 640 -screen-height 480", kKeeperScreen,
                     "TERM", "0.3", Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("WARNING: Shader Unsupported: 'Hidden/BlitCopy' - Setting to default shader.\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Keeper screen 800 x 600, fullscreen False, cursor visible False, lock Confined, "
                                 "resolutions 1\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Couldn't switch"), std::string::npos) << result.output;
}

TEST_F(PlayerScreenTest, ABatchRunSwitchesNothingAndListsTheOneDefaultMonitor)
{
    const RunResult result =
        RunCommand("env " + Environment() + " timeout -s KILL 60 ./orbel-player -batchmode -nolog > output.txt 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("desktop: 1024x768 60Hz; virtual: 1024x768 at 0,0\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Keeper screen 640 x 480, fullscreen False, cursor visible False, lock Confined, "
                                 "resolutions 1\n"),
              std::string::npos)
        << result.output;
}

// The keeper also sets its pointer as the cursor, switches to the "Simple" level and names the system, then puts
// back the level it found.
TEST_F(PlayerScreenTest, TheKeeperReportsTheSimpleLevelItsCursorAndTheSystem)
{
    const RunResult result =
        RunCommand("env " + Environment() + " timeout -s KILL 60 ./orbel-player -batchmode -nolog > output.txt 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t at = result.output.find("Keeper quality Simple of 6, cursor Pointer, system Linux ");
    ASSERT_NE(at, std::string::npos) << result.output;
    const std::string line = result.output.substr(at, result.output.find('\n', at) - at);
    EXPECT_NE(line.find(") 64bit"), std::string::npos) << line;
    // The switch wrote the preference, and putting the found level back wrote it again.
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 5);
}

// The command line's level is written to the preferences and applied when the start resolution is: the keeper
// finds level 1 in force and leaves it so.
TEST_F(PlayerScreenTest, TheCommandLinesQualityLevelIsAppliedAtTheStartResolution)
{
    const RunResult result = RunUntilLine("-nolog -force-glcore -screen-fullscreen 0 -screen-quality 1",
                                          "Keeper quality ", "TERM", "0.3", Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Keeper quality Simple of 6, cursor Pointer"), std::string::npos) << result.output;
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 1);
}
} // namespace player_screen_tests
