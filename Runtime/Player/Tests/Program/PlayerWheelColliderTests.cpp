// Wheel colliders through the real program: the sample's cart settles on its four wheels and its script reads them
// through their managed members; wheels stored with values no wheel can have still leave a cart that stands.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace player_wheel_collider_tests {
constexpr const char* kCartLine = "Cart wheels grounded 4 of 4, sprung mass 25.00 each\n";
// The cart's wheels' colliders: front left, front right, rear left, rear right.
constexpr int64_t kWheels[] = {22012, 22022, 22032, 22042};

class PlayerWheelColliderTest : public PlayerSceneTest
{
protected:
    static rapidjson::Value Curve(rapidjson::Document& scene, double extremumSlip, double extremumValue,
                                  double asymptoteSlip, double asymptoteValue, double stiffness)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value curve(rapidjson::kObjectType);
        curve.AddMember("m_ExtremumSlip", extremumSlip, allocator);
        curve.AddMember("m_ExtremumValue", extremumValue, allocator);
        curve.AddMember("m_AsymptoteSlip", asymptoteSlip, allocator);
        curve.AddMember("m_AsymptoteValue", asymptoteValue, allocator);
        curve.AddMember("m_Stiffness", stiffness, allocator);
        return curve;
    }

    // The sample with its scene written from the description, run in batch mode; a clean run.
    RunResult RunScene(const rapidjson::Document& scene)
    {
        CopySampleData();
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return {};
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        return result;
    }
};

TEST_F(PlayerWheelColliderTest, TheSamplesCartStandsOnItsFourWheels)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t at = result.output.find(kCartLine);
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Cart wheels", at + 1), std::string::npos) << "one report only";
    for (const char* complaint : {"invalid parameter", "WheelCollider requires", "Could not create wheel"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
}

// Curves without extremum values, a negative suspension, a weightless wheel without damping: the kit gets only
// values it takes, the tire model divides by nothing, and the cart still stands on its wheels.
TEST_F(PlayerWheelColliderTest, WheelsStoredWithImpossibleValuesStillCarryTheCart)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto& allocator = scene.GetAllocator();
    SetField(scene, kWheels[0], "m_ForwardFriction", Curve(scene, 0, 0, 0, 0, 0));
    SetField(scene, kWheels[0], "m_SidewaysFriction", Curve(scene, nan, inf, -1, nan, 1e30));
    SetField(scene, kWheels[1], "m_Mass", rapidjson::Value(0.0));
    SetField(scene, kWheels[1], "m_WheelDampingRate", rapidjson::Value(-5.0));
    SetField(scene, kWheels[1], "m_ForceAppPointDistance", rapidjson::Value(nan));
    rapidjson::Value spring(rapidjson::kObjectType);
    spring.AddMember("spring", 35000, allocator);
    spring.AddMember("damper", -4500.0, allocator);
    spring.AddMember("targetPosition", 7.0, allocator);
    SetField(scene, kWheels[2], "m_SuspensionSpring", std::move(spring));
    const RunResult result = RunScene(scene);
    if (HasFatalFailure())
        return;
    EXPECT_NE(result.output.find(kCartLine), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("invalid parameter"), std::string::npos) << result.output;
}

// A wheel moved off the cart to the scene's root has no body to drive: it says it needs one, and the cart stands on
// the other three.
TEST_F(PlayerWheelColliderTest, AWheelWithoutABodySaysSoAndTheRunGoesOn)
{
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    // The rear right wheel's transform leaves the cart for the scene's root.
    rapidjson::Value& transform = FieldsOf(scene, kWheels[3] - 1);
    transform.RemoveMember("m_Father");
    rapidjson::Value& cart = FieldsOf(scene, 22001);
    cart["m_Children"].PopBack();
    const RunResult result = RunScene(scene);
    if (HasFatalFailure())
        return;
    EXPECT_NE(result.output.find("WheelCollider requires an attached Rigidbody to function."), std::string::npos)
        << result.output;
    // Three wheels carry the cart, whose centre lies on the line between two of them (the third's share is 0, and
    // float rounding may make it negative, which gives every wheel a third).
    const size_t at = result.output.find("Cart wheels grounded ");
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(at + 22, 6), " of 3,") << result.output;
}

} // namespace player_wheel_collider_tests
