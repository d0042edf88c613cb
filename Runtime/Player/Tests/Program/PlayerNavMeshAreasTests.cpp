// Navigation areas through the real program: the sample's global settings name area 3 "Gravel" at cost 3 beside
// the default table, and the surveyor script looks areas up by name and reads their costs.
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace player_nav_mesh_areas_tests {

class PlayerNavMeshAreasTest : public PlayerSceneTest
{
};

// The surveyor's line for "Jump" as the default table has it, then the game's "Gravel".
std::string ExpectedAreasLine()
{
    int jump = -1;
    for (int index = 0; index < int(std::size(kNavMeshDefaultAreas)); ++index)
        if (std::strcmp(kNavMeshDefaultAreas[index].name, "Jump") == 0)
            jump = index;
    char line[128];
    std::snprintf(line, sizeof(line), "Areas: Jump %d (cost %.2f), Gravel 3 (cost 3.00)\n", jump,
                  jump >= 0 ? double(kNavMeshDefaultAreas[jump].cost) : 0.0);
    return line;
}

TEST_F(PlayerNavMeshAreasTest, TheSurveyorFindsTheDefaultAndTheGamesAreasWithTheirCosts)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(ExpectedAreasLine()), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Index out of bounds"), std::string::npos) << result.output;
}

// A stored list of the first three areas only: the rest are unnamed, so "Gravel" is not found and the cost of area
// -1 is refused.
TEST_F(PlayerNavMeshAreasTest, AShortListLeavesGravelUnnamedAndItsCostOutOfBounds)
{
    CopySampleData();
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    rapidjson::Value& areas = FieldsOf(managers, 16)["areas"];
    ASSERT_TRUE(areas.IsArray());
    while (areas.Size() > 3)
        areas.PopBack();
    WriteDataFile("globalgamemanagers", managers);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Areas: Jump 2 (cost 2.00), Gravel -1 (cost 0.00)\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Index out of bounds"), std::string::npos) << result.output;
}

} // namespace player_nav_mesh_areas_tests
