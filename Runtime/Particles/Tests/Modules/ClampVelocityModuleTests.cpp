#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <limits>

using ClampVelocityModuleStorage = StoredModuleTest;

TEST_F(ClampVelocityModuleStorage, DefaultsAreAnOffHardClampAtOne)
{
    const ClampVelocityModule module;
    EXPECT_FALSE(module.enabled);
    for (const MinMaxCurve* curve : {&module.x, &module.y, &module.z, &module.magnitude}) {
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
        EXPECT_EQ(1.0f, curve->scalar);
    }
    EXPECT_FALSE(module.inWorldSpace);
    EXPECT_FALSE(module.separateAxis);
    EXPECT_EQ(1.0f, module.dampen);
}

TEST_F(ClampVelocityModuleStorage, StoredLayoutAndRoundTrip)
{
    ExpectLayout<StoredClampVelocityModule>({"enabled bool", "x MinMaxCurve", "y MinMaxCurve", "z MinMaxCurve",
                                             "magnitude MinMaxCurve", "separateAxis bool", "inWorldSpace bool",
                                             "dampen float"},
                                            {"enabled", "inWorldSpace"}, 1);
    ExpectRoundTrip<StoredClampVelocityModule>([](ClampVelocityModule& module) {
        module.enabled = true;
        SetRisingCurve(module.x, 2.0f, MinMaxCurveState::ScaledCurve, 0.5f, 1.0f);
        SetRisingCurve(module.y, 3.0f, MinMaxCurveState::RandomBetweenCurves, 1.0f, 0.5f);
        SetRisingCurve(module.z, 4.0f, MinMaxCurveState::RandomBetweenScalars, 1.0f, 2.0f);
        SetRisingCurve(module.magnitude, 5.0f, MinMaxCurveState::ScaledCurve, 1.0f, 0.0f);
        module.separateAxis = true;
        module.inWorldSpace = true;
        module.dampen = 0.5f;
    });
}

// The flags are stored separate axis first, against their order in memory.
TEST_F(ClampVelocityModuleStorage, FlagsKeepTheirStoredOrder)
{
    StoredClampVelocityModule* asset = MakeAsset<StoredClampVelocityModule>();
    asset->module.separateAxis = true;
    const std::vector<uint8_t> bytes = Written(*asset);
    // ... separateAxis, inWorldSpace, two bytes of padding, dampen.
    ASSERT_GE(bytes.size(), 8u);
    const size_t flags = bytes.size() - 8;
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}),
              std::vector<uint8_t>(bytes.begin() + flags, bytes.begin() + flags + 4));
}

TEST_F(ClampVelocityModuleStorage, OutOfRangeStoredValuesAreClampedOnLoad)
{
    const std::vector<StoredClampCase<ClampVelocityModule>> cases = {
        {"dampen above 1", [](ClampVelocityModule& m) { m.dampen = 3.0f; },
         [](const ClampVelocityModule& m) { EXPECT_EQ(1.0f, m.dampen); }},
        {"negative dampen", [](ClampVelocityModule& m) { m.dampen = -1.0f; },
         [](const ClampVelocityModule& m) { EXPECT_EQ(0.0f, m.dampen); }},
        {"NaN dampen", [](ClampVelocityModule& m) { m.dampen = std::numeric_limits<float>::quiet_NaN(); },
         [](const ClampVelocityModule& m) { EXPECT_EQ(0.0f, m.dampen); }},
        {"negative limits",
         [](ClampVelocityModule& m) {
             for (MinMaxCurve* curve : {&m.x, &m.y, &m.z, &m.magnitude})
                 SetRisingCurve(*curve, -2.0f, MinMaxCurveState::ScaledCurve, 1.0f, 1.0f);
         },
         [](const ClampVelocityModule& m) {
             for (const MinMaxCurve* curve : {&m.x, &m.y, &m.z, &m.magnitude}) {
                 EXPECT_EQ(0.0f, curve->scalar);
                 EXPECT_EQ(0.0f, curve->maxCubic.ValueAt(0.5f));
             }
         }},
    };
    ExpectClampedOnLoad<StoredClampVelocityModule>(cases);
}
