#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <cmath>
#include <limits>

using InitialModuleStorage = StoredModuleTest;

TEST_F(InitialModuleStorage, DefaultsAreTheStartValuesOfANewSystem)
{
    const InitialModule module;
    EXPECT_TRUE(module.enabled);
    for (const MinMaxCurve* curve : {&module.startLifetime, &module.startSpeed, &module.startSize,
                                     &module.startRotationX, &module.startRotationY, &module.startRotation}) {
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
        EXPECT_EQ(1.0f, curve->scalar);
    }
    EXPECT_EQ(MinMaxGradientState::SingleColor, module.startColor.minMaxState);
    EXPECT_EQ(PackedColor32(255, 255, 255, 255), module.startColor.maxColor);
    EXPECT_EQ(0.0f, module.randomizeRotationDirection);
    EXPECT_EQ(0.0f, module.gravityModifier);
    EXPECT_EQ(0.0f, module.inheritVelocity);
    EXPECT_EQ(1000, module.maxNumParticles);
    EXPECT_FALSE(module.rotation3D);
    const XorShiftRandom::State state = module.random.GetState();
    EXPECT_EQ(0u, state.x);
    EXPECT_EQ(1u, state.y);
    EXPECT_EQ(1812433254u, state.z);
    EXPECT_EQ(1900727103u, state.w);
}

TEST_F(InitialModuleStorage, StoredLayout)
{
    ExpectLayout<StoredInitialModule>({"enabled bool", "startLifetime MinMaxCurve", "startSpeed MinMaxCurve",
                                       "startColor MinMaxGradient", "startSize MinMaxCurve",
                                       "startRotationX MinMaxCurve", "startRotationY MinMaxCurve",
                                       "startRotation MinMaxCurve", "randomizeRotationDirection float",
                                       "gravityModifier float", "maxNumParticles int", "rotation3D bool"},
                                      {"enabled", "rotation3D"}, 2);
}

TEST_F(InitialModuleStorage, RoundTripsInBothByteOrders)
{
    ExpectRoundTrip<StoredInitialModule>([](InitialModule& module) {
        SetRisingCurve(module.startLifetime, 3.0f, MinMaxCurveState::RandomBetweenCurves, 1.0f, 2.0f);
        SetRisingCurve(module.startSpeed, 4.0f, MinMaxCurveState::ScaledCurve, 0.5f, 1.0f);
        module.startColor.minColor = PackedColor32(1, 2, 3, 4);
        module.startColor.maxColor = PackedColor32(200, 100, 50, 25);
        module.startColor.minMaxState = MinMaxGradientState::RandomBetweenColors;
        SetRisingCurve(module.startSize, 0.5f, MinMaxCurveState::RandomBetweenScalars, 1.0f, 3.0f);
        module.startRotationX.scalar = 0.25f;
        module.startRotationY.scalar = -0.5f;
        module.startRotation.scalar = 2.0f;
        module.randomizeRotationDirection = 0.75f;
        module.gravityModifier = -1.5f;
        module.maxNumParticles = 12345;
        module.rotation3D = true;
    });
}

TEST_F(InitialModuleStorage, TheModuleIsAlwaysStoredAndReadAsEnabled)
{
    StoredInitialModule* source = MakeAsset<StoredInitialModule>();
    source->module.enabled = false;
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*source, written));
    StoredInitialModule* read = MakeAsset<StoredInitialModule>();
    read->module.enabled = false;
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written));
    EXPECT_TRUE(read->module.enabled);
}

TEST_F(InitialModuleStorage, OutOfRangeStoredValuesAreClampedOnLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<StoredClampCase<InitialModule>> cases = {
        {"short lifetime", [](InitialModule& m) { m.startLifetime.scalar = 0.01f; },
         [](const InitialModule& m) { EXPECT_EQ(0.05f, m.startLifetime.scalar); }},
        {"long lifetime", [](InitialModule& m) { m.startLifetime.scalar = 1e6f; },
         [](const InitialModule& m) { EXPECT_EQ(100000.0f, m.startLifetime.scalar); }},
        {"NaN lifetime", [nan](InitialModule& m) { m.startLifetime.scalar = nan; },
         [](const InitialModule& m) { EXPECT_EQ(0.05f, m.startLifetime.scalar); }},
        // The cubic form follows the clamped scalar.
        {"scaled lifetime curve",
         [](InitialModule& m) { SetRisingCurve(m.startLifetime, 0.01f, MinMaxCurveState::ScaledCurve, 2.0f, 2.0f); },
         [](const InitialModule& m) {
             ASSERT_TRUE(m.startLifetime.hasCubicForm);
             EXPECT_FLOAT_EQ(0.1f, m.startLifetime.maxCubic.ValueAt(0.5f));
         }},
        {"negative size",
         [](InitialModule& m) { SetRisingCurve(m.startSize, -2.0f, MinMaxCurveState::ScaledCurve, 1.0f, 1.0f); },
         [](const InitialModule& m) {
             EXPECT_EQ(0.0f, m.startSize.scalar);
             EXPECT_EQ(0.0f, m.startSize.maxCubic.ValueAt(0.5f));
         }},
        {"negative particle limit", [](InitialModule& m) { m.maxNumParticles = -5; },
         [](const InitialModule& m) { EXPECT_EQ(0, m.maxNumParticles); }},
        {"direction probability above 1", [](InitialModule& m) { m.randomizeRotationDirection = 1.5f; },
         [](const InitialModule& m) { EXPECT_EQ(1.0f, m.randomizeRotationDirection); }},
        {"direction probability below 0", [](InitialModule& m) { m.randomizeRotationDirection = -0.5f; },
         [](const InitialModule& m) { EXPECT_EQ(0.0f, m.randomizeRotationDirection); }},
    };
    ExpectClampedOnLoad<StoredInitialModule>(cases);
}

TEST_F(InitialModuleStorage, OlderLayoutCarriesInheritVelocityWhichTheCurrentOneNeverStores)
{
    StoredInitialModule* read = ReadOlder<StoredOlderInitialModule, StoredInitialModule>([](InitialModule& module) {
        module.inheritVelocity = 0.3f;
        module.maxNumParticles = 77;
    });
    EXPECT_EQ(0.3f, read->module.inheritVelocity);
    EXPECT_EQ(77, read->module.maxNumParticles);

    // The current layout has no such field, and its reader does not look for one.
    StoredInitialModule* current = MakeAsset<StoredInitialModule>();
    current->module.inheritVelocity = 0.3f;
    TypeTree tree;
    GenerateTypeTree(*current, tree);
    EXPECT_TRUE(TypeTreeIterator(&tree, 0).FindChildByPath("m_Module.inheritVelocity").IsNull());
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*current, written));
    StoredInitialModule* reread = MakeAsset<StoredInitialModule>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*reread, tree, written));
    EXPECT_EQ(0.0f, reread->module.inheritVelocity);
}
