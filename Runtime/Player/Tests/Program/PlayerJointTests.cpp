// Joints through the real program: the sample's wicket hangs on a hinge to the world with a 0 to 60 degree limit and
// is pushed open by a constant torque; once open its script makes the hinge breakable, the hinge breaks with
// "OnJointBreak" and is gone the next frame. Damaged stored joint and force values reach the kit only clamped.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {
constexpr int64_t kWicketBody = 21702;
constexpr int64_t kWicketHinge = 21704;
constexpr int64_t kWicketPush = 21705;

constexpr const char* kWicketLines[] = {"Wicket swung open to 60 degrees\n", "Wicket hinge broke\n",
                                        "Wicket hinge removed\n"};

// The three lines, each once, in order.
void ExpectWicketLines(const std::string& output)
{
    size_t previous = 0;
    for (const char* line : kWicketLines) {
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << output;
        EXPECT_EQ(output.find(line, at + 1), std::string::npos) << "once: " << line;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
}

rapidjson::Value Vector(rapidjson::Document& scene, double x, double y, double z)
{
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("x", x, scene.GetAllocator());
    value.AddMember("y", y, scene.GetAllocator());
    value.AddMember("z", z, scene.GetAllocator());
    return value;
}
} // namespace

class PlayerJointTest : public PlayerSceneTest
{
};

TEST_F(PlayerJointTest, TheWicketSwingsOpenThenItsHingeBreaksAndIsRemoved)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    ExpectWicketLines(result.output);
    EXPECT_EQ(result.output.find("Px"), std::string::npos) << "the kit refused nothing\n" << result.output;
}

// Limits, spring and motor that are no numbers or negative act as 0, a hinge stored as connected to its own body
// connects to the world, and forces that are not finite push with nothing: the kit refuses nothing and the wicket
// still opens, breaks and goes.
TEST_F(PlayerJointTest, DamagedWicketValuesReachTheKitOnlyClamped)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    rapidjson::Value limits(rapidjson::kObjectType);
    limits.AddMember("min", nan, allocator);
    limits.AddMember("max", 60, allocator);
    limits.AddMember("bounciness", nan, allocator);
    limits.AddMember("bounceMinVelocity", -3, allocator);
    limits.AddMember("contactDistance", inf, allocator);
    SetField(scene, kWicketHinge, "m_Limits", std::move(limits));
    rapidjson::Value spring(rapidjson::kObjectType);
    spring.AddMember("spring", nan, allocator);
    spring.AddMember("damper", -1, allocator);
    spring.AddMember("targetPosition", inf, allocator);
    SetField(scene, kWicketHinge, "m_Spring", std::move(spring));
    rapidjson::Value motor(rapidjson::kObjectType);
    motor.AddMember("targetVelocity", nan, allocator);
    motor.AddMember("force", -5, allocator);
    SetField(scene, kWicketHinge, "m_Motor", std::move(motor));
    rapidjson::Value self(rapidjson::kObjectType);
    self.AddMember("m_FileID", 0, allocator);
    self.AddMember("m_PathID", kWicketBody, allocator);
    SetField(scene, kWicketHinge, "m_ConnectedBody", std::move(self));
    SetField(scene, kWicketPush, "m_Force", Vector(scene, nan, 0, 0));
    SetField(scene, kWicketPush, "m_Torque", Vector(scene, 0, inf, 0));
    CopySampleData();
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    ExpectWicketLines(result.output);
    EXPECT_EQ(result.output.find("Px"), std::string::npos) << "the kit refused nothing\n" << result.output;
}
