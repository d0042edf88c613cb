// Joints through the real program: the sample's wicket hangs on a hinge to the world with a 0 to 60 degree limit and
// is pushed open by a constant torque; once open its script makes the hinge breakable, the hinge breaks with
// "OnJointBreak" and is gone the next frame. Damaged stored joint and force values reach the kit only clamped.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>

namespace {
constexpr int64_t kWicketBody = 21702;
constexpr int64_t kWicketHinge = 21704;
constexpr int64_t kWicketPush = 21705;

constexpr const char* kWicketLines[] = {"Wicket swung open to 60 degrees\n", "Wicket hinge broke\n",
                                        "Wicket hinge removed\n"};

// The kit's refusals read "PxClass::method: reason"; a bare "Px" also turns up in the run's random folder names.
bool KitRefusedSomething(const std::string& output)
{
    static const std::regex refusal("Px[A-Za-z0-9]*::[A-Za-z0-9]+: ");
    return std::regex_search(output, refusal);
}

void ExpectWicketLines(const std::string& output)
{
    ExpectLinesOnceInOrder(output, kWicketLines);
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
    EXPECT_FALSE(KitRefusedSomething(result.output)) << result.output;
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
    EXPECT_FALSE(KitRefusedSomething(result.output)) << result.output;
}

// The six-axis joints through the real program: the bell by the lamp post swings on its character joint to its
// 20-degree swing limit, and the drawer by the bench slides on its configurable joint to its 0.3 stop.
namespace {
constexpr int64_t kBellJoint = 22304;
constexpr int64_t kDrawerJoint = 22314;
constexpr const char* kSixAxisLines[] = {"Drawer stopped 0.3 out\n", "Bell swung to its 20-degree limit: True\n"};

// The bell tells after 2 s, the drawer once it rests: in this order.
void ExpectSixAxisLines(const std::string& output)
{
    ExpectLinesOnceInOrder(output, kSixAxisLines);
}

rapidjson::Value SoftLimit(rapidjson::Document& scene, double limit, double bounciness, double contactDistance)
{
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember("limit", limit, scene.GetAllocator());
    value.AddMember("bounciness", bounciness, scene.GetAllocator());
    value.AddMember("contactDistance", contactDistance, scene.GetAllocator());
    return value;
}

rapidjson::Value Pair(rapidjson::Document& scene, const char* a, double x, const char* b, double y)
{
    rapidjson::Value value(rapidjson::kObjectType);
    value.AddMember(rapidjson::StringRef(a), x, scene.GetAllocator());
    value.AddMember(rapidjson::StringRef(b), y, scene.GetAllocator());
    return value;
}
} // namespace

TEST_F(PlayerJointTest, TheBellSwingsToItsConeAndTheDrawerSlidesToItsStop)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    ExpectSixAxisLines(result.output);
    EXPECT_FALSE(KitRefusedSomething(result.output)) << result.output;
}

// Springs, bounces, contact distances, drives and targets that are no numbers, negative or infinite reach the kit
// clamped: it refuses nothing, and the bell and the drawer still do what they did.
TEST_F(PlayerJointTest, DamagedSixAxisJointValuesReachTheKitOnlyClamped)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    auto& allocator = scene.GetAllocator();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SetField(scene, kBellJoint, "m_Swing2Limit", SoftLimit(scene, 20, nan, inf));
    SetField(scene, kBellJoint, "m_TwistLimitSpring", Pair(scene, "spring", -5, "damper", nan));
    SetField(scene, kBellJoint, "m_SwingLimitSpring", Pair(scene, "spring", nan, "damper", -inf));
    SetField(scene, kBellJoint, "m_ProjectionAngle", rapidjson::Value(inf));
    SetField(scene, kBellJoint, "m_ProjectionDistance", rapidjson::Value(-1.0));
    SetField(scene, kDrawerJoint, "m_LinearLimit", SoftLimit(scene, 0.3, -2, nan));
    SetField(scene, kDrawerJoint, "m_LowAngularXLimit", SoftLimit(scene, nan, 0, inf));
    SetField(scene, kDrawerJoint, "m_AngularYLimit", SoftLimit(scene, inf, nan, 0));
    SetField(scene, kDrawerJoint, "m_LinearLimitSpring", Pair(scene, "spring", -1, "damper", nan));
    rapidjson::Value drive(rapidjson::kObjectType);
    drive.AddMember("positionSpring", nan, allocator);
    drive.AddMember("positionDamper", -3, allocator);
    drive.AddMember("maximumForce", -inf, allocator);
    SetField(scene, kDrawerJoint, "m_SlerpDrive", std::move(drive));
    SetField(scene, kDrawerJoint, "m_RotationDriveMode", rapidjson::Value(1));
    rapidjson::Value rotation(rapidjson::kObjectType);
    rotation.AddMember("x", nan, allocator);
    rotation.AddMember("y", 0, allocator);
    rotation.AddMember("z", 0, allocator);
    rotation.AddMember("w", 1, allocator);
    SetField(scene, kDrawerJoint, "m_TargetRotation", std::move(rotation));
    SetField(scene, kDrawerJoint, "m_TargetVelocity", Vector(scene, nan, inf, -inf));
    SetField(scene, kDrawerJoint, "m_ProjectionDistance", rapidjson::Value(nan));
    CopySampleData();
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    ExpectSixAxisLines(result.output);
    EXPECT_FALSE(KitRefusedSomething(result.output)) << result.output;
}
