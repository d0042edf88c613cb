#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Noise.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <set>

namespace {
bool SameState(const XorShiftRandom::State& a, const XorShiftRandom::State& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(XorShiftRandom, SeedingAndSequence)
{
    XorShiftRandom random(0);
    XorShiftRandom::State state = random.GetState();
    EXPECT_EQ(0u, state.x);
    EXPECT_EQ(1u, state.y);
    EXPECT_EQ(1812433254u, state.z);
    EXPECT_EQ(1900727103u, state.w);

    const uint32_t expected[] = {1900725526u, 1900725046u, 559298752u, 107093222u};
    for (uint32_t value : expected)
        EXPECT_EQ(value, random.Next());

    XorShiftRandom a(12345), b(999);
    b.SetSeed(12345);
    EXPECT_EQ(12345u, a.GetSeed());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), b.Next());
    EXPECT_NE(12345u, a.GetSeed());
}

TEST(XorShiftRandom, GlobalInstanceIsSeededFromTheClock)
{
    XorShiftRandom* global = GetGlobalRandom();
    ASSERT_EQ(global, GetGlobalRandom());

    // Nothing has drawn from it yet in this process: its words still follow from the seed.
    XorShiftRandom::State state = global->GetState();
    XorShiftRandom reseeded(state.x);
    EXPECT_TRUE(SameState(reseeded.GetState(), state));
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_LE(state.x, now);
    EXPECT_GE(state.x, now - 24 * 3600);
}

TEST(XorShiftRandom, GetFloatReachesBothEnds)
{
    XorShiftRandom random;
    // With x = 0 the next draw is w ^ (w >> 19): all low 23 bits set here, all clear with w = 0.
    random.SetState({0, 5, 6, 0x7FFFF0});
    EXPECT_EQ(1.0f, random.GetFloat());
    random.SetState({0, 5, 6, 0});
    EXPECT_EQ(0.0f, random.GetFloat());

    random.SetSeed(42);
    for (int i = 0; i < 10000; ++i) {
        float value = random.GetFloat();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(XorShiftRandom, RangeFloatGivesMaxAtZero)
{
    XorShiftRandom random;
    random.SetState({0, 5, 6, 0});
    EXPECT_EQ(7.0f, random.RangeFloat(-3.0f, 7.0f));
    random.SetState({0, 5, 6, 0x7FFFF0});
    EXPECT_EQ(-3.0f, random.RangeFloat(-3.0f, 7.0f));
}

TEST(XorShiftRandom, RangeIntRules)
{
    XorShiftRandom random(77);
    XorShiftRandom::State before = random.GetState();
    EXPECT_EQ(5, random.RangeInt(5, 5));
    EXPECT_TRUE(SameState(before, random.GetState()));

    struct Case
    {
        int min, max;
        std::set<int> values;
    };
    const Case cases[] = {
        {0, 1, {0}},
        {3, -2, {3, 2, 1, 0, -1}},
        {-2, 2, {-2, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 1000; ++i)
            seen.insert(random.RangeInt(c.min, c.max));
        EXPECT_EQ(c.values, seen) << c.min << " " << c.max;
    }

    // The whole int range: the difference does not fit an int.
    for (int i = 0; i < 1000; ++i) {
        int value = random.RangeInt(INT_MIN, INT_MAX);
        ASSERT_LT(value, INT_MAX);
        int reversed = random.RangeInt(INT_MAX, INT_MIN);
        ASSERT_GT(reversed, INT_MIN);
    }
}

TEST(PerlinNoise, ZeroAtIntegerPointsAndMirrored)
{
    for (float x : {0.0f, 1.0f, 17.0f, 255.0f, 256.0f, 1000.0f})
        for (float y : {0.0f, 3.0f, 128.0f})
            EXPECT_EQ(0.0f, PerlinNoise(x, y)) << x << " " << y;

    for (float x : {0.3f, 5.7f, 123.456f})
        for (float y : {0.9f, 42.25f}) {
            float noise = PerlinNoise(x, y);
            EXPECT_EQ(noise, PerlinNoise(-x, y));
            EXPECT_EQ(noise, PerlinNoise(x, -y));
            // The lattice repeats every 256 units.
            EXPECT_EQ(PerlinNoise(0.25f, y), PerlinNoise(256.25f, y));
        }
}

TEST(PerlinNoise, ValuesOfTheImprovedNoise)
{
    struct Case
    {
        float x, y, expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, -0.25f},
        {3.25f, 7.75f, -0.24732112884521484f},
        {100.1f, 0.3f, 0.02165568619966507f},
        {1.3f, 2.9f, -0.028333261609077454f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, PerlinNoise(c.x, c.y), 1e-6f) << c.x << " " << c.y;

    for (int i = 0; i < 400; ++i) {
        float value = PerlinNoise(i * 0.173f, i * 0.311f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(PerlinNoise, BeyondTheIntegerRangeStaysFinite)
{
    for (float x : {3e9f, 1e30f, INFINITY})
        EXPECT_TRUE(std::isfinite(PerlinNoise(x, 0.5f))) << x;
    EXPECT_TRUE(std::isnan(PerlinNoise(NAN, 0.5f)));
}

TEST(SmoothStep, LimitsAndMidpoint)
{
    EXPECT_EQ(5.0f, SmoothStep(0, 10, 0.5f));
    EXPECT_EQ(0.0f, SmoothStep(0, 10, -1));
    EXPECT_EQ(10.0f, SmoothStep(0, 10, 2));
    EXPECT_NEAR(10.0f * 0.104f, SmoothStep(0, 10, 0.2f), 1e-5f);
}
} // namespace
