// Character controllers and terrain colliders through the real program: the sample's hiker walks through the
// trailhead's trigger and up the hill's terrain collider with SimpleMove, and reports where it stands at the top.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_character_controller_tests {
constexpr int64_t kHillCollider = 8003;
constexpr const char* kPassed = "Hiker passed the Trailhead\n";
constexpr const char* kOnTop = "Hiker on the hilltop: grounded True, on the surface True\n";

class PlayerCharacterControllerTest : public PlayerSceneTest
{
};

TEST_F(PlayerCharacterControllerTest, TheHikerPassesTheTrailheadAndStandsOnTheHilltop)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t passed = result.output.find(kPassed);
    const size_t top = result.output.find(kOnTop);
    ASSERT_NE(passed, std::string::npos) << result.output;
    ASSERT_NE(top, std::string::npos) << result.output;
    EXPECT_LT(passed, top);
    EXPECT_EQ(result.output.find("Hiker passed", passed + 1), std::string::npos) << "one passing only";
    // Nothing the kit refused on the way.
    EXPECT_EQ(result.output.find("invalid parameter"), std::string::npos) << result.output;
}

// The hill's collider names terrain data that is not there: it makes no surface, without a word, and the hiker
// falls instead of walking; the batch run still ends cleanly once the hiker's wait for the top runs out.
TEST_F(PlayerCharacterControllerTest, AHillColliderWithoutTerrainDataHoldsNobodyUp)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    rapidjson::Document reference(&scene.GetAllocator());
    reference.Parse(R"({ "m_FileID": 0, "m_PathID": 99, "missing": true })");
    SetField(scene, kHillCollider, "m_TerrainData", rapidjson::Value(reference, scene.GetAllocator()));
    CopySampleData();
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_EQ(result.output.find("Hiker on the hilltop"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Hiker passed"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
}
} // namespace player_character_controller_tests
