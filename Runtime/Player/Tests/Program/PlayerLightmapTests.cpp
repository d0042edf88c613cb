// Baked lightmaps through the real program: the sample scene's lightmap settings bring one lightmap from the shared
// assets, "Block 1" stores baked index 0, and the surveyor script reads both and is refused a mode that does not
// exist.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_lightmap_tests {

class PlayerLightmapTest : public PlayerSceneTest
{
};

TEST_F(PlayerLightmapTest, TheSampleSurveyorSeesTheSceneLightmapAndIsRefusedAnUnknownMode)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Lightmaps 1 (mode 1), Block 1 uses lightmap 0\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Surveyor cannot set lightmaps mode 3 (Invalid value for lightmaps mode), mode "
                                 "stays 1\n"),
              std::string::npos)
        << result.output;
}

// Without stored settings the scene still gets its own, empty ones: no lightmaps, and the block keeps its index.
TEST_F(PlayerLightmapTest, ASceneWithoutLightmapSettingsHasNoLightmaps)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    RemoveFirstObjectOfClass(scene, "LightmapSettings");
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Lightmaps 0 (mode 1), Block 1 uses lightmap 0\n"), std::string::npos)
        << result.output;
}

} // namespace player_lightmap_tests
