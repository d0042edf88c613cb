// The wheel collider's stored form: its fields in order byte for byte, every read mode, the consistency check; and
// the seeds of the physics components' fuzz program's wheel block.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "fuzz/WheelFuzzParameters.h"
#include "Runtime/Physics/Tests/Wheels/WheelFixture.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace wheel_stored_form_tests {

uint32_t MetaFlagOf(const TypeTree& tree, const char* path)
{
    const TypeTreeIterator node = TypeTreeIterator(&tree, 0).FindChildByPath(path);
    EXPECT_FALSE(node.IsNull()) << path;
    return node.IsNull() ? 0 : node.Node().m_MetaFlag;
}

class WheelStoredFormTest : public PhysicsTest
{
};

TEST_F(WheelStoredFormTest, TheFieldsFollowTheComponentsWithTheEnabledFlagLast)
{
    auto* wheel = Produce<WheelCollider>();
    TypeTree tree;
    GenerateTypeTree(*wheel, tree);
    EXPECT_EQ(ChildNames(tree, ""),
              (std::vector<std::string>{"m_GameObject", "m_Center", "m_Radius", "m_SuspensionSpring",
                                        "m_SuspensionDistance", "m_ForceAppPointDistance", "m_Mass",
                                        "m_WheelDampingRate", "m_ForwardFriction", "m_SidewaysFriction", "m_Enabled"}));
    EXPECT_EQ(ChildNames(tree, "m_SuspensionSpring"), (std::vector<std::string>{"spring", "damper", "targetPosition"}));
    EXPECT_EQ(ChildNames(tree, "m_ForwardFriction"),
              (std::vector<std::string>{"m_ExtremumSlip", "m_ExtremumValue", "m_AsymptoteSlip", "m_AsymptoteValue",
                                        "m_Stiffness"}));
    EXPECT_EQ(std::string(TypeTreeIterator(&tree, 0).FindChildByPath("m_SidewaysFriction").Type()),
              "WheelFrictionCurve");
    EXPECT_EQ(tree.Nodes()[0].m_Version, 1);
    EXPECT_FALSE(MetaFlagOf(tree, "m_Center") & 2048);
    for (const char* field : {"m_Radius", "m_SuspensionSpring", "m_SuspensionDistance", "m_ForceAppPointDistance",
                              "m_Mass", "m_WheelDampingRate", "m_SuspensionSpring.damper"})
        EXPECT_TRUE(MetaFlagOf(tree, field) & 2048) << field;
    EXPECT_FALSE(MetaFlagOf(tree, "m_ForwardFriction") & 2048);
    EXPECT_FALSE(MetaFlagOf(tree, "m_ForwardFriction.m_Stiffness") & 2048);
    EXPECT_EQ(MetaFlagOf(tree, "m_Enabled") & 257, 257u);
    // The reference 12, the centre 12, six floats and the spring 36, two curves 40, the flag aligned to 4.
    EXPECT_EQ(BytesOf(*wheel).size(), 100u);
}

TEST_F(WheelStoredFormTest, EveryReadModeBringsTheWheelBackWhole)
{
    auto* wheel = Produce<WheelCollider>();
    wheel->Reset();
    wheel->SetCenter(Vector3f(0.1f, 0.2f, 0.3f));
    wheel->SetRadius(0.35f);
    wheel->SetSuspensionSpring(JointSpring{30000, 4000, 0.4f});
    wheel->SetMass(15);
    wheel->SetForwardFriction(WheelFrictionCurve{0.3f, 1.1f, 0.9f, 0.6f, 1.5f});
    wheel->SetEnabled(false);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<WheelCollider>();
        ASSERT_TRUE(CopyThrough(mode, *wheel, *copy));
        EXPECT_EQ(copy->GetCenter(), Vector3f(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(copy->GetRadius(), 0.35f);
        EXPECT_EQ(copy->GetSuspensionSpring().damper, 4000.0f);
        EXPECT_EQ(copy->GetSuspensionSpring().targetPosition, 0.4f);
        EXPECT_EQ(copy->GetMass(), 15.0f);
        EXPECT_EQ(copy->GetForwardFriction().stiffness, 1.5f);
        EXPECT_EQ(copy->GetSidewaysFriction().asymptoteValue, 0.75f);
        EXPECT_FALSE(copy->GetEnabled());
    }
}

TEST_F(WheelStoredFormTest, TheConstructorAndResetGiveTheirOwnDefaultsAndTheCheckClampsTheTarget)
{
    auto* wheel = Produce<WheelCollider>();
    // Made, the spring is slack; reset, it carries a car.
    EXPECT_EQ(wheel->GetSuspensionSpring().spring, 0.0f);
    EXPECT_EQ(wheel->GetForwardFriction().extremumSlip, 0.4f);
    EXPECT_EQ(wheel->GetSidewaysFriction().asymptoteValue, 0.75f);
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    wheel->Reset();
    EXPECT_EQ(wheel->GetSuspensionSpring().spring, 35000.0f);
    EXPECT_EQ(wheel->GetSuspensionSpring().damper, 4500.0f);
    EXPECT_EQ(wheel->GetSuspensionSpring().targetPosition, 0.5f);
    EXPECT_EQ(wheel->GetRadius(), 0.5f);
    EXPECT_EQ(wheel->GetSuspensionDistance(), 0.3f);
    EXPECT_EQ(wheel->GetMass(), 20.0f);
    EXPECT_EQ(wheel->GetWheelDampingRate(), 0.25f);
    for (float target : {1.5f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        JointSpring spring = wheel->GetSuspensionSpring();
        spring.targetPosition = target;
        wheel->SetSuspensionSpring(spring);
        wheel->CheckConsistency();
        EXPECT_TRUE(wheel->GetSuspensionSpring().targetPosition >= 0.0f &&
                    wheel->GetSuspensionSpring().targetPosition <= 1.0f)
            << target;
    }
}

TEST_F(WheelStoredFormTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Seed
    {
        const char* name;
        WheelFuzzParameters parameters;
        void (*shape)(WheelCollider&);
    };
    const Seed seeds[] = {
        {"wheel-cart",
         {3, 3, 0, 100, 0, 10, 5, 5, 1, 100, {0, 0, 0}, 1},
         [](WheelCollider& wheel) { wheel.SetRadius(0.3f); }},
        {"wheel-twenty-two-some-off",
         {21, 2, 0x0421, 50, 20, -30, 2, 3, 2, 400, {0, 0, 0.3f}, 2},
         [](WheelCollider& wheel) { wheel.SetRadius(0.3f); }},
        {"wheel-zero-curves-and-sizes",
         {3, 1, 0, 200, 0, 400, 5, 1, 1, 100, {5, 0, 0}, 0},
         [](WheelCollider& wheel) {
             wheel.SetRadius(0);
             wheel.SetSuspensionDistance(0);
             wheel.SetSuspensionSpring(JointSpring{-100, -5, 2});
             wheel.SetForwardFriction(WheelFrictionCurve{0, 0, 0, 0, 0});
             wheel.SetSidewaysFriction(WheelFrictionCurve{0.5f, 0, 0.5f, 3, -1});
         }},
        {"wheel-not-finite",
         {1, 3, 0x0002, inf, nan, nan, nan, 1 << 30, 1 << 30, nan, {nan, inf, 0}, nan},
         [](WheelCollider& wheel) {
             wheel.SetCenter(Vector3f(nan, 0, inf));
             wheel.SetRadius(inf);
             wheel.SetSuspensionSpring(JointSpring{nan, inf, nan});
             wheel.SetForceAppPointDistance(-inf);
             wheel.SetForwardFriction(WheelFrictionCurve{nan, inf, -inf, nan, 1e38f});
         }},
    };
    for (const Seed& seed : seeds) {
        auto* wheel = Produce<WheelCollider>();
        wheel->Reset();
        seed.shape(*wheel);
        std::vector<uint8_t> data = {0xA0};
        const auto* parameters = reinterpret_cast<const uint8_t*>(&seed.parameters);
        data.insert(data.end(), parameters, parameters + sizeof(WheelFuzzParameters));
        const std::vector<uint8_t> stored = BytesOf(*wheel);
        data.insert(data.end(), stored.begin(), stored.end());
        WriteFuzzSeed(folder, seed.name, data);
    }
}

} // namespace wheel_stored_form_tests
