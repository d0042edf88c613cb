// The courtyard's weather vane: a legacy Animation that plays its swing on awake, samples the arrow's pose, fires
// the swing's event, cross-fades into a dip and plays the queued swing after it; a clip list that names a mesh and
// nothing; and swing curves that name no object or write no value.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_legacy_animation_tests {
// The vane's Animation and the scene's cube mesh.
constexpr int64_t kVaneAnimation = 22502;
constexpr int64_t kVaneSwingClip = 22507;
constexpr int64_t kCubeMesh = 5102;

constexpr const char* kPlays = "Vane plays VaneSwing: 2 states, playing True\n";
constexpr const char* kSampled = "Vane sampled VaneSwing at 0.50 s: arrow at 45.00 degrees\n";
constexpr const char* kSwung = "Vane event Swung at 1.00\n";
constexpr const char* kDipped = "Vane dipped; VaneSwing - Queued Clone plays after it\n";

using PlayerLegacyAnimationTest = PlayerSceneTest;

TEST_F(PlayerLegacyAnimationTest, TheVaneSwingsDipsAndPlaysItsQueuedSwing)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t plays = result.output.find(kPlays);
    ASSERT_NE(plays, std::string::npos) << result.output;
    const size_t sampled = result.output.find(kSampled, plays);
    ASSERT_NE(sampled, std::string::npos) << result.output;
    const size_t swung = result.output.find(kSwung, sampled);
    ASSERT_NE(swung, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kDipped, swung), std::string::npos) << result.output;
}

TEST_F(PlayerLegacyAnimationTest, AClipListNamingAMeshAndNothingBuildsOnlyTheClipsStates)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    for (int64_t pathID : {kCubeMesh, int64_t(0), kVaneSwingClip}) {
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("m_FileID", 0, allocator);
        entry.AddMember("m_PathID", pathID, allocator);
        list.PushBack(entry, allocator);
    }
    SetField(scene, kVaneAnimation, "m_Animations", std::move(list));
    WriteDataFile("level0", scene);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Vane plays VaneSwing: 1 states, playing True\n"), std::string::npos) << result.output;
    // Without the dip the vane lets the run end after the swing's event.
    EXPECT_NE(result.output.find(kSwung), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Vane dipped"), std::string::npos) << result.output;
}
TEST_F(PlayerLegacyAnimationTest, SwingCurvesOfAMissingPathOrAPropertyNoneHasLeaveTheArrowUnturned)
{
    struct Case
    {
        const char* what;
        const char* path;
        const char* property;
    };
    const Case cases[] = {
        {"a path below the vane that names nothing", "NoArrow", "euler"},
        {"a path that leaves the vane", "../Arrow", "euler"},
    };
    CopySampleData();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        rapidjson::Value* clip = nullptr;
        for (rapidjson::Value& object : scene["objects"].GetArray())
            if (object["pathID"].GetInt64() == kVaneSwingClip)
                clip = &object;
        ASSERT_NE(clip, nullptr);
        for (rapidjson::Value& curve : (*clip)["animation"]["curves"].GetArray())
            if (std::string(curve["property"].GetString()) == test.property)
                curve["path"].SetString(test.path, scene.GetAllocator());
        WriteDataFile("level0", scene);
        const RunResult result = RunWithTimeLimit("-batchmode -nolog -fmoddebuglevel 1", kTimeLimitSeconds);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("Vane sampled VaneSwing at 0.50 s: arrow at 0.00 degrees\n"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find(kDipped), std::string::npos) << result.output;
    }
}
} // namespace player_legacy_animation_tests
