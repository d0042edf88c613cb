#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

using ForceModuleStorage = StoredModuleTest;

TEST_F(ForceModuleStorage, DefaultsAreOffWithConstantCurves)
{
    const ForceModule module;
    EXPECT_FALSE(module.enabled);
    for (const MinMaxCurve* curve : {&module.x, &module.y, &module.z}) {
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
        EXPECT_EQ(1.0f, curve->scalar);
    }
    EXPECT_FALSE(module.inWorldSpace);
    EXPECT_FALSE(module.randomizePerFrame);
    EXPECT_EQ(1900727103u, module.random.GetState().w);
}

TEST_F(ForceModuleStorage, StoredLayoutAndRoundTrip)
{
    ExpectLayout<StoredForceModule>({"enabled bool", "x MinMaxCurve", "y MinMaxCurve", "z MinMaxCurve",
                                     "inWorldSpace bool", "randomizePerFrame bool"},
                                    {"enabled", "randomizePerFrame"}, 1);
    ExpectRoundTrip<StoredForceModule>([](ForceModule& module) {
        module.enabled = true;
        SetRisingCurve(module.x, -9.81f, MinMaxCurveState::ScaledCurve, 1.0f, 0.0f);
        SetRisingCurve(module.y, 2.0f, MinMaxCurveState::RandomBetweenCurves, 0.0f, 1.0f);
        SetRisingCurve(module.z, 3.0f, MinMaxCurveState::RandomBetweenScalars, -1.0f, 1.0f);
        module.inWorldSpace = true;
        module.randomizePerFrame = true;
    });
}

// The generator runs on across loads: a read leaves it where it was.
TEST_F(ForceModuleStorage, LoadingLeavesTheGeneratorRunning)
{
    StoredForceModule* source = MakeAsset<StoredForceModule>();
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*source, written));
    StoredForceModule* read = MakeAsset<StoredForceModule>();
    read->module.random.Next();
    const XorShiftRandom::State before = read->module.random.GetState();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written));
    const XorShiftRandom::State after = read->module.random.GetState();
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.w, after.w);
}
