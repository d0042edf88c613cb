#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <limits>

using EmissionModuleStorage = StoredModuleTest;

TEST_F(EmissionModuleStorage, DefaultsEmitOnePerSecondWithoutBursts)
{
    const EmissionModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(0, module.m_Type);
    EXPECT_EQ(MinMaxCurveState::ScalarValue, module.rate.minMaxState);
    EXPECT_EQ(1.0f, module.rate.scalar);
    for (int index = 0; index < EmissionModule::kMaxBursts; ++index) {
        EXPECT_EQ(0.0f, module.time[index]);
        EXPECT_EQ(30, module.cnt[index]);
        EXPECT_EQ(30, module.cntmax[index]);
    }
    EXPECT_EQ(0, module.m_BurstCount);
    EXPECT_EQ(1812433254u, module.random.GetState().z);
}

TEST_F(EmissionModuleStorage, StoredLayout)
{
    ExpectLayout<StoredEmissionModule>({"enabled bool", "m_Type int", "rate MinMaxCurve", "cnt0 UInt16", "cnt1 UInt16",
                                        "cnt2 UInt16", "cnt3 UInt16", "cntmax0 UInt16", "cntmax1 UInt16",
                                        "cntmax2 UInt16", "cntmax3 UInt16", "time0 float", "time1 float", "time2 float",
                                        "time3 float", "m_BurstCount UInt8"},
                                       {"enabled", "m_BurstCount"}, 2);
}

TEST_F(EmissionModuleStorage, RoundTripsInBothByteOrders)
{
    ExpectRoundTrip<StoredEmissionModule>([](EmissionModule& module) {
        module.enabled = false;
        module.m_Type = 1;
        SetRisingCurve(module.rate, 40.0f, MinMaxCurveState::RandomBetweenCurves, 0.5f, 1.0f);
        for (int index = 0; index < EmissionModule::kMaxBursts; ++index) {
            module.time[index] = 0.25f * float(index + 1);
            module.cnt[index] = uint16_t(10 + index);
            module.cntmax[index] = uint16_t(300 + 257 * index);
        }
        module.m_BurstCount = 3;
    });
}

TEST_F(EmissionModuleStorage, OutOfRangeStoredValuesAreClampedOnLoad)
{
    const std::vector<StoredClampCase<EmissionModule>> cases = {
        {"burst count above four", [](EmissionModule& m) { m.m_BurstCount = 200; },
         [](const EmissionModule& m) { EXPECT_EQ(4, m.m_BurstCount); }},
        {"negative rate",
         [](EmissionModule& m) { SetRisingCurve(m.rate, -3.0f, MinMaxCurveState::ScaledCurve, 1.0f, 1.0f); },
         [](const EmissionModule& m) {
             EXPECT_EQ(0.0f, m.rate.scalar);
             EXPECT_EQ(0.0f, m.rate.maxCubic.ValueAt(0.5f));
         }},
        {"NaN rate", [](EmissionModule& m) { m.rate.scalar = std::numeric_limits<float>::quiet_NaN(); },
         [](const EmissionModule& m) { EXPECT_EQ(0.0f, m.rate.scalar); }},
        // Only bursts in use are checked; a count above four checks all four.
        {"bursts in use",
         [](EmissionModule& m) {
             m.m_BurstCount = 2;
             for (int index = 0; index < EmissionModule::kMaxBursts; ++index) {
                 m.time[index] = -1.0f;
                 m.cnt[index] = 20;
                 m.cntmax[index] = 10;
             }
         },
         [](const EmissionModule& m) {
             EXPECT_EQ(0.0f, m.time[0]);
             EXPECT_EQ(0.0f, m.time[1]);
             EXPECT_EQ(-1.0f, m.time[2]);
             EXPECT_EQ(20, m.cntmax[1]);
             EXPECT_EQ(10, m.cntmax[2]);
         }},
        {"all bursts past the limit",
         [](EmissionModule& m) {
             m.m_BurstCount = 9;
             m.time[3] = -1.0f;
             m.cnt[3] = 50;
         },
         [](const EmissionModule& m) {
             EXPECT_EQ(0.0f, m.time[3]);
             EXPECT_EQ(50, m.cntmax[3]);
         }},
    };
    ExpectClampedOnLoad<StoredEmissionModule>(cases);
}

TEST_F(EmissionModuleStorage, OlderDataWithOneCountPerBurstLoadsEqualBounds)
{
    StoredEmissionModule* read = ReadOlder<StoredOlderEmissionModule, StoredEmissionModule>([](EmissionModule& module) {
        module.cnt[0] = 5;
        module.cnt[3] = 70;
        module.time[0] = 1.5f;
        module.m_BurstCount = 1;
    });
    EXPECT_EQ(5, read->module.cnt[0]);
    EXPECT_EQ(5, read->module.cntmax[0]);
    EXPECT_EQ(70, read->module.cntmax[3]);
    EXPECT_EQ(1.5f, read->module.time[0]);
    EXPECT_EQ(1, read->module.m_BurstCount);
}
