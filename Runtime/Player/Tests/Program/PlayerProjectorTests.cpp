// The sample's "Stamp" projector through the real program with planes that are not numbers: the stored values
// pass the consistency check unchanged, a camera's forward run calls the projector with them each frame and the
// run goes on to its end.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
constexpr int64_t kStampProjector = 18702;
constexpr int64_t kTarget = 18710;
constexpr int64_t kCameraObject = 18711;
} // namespace

class PlayerProjectorTest : public PlayerSceneTest
{
};

TEST_F(PlayerProjectorTest, AProjectorWithPlanesThatAreNotNumbersDrawsAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SetField(scene, kStampProjector, "m_NearClipPlane", rapidjson::Value(nan));
    SetField(scene, kStampProjector, "m_FarClipPlane", rapidjson::Value(nan));
    // Batch mode draws no on-screen camera: one that draws into a texture, just in front of the stamp and facing it,
    // runs its forward loop, and the projector's hook, each frame.
    AddRenderTexture(scene, kTarget);
    rapidjson::Value camera(rapidjson::kObjectType);
    camera.AddMember("m_TargetTexture", Reference(scene, kTarget), scene.GetAllocator());
    AddCamera(scene, std::move(camera), kCameraObject);
    rapidjson::Value position(rapidjson::kObjectType);
    position.AddMember("x", -3, scene.GetAllocator());
    position.AddMember("y", 1, scene.GetAllocator());
    position.AddMember("z", -9, scene.GetAllocator());
    SetField(scene, kCameraObject + 1, "m_LocalPosition", std::move(position));
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
}
