// The sample's culling group through the real program: the lookout on the main camera watches Block 1, the tent and a
// point behind the camera in bands of 12 and 20 units from the camera, and reports what its events said after the
// camera's culling. Moved 6 units back, the camera has Block 1 in band 1 and the tent beyond the last distance, where
// it counts as invisible though it is in view.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int64_t kMainCameraTransform = 5111;

struct SpheresCase
{
    const char* name;
    double cameraZ;
    const char* line;
};

class PlayerCullingGroupTest : public PlayerSceneTest, public testing::WithParamInterface<SpheresCase>
{
};

TEST_P(PlayerCullingGroupTest, TheLookoutReportsWhatItsGroupHeard)
{
    const SpheresCase& test = GetParam();
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    FieldsOf(scene, kMainCameraTransform)["m_LocalPosition"]["z"].SetDouble(test.cameraZ);
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(std::string(test.line) + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Culling group was not disposed"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerCullingGroupTest,
    testing::Values(SpheresCase{"AsWritten", -10.0, "Lookout: spheres visible True True False, bands 0 1 0"},
                    SpheresCase{"CameraMovedBack", -16.0, "Lookout: spheres visible True False False, bands 1 2 0"}),
    [](const testing::TestParamInfo<SpheresCase>& info) { return info.param.name; });
} // namespace
