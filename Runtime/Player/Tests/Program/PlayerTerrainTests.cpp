// Terrain data through the real program: the sample's shared assets bring a hill written through the engine's own
// heightmap operations and splat layers, and the surveyor script reads its size, the height at its centre and the
// layers' weights; the scene's "Hill"
// terrain puts it in the main camera's view, and the surveyor asks it for the height under itself.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_terrain_tests {

class PlayerTerrainTest : public PlayerSceneTest
{
};

TEST_F(PlayerTerrainTest, TheSurveyorReadsTheHillsSizeAndCentreHeight)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Height 0.5 of the full 8 at the centre sample: 16383 x 8 / 32766.
    EXPECT_NE(result.output.find("Terrain data 33 x 33, size (32.00, 8.00, 32.00), centre height 4.00\n"),
              std::string::npos)
        << result.output;
    // The surveyor stands over the hill's centre, 16 and 16 units into the terrain placed at (-16, 0, 12).
    EXPECT_NE(result.output.find("Hill height under the surveyor 4.00\n"), std::string::npos) << result.output;
    // Two layers in one alphamap, sand weighed by height: all sand at the top, all grass at the foot.
    EXPECT_NE(result.output.find("Hill splat 2 layers in 1 alphamap, sand 1.00 at the top, 0.00 at the foot\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("splatdatabase"), std::string::npos) << result.output;
    // One grass layer round the hill's foot, read back through the detail layer calls.
    EXPECT_NE(result.output.find("Hill grass 1 layer, 2 at the foot, 0 on top\n"), std::string::npos) << result.output;
    for (const char* unwanted : {"Detail removed", "Texture atlas needs"})
        EXPECT_EQ(result.output.find(unwanted), std::string::npos) << unwanted << "\n" << result.output;
    // The terrain's custom material names its own shader for every pass and the sample brings the detail shaders:
    // nothing falls back.
    EXPECT_EQ(result.output.find("Unable to find shaders used for the terrain engine"), std::string::npos)
        << result.output;
    // The hill's three trees and one the surveyor plants at the centre, on the ground at half the full height;
    // the pine names its own shader as its billboard shader, and its prefab and material are found.
    EXPECT_NE(result.output.find("Hill trees 5, the new one stands at 0.50\n"), std::string::npos) << result.output;
    for (const char* unwanted : {"Soft Occlusion", "couldn't be", "Tree removed", "Cannot add tree"})
        EXPECT_EQ(result.output.find(unwanted), std::string::npos) << unwanted << "\n" << result.output;
    // A terrain data made by the script: flat 33 x 33; reading from the right border with width 0 gives an empty
    // array of 33 rows, one sample wider is refused.
    EXPECT_NE(result.output.find("New terrain data 33 x 33 of zeros, border read 33 x 0\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Surveyor cannot read past the border (System.ArgumentException: Trying to access "
                                 "out-of-bounds terrain height information.)\n"),
              std::string::npos)
        << result.output;
}

// A hill described by rows: the surveyor's centre reads the sample written there.
TEST_F(PlayerTerrainTest, AHillDescribedByRowsReadsItsCentreSample)
{
    CopySampleData();
    rapidjson::Document assets = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(assets.HasParseError());
    auto& allocator = assets.GetAllocator();
    for (rapidjson::Value& object : assets["objects"].GetArray()) {
        if (object["pathID"].GetInt64() != 50)
            continue;
        rapidjson::Value rows(rapidjson::kArrayType);
        for (int y = 0; y < 17; ++y) {
            rapidjson::Value row(rapidjson::kArrayType);
            for (int x = 0; x < 17; ++x)
                row.PushBack(x == 16 && y == 16 ? 0.25 : 0.0, allocator);
            rows.PushBack(row, allocator);
        }
        rapidjson::Value& terrain = object["terrain"];
        terrain.RemoveMember("hill");
        terrain.AddMember("heights", rows, allocator);
    }
    WriteDataFile("sharedassets0.assets", assets);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Terrain data 33 x 33, size (32.00, 8.00, 32.00), centre height 2.00\n"),
              std::string::npos)
        << result.output;
}

} // namespace player_terrain_tests
