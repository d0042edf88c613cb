#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <limits>

using ExternalForcesAndInheritVelocityStorage = StoredModuleTest;

TEST_F(ExternalForcesAndInheritVelocityStorage, DefaultsAreOff)
{
    const ExternalForcesModule external;
    EXPECT_FALSE(external.enabled);
    EXPECT_EQ(1.0f, external.multiplier);

    const InheritVelocityModule inherit;
    EXPECT_FALSE(inherit.enabled);
    EXPECT_EQ(0, inherit.m_Mode);
    EXPECT_EQ(MinMaxCurveState::ScalarValue, inherit.m_Curve.minMaxState);
    EXPECT_EQ(1.0f, inherit.m_Curve.scalar);
}

TEST_F(ExternalForcesAndInheritVelocityStorage, StoredLayoutAndRoundTrip)
{
    ExpectLayout<StoredExternalForcesModule>({"enabled bool", "multiplier float"}, {"enabled"}, 1);
    ExpectRoundTrip<StoredExternalForcesModule>([](ExternalForcesModule& module) {
        module.enabled = true;
        module.multiplier = -0.75f;
    });

    ExpectLayout<StoredInheritVelocityModule>({"enabled bool", "m_Mode int", "m_Curve MinMaxCurve"}, {"enabled"}, 1);
    ExpectRoundTrip<StoredInheritVelocityModule>([](InheritVelocityModule& module) {
        module.enabled = true;
        module.m_Mode = 1;
        SetRisingCurve(module.m_Curve, 0.8f, MinMaxCurveState::RandomBetweenCurves, 1.0f, 0.0f);
    });
}

TEST_F(ExternalForcesAndInheritVelocityStorage, OlderInitialInheritVelocityEnablesAConstantCurve)
{
    StoredInitialModule* initial = ReadOlder<StoredOlderInitialModule, StoredInitialModule>(
        [](InitialModule& module) { module.inheritVelocity = 0.3f; });
    InheritVelocityModule adopted;
    adopted.m_Mode = 1;
    SetRisingCurve(adopted.m_Curve, 2.0f, MinMaxCurveState::RandomBetweenCurves, 1.0f, 0.0f);
    adopted.AdoptOlderInheritVelocity(initial->module.inheritVelocity);
    EXPECT_TRUE(adopted.enabled);
    EXPECT_EQ(1, adopted.m_Mode);
    EXPECT_EQ(MinMaxCurveState::ScalarValue, adopted.m_Curve.minMaxState);
    EXPECT_EQ(0.3f, adopted.m_Curve.scalar);
    EXPECT_EQ(0.3f, adopted.m_Curve.ValueAt(0.5f, 0.5f));

    for (float ignored : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        InheritVelocityModule untouched;
        untouched.AdoptOlderInheritVelocity(ignored);
        EXPECT_FALSE(untouched.enabled);
        EXPECT_EQ(1.0f, untouched.m_Curve.scalar);
    }
}
