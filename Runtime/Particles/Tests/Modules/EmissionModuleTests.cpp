#include "Runtime/Particles/ParticleSystem.h"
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

// ---- Counting ----

namespace {
// A constant-rate module without bursts.
EmissionModule RateModule(float rate, int32_t type = 0)
{
    EmissionModule module;
    module.m_Type = type;
    module.rate.scalar = rate;
    module.rate.RebuildCubicForm();
    return module;
}

void AddBurst(EmissionModule& module, float time, uint16_t low, uint16_t high)
{
    const int index = module.m_BurstCount++;
    module.time[index] = time;
    module.cnt[index] = low;
    module.cntmax[index] = high;
}

// The generator after the one rate draw every count takes.
XorShiftRandom AfterRateDraw(XorShiftRandom generator)
{
    generator.GetFloat();
    return generator;
}

bool SameState(const XorShiftRandom& a, const XorShiftRandom& b)
{
    const XorShiftRandom::State x = a.GetState();
    const XorShiftRandom::State y = b.GetState();
    return x.x == y.x && x.y == y.y && x.z == y.z && x.w == y.w;
}

struct Step
{
    float from;
    float to;
    uint32_t total;
};
} // namespace

TEST(EmissionModuleCounting, RateOverTimeCarriesTheFractionBetweenSteps)
{
    struct Case
    {
        const char* name;
        float rate;
        float duration;
        std::vector<Step> steps;
        float remainder;
        float spacing;
    };
    const std::vector<Case> cases = {
        {"one particle in a tenth at rate 10", 10.0f, 5.0f, {{0.2f, 0.3f, 1}}, 0.0f, 1.0f},
        {"rate 3 owes 0.9 after three steps", 3.0f, 5.0f, {{0.0f, 0.1f, 0}, {0.1f, 0.2f, 0}, {0.2f, 0.3f, 0}}, 0.9f,
         1.0f / 0.3f},
        {"the fourth step emits", 3.0f, 5.0f,
         {{0.0f, 0.1f, 0}, {0.1f, 0.2f, 0}, {0.2f, 0.3f, 0}, {0.3f, 0.4f, 1}}, 0.2f, 1.0f / 0.3f},
        // Times exact in binary, so the two halves add up to exactly 2.
        {"a wrapped step counts both ends of the loop", 8.0f, 5.0f, {{4.875f, 0.125f, 2}}, 0.0f, 0.5f},
        // Times before the loop starts count from 0.
        {"negative times count from 0", 10.0f, 5.0f, {{-1.0f, 0.1f, 1}}, 0.0f, 1.0f},
        {"rate 0 owes nothing and spaces by 1", 0.0f, 5.0f, {{0.0f, 1.0f, 0}}, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmissionModule module = RateModule(c.rate);
        XorShiftRandom generator(7);
        float spacing = 0.0f;
        float remainder = 0.0f;
        for (const Step& step : c.steps) {
            const float delta = step.to >= step.from ? step.to - step.from : c.duration - step.from + step.to;
            const EmissionCounts counts = module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0),
                                                                      step.from, step.to, delta, c.duration);
            EXPECT_EQ(step.total, counts.total);
            EXPECT_EQ(step.total, counts.rateCount);
        }
        EXPECT_NEAR(c.remainder, remainder, 1e-5f);
        EXPECT_NEAR(c.spacing, spacing, 1e-4f);
    }
}

TEST(EmissionModuleCounting, AWrappedStepTakesTheOldLoopAtItsEndRateAndTheNewOneAtTheStepEnd)
{
    // Rises from 0 at the loop's start to 100 at its end.
    EmissionModule module;
    SetRisingCurve(module.rate, 100.0f, MinMaxCurveState::ScaledCurve, 0.0f, 1.0f);
    XorShiftRandom generator(1);
    float spacing = 0.0f;
    float remainder = 0.0f;
    const EmissionCounts counts =
        module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 4.9f, 0.1f, 0.2f, 5.0f);
    // 0.1 s at 100 from the old loop plus 0.1 s at the rate of normalized time 0.02 (about 0.12).
    const float newLoop = module.rate.ValueAt(0.02f, 0.0f) * 0.1f;
    EXPECT_EQ(10u, counts.total);
    EXPECT_NEAR(newLoop, remainder, 1e-4f);
}

TEST(EmissionModuleCounting, AStepFrom4Point9To0Point1OfA5SecondLoopOwesTwoParticles)
{
    // 0.1 s of the new loop and 0.1 s of the old one at rate 10. In float, 5 - 4.9 is a little under 0.1, so the
    // step owes just under 2: one particle now and the other carried to the next step.
    EmissionModule module = RateModule(10.0f);
    XorShiftRandom generator(1);
    float spacing = 0.0f;
    float remainder = 0.0f;
    const EmissionCounts first =
        module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 4.9f, 0.1f, 0.2f, 5.0f);
    EXPECT_NEAR(2.0f, float(first.total) + remainder, 1e-5f);
    EXPECT_NEAR(0.5f, spacing, 1e-5f);
    const EmissionCounts second =
        module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 0.1f, 0.25f, 0.15f, 5.0f);
    // Owed 3.5 over both steps.
    EXPECT_EQ(3u, first.total + second.total);
}

TEST(EmissionModuleCounting, ANegativeRateFromTheCurveEmitsNothing)
{
    EmissionModule module;
    SetRisingCurve(module.rate, 10.0f, MinMaxCurveState::ScaledCurve, -1.0f, -1.0f);
    for (int32_t type : {0, 1}) {
        module.m_Type = type;
        XorShiftRandom generator(1);
        float spacing = 0.0f;
        float remainder = 0.5f;
        const EmissionCounts counts =
            module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(3, 0, 0), 0.0f, 1.0f, 1.0f, 5.0f);
        EXPECT_EQ(0u, counts.total);
        EXPECT_EQ(0.5f, remainder);
        EXPECT_EQ(1.0f, spacing);
    }
}

TEST(EmissionModuleCounting, AnAbsurdRateIsCappedAtTheLargestParticleBlock)
{
    EmissionModule module = RateModule(1e30f);
    XorShiftRandom generator(1);
    float spacing = 0.0f;
    float remainder = 0.0f;
    const EmissionCounts counts =
        module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 0.0f, 1.0f, 1.0f, 5.0f);
    EXPECT_EQ(ParticleArrays::kMaxParticleCount, counts.total);
    EXPECT_EQ(ParticleArrays::kMaxParticleCount, counts.rateCount);
    // Nothing past the cap is carried: set back to 10 a second, the next step owes 10 x 0.1.
    EXPECT_LT(remainder, 1.0f);
    module = RateModule(10.0f);
    remainder = 0.0f;
    EXPECT_EQ(1u, module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 1.0f, 1.1f, 0.1f,
                                              5.0f).total);
}

TEST(EmissionModuleCounting, AnInfiniteRateOverAStillEmitterOwesNothingAndCarriesNothing)
{
    EmissionModule module = RateModule(std::numeric_limits<float>::infinity());
    module.m_Type = 1;
    XorShiftRandom generator(1);
    float spacing = 0.0f;
    float remainder = 0.0f;
    EXPECT_EQ(0u, module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f,
                                              5.0f).total);
    EXPECT_EQ(0.0f, remainder);
}

TEST(EmissionModuleCounting, EveryCountDrawsOnceForTheRateAndBurstsWithEqualCountsDrawNothing)
{
    EmissionModule module = RateModule(0.0f);
    AddBurst(module, 0.0f, 30, 30);
    XorShiftRandom generator(99);
    const XorShiftRandom expected = AfterRateDraw(generator);
    float spacing = 0.0f;
    float remainder = 0.0f;
    const EmissionCounts counts =
        module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 0.0f, 0.1f, 0.1f, 5.0f);
    EXPECT_EQ(30u, counts.total);
    EXPECT_EQ(0u, counts.rateCount);
    EXPECT_TRUE(SameState(expected, generator));
}

TEST(EmissionModuleCounting, UnequalBurstCountsStayBelowTheLargerBound)
{
    EmissionModule module = RateModule(0.0f);
    AddBurst(module, 0.0f, 10, 20);
    AddBurst(module, 1.0f, 20, 10);
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        XorShiftRandom generator(seed);
        XorShiftRandom copy = generator;
        const uint32_t rising = 10 + copy.Next() % 10;
        const uint32_t falling = 20 - copy.Next() % 10;
        ASSERT_EQ(rising + falling, module.CountBursts(generator, 0.0f, 2.0f)) << seed;
        EXPECT_TRUE(SameState(copy, generator));
    }
}

TEST(EmissionModuleCounting, BurstWindowsIncludeTheirStartAndWrapPastTheDuration)
{
    struct Case
    {
        const char* name;
        float burstTime;
        float from;
        float to;
        uint32_t total;
    };
    const std::vector<Case> cases = {
        {"at time 0 in the first step", 0.0f, 0.0f, 0.1f, 30},
        {"at time 0 in a wrapped step", 0.0f, 4.95f, 0.05f, 30},
        {"at the step's end", 0.1f, 0.0f, 0.1f, 0},
        {"at the step's start", 0.1f, 0.1f, 0.2f, 30},
        {"at the duration in a plain step", 5.0f, 4.9f, 5.0f, 0},
        {"at the duration in a wrapped step", 5.0f, 4.9f, 0.1f, 30},
        {"outside the step", 2.0f, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmissionModule module = RateModule(0.0f);
        AddBurst(module, c.burstTime, 30, 30);
        XorShiftRandom generator(5);
        float spacing = 0.0f;
        float remainder = 0.0f;
        EXPECT_EQ(c.total,
                  module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), c.from, c.to, 0.1f,
                                              5.0f)
                      .total);
    }
}

TEST(EmissionModuleCounting, AWrappedStepCountsTheNewLoopsBurstsFirst)
{
    EmissionModule module = RateModule(0.0f);
    AddBurst(module, 4.95f, 100, 200);
    AddBurst(module, 0.05f, 10, 20);
    XorShiftRandom generator(3);
    XorShiftRandom copy = AfterRateDraw(generator);
    const uint32_t newLoop = 10 + copy.Next() % 10;
    const uint32_t oldLoop = 100 + copy.Next() % 100;
    float spacing = 0.0f;
    float remainder = 0.0f;
    EXPECT_EQ(newLoop + oldLoop,
              module.CountParticlesToEmit(spacing, remainder, generator, Vector3f(0, 0, 0), 4.9f, 0.1f, 0.2f, 5.0f)
                  .total);
}

TEST(EmissionModuleCounting, RateOverDistanceFollowsTheEmitterAndFiresNoBursts)
{
    EmissionModule module = RateModule(10.0f, 1);
    AddBurst(module, 0.0f, 30, 30);
    AddBurst(module, 0.05f, 10, 20);
    struct Case
    {
        const char* name;
        Vector3f velocity;
        uint32_t total;
    };
    // |(1, 2, 2)| = 3 units per second, 0.1 s at 10 per unit.
    const std::vector<Case> cases = {{"motionless", Vector3f(0, 0, 0), 0}, {"moving", Vector3f(1, 2, 2), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XorShiftRandom generator(11);
        const XorShiftRandom expected = AfterRateDraw(generator);
        float spacing = 0.0f;
        float remainder = 0.0f;
        const EmissionCounts counts =
            module.CountParticlesToEmit(spacing, remainder, generator, c.velocity, 0.0f, 0.1f, 0.1f, 5.0f);
        EXPECT_EQ(c.total, counts.total);
        EXPECT_EQ(c.total, counts.rateCount);
        EXPECT_TRUE(SameState(expected, generator));
    }
}

TEST(EmissionModuleCounting, ReseedingTakesTheSystemSeedOrTheNextAutomaticOne)
{
    EmissionModule module;
    ParticleSystemSettings settings;
    settings.randomSeed = 1234;
    module.ReseedRandom(settings);
    EXPECT_TRUE(SameState(XorShiftRandom(1234), module.random));

    settings.randomSeed = 0;
    module.ReseedRandom(settings);
    const uint32_t next = NextAutomaticRandomSeed();
    EXPECT_TRUE(SameState(XorShiftRandom(next - 1), module.random));
}
