// The sample's scripts hold a batch run's quit until what they wait for has happened; a holder that is disabled
// holds nothing, since its Update, which would see the awaited thing happen, never runs.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_quit_hold_tests {
// The walker's behaviour, which holds the quit until the walker has arrived at the gate.
constexpr int64_t kWalkerBehaviour = 17606;
// The audio kit's close lines: the quit sequence shut the audio down.
constexpr const char* kAudioClosed = " blocks mixed, peak ";

class PlayerQuitHoldTest : public PlayerSceneTest
{
protected:
    void DisableTheWalker()
    {
        CopySampleData();
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        SetField(scene, kWalkerBehaviour, "m_Enabled", rapidjson::Value(0));
        WriteDataFile("level0", scene);
    }
};

TEST_F(PlayerQuitHoldTest, ADisabledHolderLetsTheScriptsQuitThrough)
{
    ASSERT_NO_FATAL_FAILURE(DisableTheWalker());
    const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t quit = result.output.find("Mover quits after 90 frames\n");
    ASSERT_NE(quit, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kAudioClosed, quit), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Walker arrived"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("was cancelled by scripts"), std::string::npos) << result.output;
}

TEST_F(PlayerQuitHoldTest, ADisabledHolderLetsASignalQuitThrough)
{
    ASSERT_NO_FATAL_FAILURE(DisableTheWalker());
    const RunResult result = RunUntilLine("-batchmode -nolog -fmoddebuglevel 1", "Mover started on ");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kAudioClosed), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Walker arrived"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("still pending"), std::string::npos) << result.output;
}
} // namespace player_quit_hold_tests
