// The sample scene with its objects' path IDs far apart, run by the real program: spread within what a file's
// reserved ID range takes (instance IDs as far apart, a registry page and directory nodes each) and beyond it
// (keys mapped one by one, IDs side by side). The scene plays as the sample does.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
using PlayerSpreadIDTest = PlayerSceneTest;

// Renumbers every path ID of the scene (its objects and its references into itself) by the factor.
void SpreadPathIDs(rapidjson::Value& value, int64_t factor)
{
    if (value.IsArray()) {
        for (rapidjson::Value& item : value.GetArray())
            SpreadPathIDs(item, factor);
        return;
    }
    if (!value.IsObject())
        return;
    const bool ownReference = value.HasMember("m_FileID") && value["m_FileID"].IsInt() &&
                              value["m_FileID"].GetInt() == 0 && value.HasMember("m_PathID");
    // By index: clang takes the C++20 reversed comparison of the member iterators as ambiguous.
    for (rapidjson::SizeType index = 0; index < value.MemberCount(); ++index) {
        auto& member = value.MemberBegin()[index];
        const std::string name = member.name.GetString();
        if ((name == "pathID" || (ownReference && name == "m_PathID")) && member.value.IsInt64())
            member.value.SetInt64(member.value.GetInt64() * factor);
        else
            SpreadPathIDs(member.value, factor);
    }
}
} // namespace

TEST_F(PlayerSpreadIDTest, ASceneWithPathIDsFarApartPlaysAsTheSampleDoes)
{
    // 100,003: the largest path ID stays within a reserved range; 2^33: no range takes them.
    for (int64_t factor : {int64_t(100003), int64_t(1) << 33}) {
        SCOPED_TRACE("path IDs times " + std::to_string(factor));
        CopySampleData();
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        SpreadPathIDs(scene["objects"], factor);
        WriteDataFile("level0", scene);
        ASSERT_FALSE(HasFatalFailure());
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        for (const char* line : {"Mover has 2 waypoints", "Keeper found Bench and tagged Lamp Post\n",
                                 "Keeper hung Lantern at (2.0, 2.0, 1.0)", "Crate landed at height 0.50"})
            EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
        fs::remove_all(m_Folder / "orbel-player_Data");
    }
}
