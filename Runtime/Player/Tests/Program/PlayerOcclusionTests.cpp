// The sample's wall through the real program: the warden on "Door" counts the sheds behind the wall that the main
// camera draws with the door's portal shut and then open. The data writer bakes the scene's occlusion data from the
// scene settings' description; the camera's occlusion switch, the door's stored state and the baked data decide
// the count.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kWatchingCamera = 5112;
constexpr int64_t kWardenDoorPortal = 23318;

struct WardenCase
{
    const char* name;
    void (*change)(rapidjson::Document& scene);
    const char* line;
};

class PlayerOcclusionTest : public PlayerSceneTest, public testing::WithParamInterface<WardenCase>
{
};

TEST_P(PlayerOcclusionTest, TheWardenCountsTheShedsTheWallHides)
{
    const WardenCase& test = GetParam();
    CopySampleData();
    if (test.change) {
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        test.change(scene);
        WriteDataFile("level0", scene);
    }
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(std::string("Warden: the wall hides ") + test.line + "\n"), std::string::npos)
        << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerOcclusionTest,
    testing::Values(WardenCase{"AsWritten", nullptr, "2 of 3 shed renderers with the door shut, 1 with it open"},
                    // Without occlusion the camera's planes alone keep all three.
                    WardenCase{"CameraOcclusionOff",
                               [](rapidjson::Document& scene) {
                                   SetField(scene, kWatchingCamera, "m_OcclusionCulling", rapidjson::Value(false));
                               },
                               "0 of 3 shed renderers with the door shut, 0 with it open"},
                    // Stored open, the door's portal lets the camera see the shed behind it from the start.
                    WardenCase{"DoorStoredOpen",
                               [](rapidjson::Document& scene) {
                                   SetField(scene, kWardenDoorPortal, "m_Open", rapidjson::Value(true));
                               },
                               "1 of 3 shed renderers with the door shut, 1 with it open"}),
    [](const testing::TestParamInfo<WardenCase>& info) { return info.param.name; });
} // namespace
