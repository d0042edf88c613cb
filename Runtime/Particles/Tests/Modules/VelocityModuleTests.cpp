#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

using VelocityModuleStorage = StoredModuleTest;

TEST_F(VelocityModuleStorage, DefaultsAreOffWithConstantCurves)
{
    const VelocityModule module;
    EXPECT_FALSE(module.enabled);
    for (const MinMaxCurve* curve : {&module.x, &module.y, &module.z}) {
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
        EXPECT_EQ(1.0f, curve->scalar);
    }
    EXPECT_FALSE(module.inWorldSpace);
}

TEST_F(VelocityModuleStorage, StoredLayoutAndRoundTrip)
{
    ExpectLayout<StoredVelocityModule>(
        {"enabled bool", "x MinMaxCurve", "y MinMaxCurve", "z MinMaxCurve", "inWorldSpace bool"},
        {"enabled", "inWorldSpace"}, 1);
    ExpectRoundTrip<StoredVelocityModule>([](VelocityModule& module) {
        module.enabled = true;
        SetRisingCurve(module.x, 5.0f, MinMaxCurveState::ScaledCurve, 0.0f, 1.0f);
        SetRisingCurve(module.y, -2.0f, MinMaxCurveState::RandomBetweenScalars, 1.0f, 3.0f);
        SetRisingCurve(module.z, 0.5f, MinMaxCurveState::RandomBetweenCurves, 2.0f, -1.0f);
        module.inWorldSpace = true;
    });
}

// Negative velocities are meaningful: a read keeps every stored value.
TEST_F(VelocityModuleStorage, NegativeValuesLoadAsStored)
{
    StoredVelocityModule* binary = nullptr;
    StoredVelocityModule* typeTree = nullptr;
    ReadStored<StoredVelocityModule>([](VelocityModule& module) { module.y.scalar = -7.0f; }, binary, typeTree);
    ASSERT_TRUE(binary && typeTree);
    EXPECT_EQ(-7.0f, binary->module.y.scalar);
    EXPECT_EQ(-7.0f, typeTree->module.y.scalar);
}
