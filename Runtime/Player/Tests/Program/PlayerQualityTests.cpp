// The sample's keeper sets its pointer as the cursor, switches to the "Simple" level and names the system, then puts
// back the level it found: through the real program, with its preferences in the test's own config folder.
#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Registry/Registry.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

namespace player_quality_tests {
constexpr const char* kKeeperQuality = "Keeper quality ";

class PlayerQualityTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        PlayerProgramTest::SetUp();
        CopySampleData();
        SetRegistryFolder((m_Folder / "config/Orbel").c_str());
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
    std::string Environment() const { return "XDG_CONFIG_HOME=" + Quoted((m_Folder / "config").string()); }
};

TEST_F(PlayerQualityTest, TheKeeperReportsTheSimpleLevelItsCursorAndTheSystem)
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

TEST_F(PlayerQualityTest, TheCommandLinesLevelIsAppliedAtTheStartResolution)
{
    const RunResult result = RunUntilLine("-nolog -force-glcore -screen-fullscreen 0 -screen-quality 1", kKeeperQuality,
                                          "TERM", "0.3", Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Keeper quality Simple of 6, cursor Pointer"), std::string::npos) << result.output;
    // The keeper found level 1 in force and left it so.
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, -1), 1);
}
} // namespace player_quality_tests
