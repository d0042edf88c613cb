// The sample's LOD group on "Block 2" through the real program: the lookout on the main camera reports the group and
// whether its camera drew level 0. Level 0's renderer takes over below 5% of the screen's height, which the block at
// 12 units fills at the quality level's bias 2; a level 0 that needs half the screen, or a bias of 0.2, hands the
// block to the empty level 1 and the camera draws nothing of it.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kLookoutLODGroup = 5164;
constexpr int64_t kLookoutQualitySettings = 12;
constexpr const char* kLookoutLine = "Lookout: Block 2 LOD group of 2 levels, size 1.00, LOD 0 drawn ";

struct LookoutCase
{
    const char* name;
    // Rewrites the scene's or the managers' description (the file named), or nothing.
    void (*change)(rapidjson::Document& description);
    const char* file;
    const char* drawn;
};

class PlayerLODGroupTest : public PlayerSceneTest, public testing::WithParamInterface<LookoutCase>
{
};

TEST_P(PlayerLODGroupTest, TheLookoutReportsWhatItsCameraDrawsOfTheGroup)
{
    const LookoutCase& test = GetParam();
    CopySampleData();
    if (test.change) {
        rapidjson::Document description = ReadSampleDescription(test.file);
        ASSERT_FALSE(description.HasParseError());
        test.change(description);
        WriteDataFile(test.file, description);
    }
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(std::string(kLookoutLine) + test.drawn + "\n"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerLODGroupTest,
    testing::Values(LookoutCase{"AsWritten", nullptr, nullptr, "True"},
                    LookoutCase{"LevelZeroNeedsHalfTheScreen",
                                [](rapidjson::Document& scene) {
                                    FieldsOf(scene, kLookoutLODGroup)["m_LODs"][0]["screenRelativeHeight"].SetDouble(
                                        0.5);
                                },
                                "level0", "False"},
                    LookoutCase{"QualityBiasOfOneFifth",
                                [](rapidjson::Document& managers) {
                                    rapidjson::Document levels(&managers.GetAllocator());
                                    levels.Parse(R"([{ "name": "Near", "lodBias": 0.2 }])");
                                    SetField(managers, kLookoutQualitySettings, "m_QualitySettings",
                                             rapidjson::Value(levels, managers.GetAllocator()));
                                    SetField(managers, kLookoutQualitySettings, "m_CurrentQuality",
                                             rapidjson::Value(0));
                                },
                                "globalgamemanagers", "False"}),
    [](const testing::TestParamInfo<LookoutCase>& info) { return info.param.name; });
} // namespace
