// The player program with native plug-ins and preferences (PluginGame/): a preloaded plug-in that a script also
// imports, preferences that outlive the process, and screen options stored outside batch mode.
#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

namespace {
class PlayerPluginTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        PlayerProgramTest::SetUp();
        fs::copy(ORBEL_PLUGIN_GAME_DATA, m_Folder / "orbel-player_Data", fs::copy_options::recursive);
        fs::create_directories(m_Folder / "orbel-player_Data/Plugins");
        fs::copy_file(ORBEL_PLUGIN_RECORDER, m_Folder / "orbel-player_Data/Plugins/Recorder.so");
        // A library the preloaded name "../evil" would reach if it were resolved.
        fs::copy_file(ORBEL_PLUGIN_RECORDER, m_Folder / "orbel-player_Data/evil.so");
        // The preferences are read here the way the program stores them: below the test's own config folder.
        SetRegistryFolder((ConfigHome() / "Orbel").c_str());
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Tests";
            product = "Plugin Checks";
        });
    }
    void TearDown() override
    {
        SetCompanyProductNamesQuery(nullptr);
        SetRegistryFolder("");
        PlayerProgramTest::TearDown();
    }

    RunResult RunGame(const std::string& options)
    {
        const std::string environment = "ORBEL_PLUGIN_LOG=" + Quoted((m_Folder / "plugin.log").string());
        return RunCommand("env " + environment + " timeout -s KILL 60 ./orbel-player " + options +
                          " > output.txt 2>&1");
    }
    std::vector<std::string> PluginLog() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(m_Folder / "plugin.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path PreferencesFile() const { return ConfigHome() / "Orbel/Registry/orbel tests/plugin checks.reg"; }
};

TEST_F(PlayerPluginTest, APreloadedPluginServesScriptsAndHearsTheNullRendererFirst)
{
    const RunResult result = RunGame("-nolog");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Native add: 5\n"), std::string::npos) << result.output;
    // One initialise of the null renderer per preloaded name ("../evil" loads nothing), then the real device's
    // (the Direct3D 11 stand-in, kind 2) before the scene's script calls in; the device's shutdown at the end.
    const std::vector<std::string> expected = {"load", "queue", "device null 4 0", "device null 4 0",
                                               "device null 2 0", "add 2 3", "device set 2 1"};
    EXPECT_EQ(PluginLog(), expected) << ReadFile(m_Folder / "plugin.log");
}

TEST_F(PlayerPluginTest, PreferencesOutliveTheProcessAndScreenOptionsAreStoredOutsideBatchMode)
{
    RunResult result = RunGame("-batchmode -nolog -screen-width 800");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Runs: 1\n"), std::string::npos) << result.output;
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), -1) << "batch mode stores no screen options";

    result = RunGame("-nolog -screen-width 640 -screen-quality 2");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Runs: 2\n"), std::string::npos) << result.output;
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 2);
    // Fullscreen by default and no stored height: the start switched to the monitor's own size (the headless
    // display's 1024 x 768), which the screen manager stored over the option's width.
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenWidthPreference, -1), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt(kScreenHeightPreference, -1), 768);
    EXPECT_EQ(PlayerPrefs::GetInt(kFullscreenPreference, -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("runs", 0), 2);
}

TEST_F(PlayerPluginTest, ADamagedPreferencesFileIsReportedAndKeptAside)
{
    WriteFile(PreferencesFile(), "OrbelReg but not really");
    const RunResult result = RunGame("-batchmode -nolog");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Registry file '" + PreferencesFile().string() + "' is damaged: "), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Runs: 1\n"), std::string::npos) << result.output;
    EXPECT_EQ(ReadFile(PreferencesFile().string() + ".damaged"), "OrbelReg but not really");
    EXPECT_EQ(PlayerPrefs::GetInt("runs", 0), 1);
}
} // namespace
