#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace speedtree_wind_tests {

using Options = SpeedTreeWindParameters;

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* name, float tolerance = 1e-5f)
{
    SCOPED_TRACE(name);
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// Curve c holds c * 100 + k at sample k, so a value names both its curve and where it was sampled.
void FillCurve(WindCurve& curve, int c)
{
    for (int k = 0; k < kWindCurveSamples; ++k)
        curve[k] = static_cast<float>(c * 100 + k);
}

// A wind that reaches strength s at once (zero strength response holds the start, so the strength goes through a
// response of 0.5 s fully elapsed) and points along +z.
SpeedTreeWind SteadyWind(float strength)
{
    SpeedTreeWind wind;
    wind.m_Parameters.m_sParams.m_fStrengthResponse = 0.5f;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector3f(0, 0, 1), strength);
    wind.Advance(true, 10.0);
    return wind;
}

TEST(SpeedTreeWind, FirstAdvanceHasNoTimeStepAndFillsTheTableFromTheDefaults)
{
    SpeedTreeWind wind;
    for (int r = 0; r < kWindOscillations; ++r)
        FillCurve(wind.m_Parameters.m_sParams.m_afOscillations[r], r + 1);
    wind.Advance(true, 42.0);
    EXPECT_EQ(42.0, wind.GetLastTime());
    for (int r = 0; r < kWindOscillations; ++r) {
        EXPECT_EQ(0.0f, wind.GetOscillationClocks()[r]);
        EXPECT_EQ(0.0f, wind.GetOscillationDeltas()[r]);
    }
    const SpeedTreeWindTable& table = wind.ShaderTable();
    ExpectVector(Vector4f(1, 0, 0, 0), table[kST_WindVector], "_ST_WindVector");
    ExpectVector(Vector4f(0, 0, 1.0f / 50.0f, 2.0f), table[kST_WindGlobal], "_ST_WindGlobal");
    ExpectVector(Vector4f(0.75f, 0.3f, 0.75f, 0.3f), table[kST_WindBranchTwitch], "_ST_WindBranchTwitch");
    ExpectVector(Vector4f(0, 0, 0, 0), table[kST_WindBranchAnchor], "_ST_WindBranchAnchor");
    ExpectVector(Vector4f(0.3f, 0.3f, 0, 0), table[kST_WindTurbulences], "_ST_WindTurbulences");
    ExpectVector(Vector4f(0, 0, 1, 0), table[kST_WindLeaf1Ripple], "_ST_WindLeaf1Ripple");
    // Oscillation curve 5 at strength 0 is its first sample, 600.
    ExpectVector(Vector4f(0, 20.0f * 10.0f / 600.0f, 0, 0), table[kST_WindLeaf1Twitch], "_ST_WindLeaf1Twitch");
    ExpectVector(Vector4f(0, 0, 10, 1), table[kST_WindFrondRipple], "_ST_WindFrondRipple");
}

// Every curve lands in its own slot: at strength 0.5 each reads half-way between its samples 4 and 5.
TEST(SpeedTreeWind, TableSamplesEveryCurveAtTheStrength)
{
    SpeedTreeWind wind = SteadyWind(0.5f);
    SParams& p = wind.m_Parameters.m_sParams;
    FillCurve(p.m_afGlobalDistance, 1);
    FillCurve(p.m_afGlobalDirectionAdherence, 2);
    FillCurve(p.BranchLevel1.m_afDistance, 3);
    FillCurve(p.BranchLevel1.m_afDirectionAdherence, 4);
    FillCurve(p.BranchLevel1.m_afWhip, 5);
    FillCurve(p.BranchLevel2.m_afDistance, 6);
    FillCurve(p.BranchLevel2.m_afDirectionAdherence, 7);
    FillCurve(p.BranchLevel2.m_afWhip, 8);
    FillCurve(p.LeafGroup1.m_afRippleDistance, 9);
    FillCurve(p.LeafGroup1.m_afTumbleFlip, 10);
    FillCurve(p.LeafGroup1.m_afTumbleTwist, 11);
    FillCurve(p.LeafGroup1.m_afTumbleDirectionAdherence, 12);
    FillCurve(p.LeafGroup1.m_afTwitchThrow, 13);
    FillCurve(p.LeafGroup2.m_afRippleDistance, 14);
    FillCurve(p.LeafGroup2.m_afTumbleFlip, 15);
    FillCurve(p.LeafGroup2.m_afTumbleTwist, 16);
    FillCurve(p.LeafGroup2.m_afTumbleDirectionAdherence, 17);
    FillCurve(p.LeafGroup2.m_afTwitchThrow, 18);
    FillCurve(p.m_afFrondRippleDistance, 19);
    for (int r = 0; r < kWindOscillations; ++r)
        FillCurve(p.m_afOscillations[r], 20 + r);
    p.m_fGlobalHeight = 0.0f;
    p.LeafGroup2.m_fTwitchSharpness = 7.0f;
    p.LeafGroup1.m_fLeewardScalar = 3.0f;
    p.BranchLevel2.m_fTurbulence = 0.9f;
    wind.m_Parameters.m_fMaxBranchLevel1Length = 2.0f;
    wind.m_Parameters.m_abOptions[Options::BRANCH_DIRECTIONAL_2] = true;
    wind.Advance(true, 10.5);

    // Clock r moved by oscillation curve r at 0.5 over half a second.
    const auto clock = [](int r) { return (2000.0f + 100.0f * r + 4.5f) * 0.5f; };
    const auto at = [](int c) { return c * 100.0f + 4.5f; };
    const SpeedTreeWindTable& t = wind.ShaderTable();
    ExpectVector(Vector4f(0, 0, 1, 0.5f), t[kST_WindVector], "_ST_WindVector");
    ExpectVector(Vector4f(clock(0), at(1), 1.0f, 2.0f), t[kST_WindGlobal], "_ST_WindGlobal (height 0 gives 1)");
    ExpectVector(Vector4f(clock(1), at(3), clock(2), at(6)), t[kST_WindBranch], "_ST_WindBranch");
    ExpectVector(Vector4f(at(5), at(8), 0, 0), t[kST_WindBranchWhip], "_ST_WindBranchWhip");
    // Directional 1 is off: its adherence is the bare curve; directional 2 scales by the longest branch.
    ExpectVector(Vector4f(at(2), at(4), at(7) * 2.0f, 0), t[kST_WindBranchAdherences], "_ST_WindBranchAdherences");
    ExpectVector(Vector4f(0, 0, 1, 2.0f), t[kST_WindBranchAnchor], "_ST_WindBranchAnchor");
    ExpectVector(Vector4f(0.3f, 0.9f, 0, 0), t[kST_WindTurbulences], "_ST_WindTurbulences");
    ExpectVector(Vector4f(clock(3), at(9), 3.0f, 0), t[kST_WindLeaf1Ripple], "_ST_WindLeaf1Ripple");
    ExpectVector(Vector4f(clock(4), at(10), at(11), at(12)), t[kST_WindLeaf1Tumble], "_ST_WindLeaf1Tumble");
    ExpectVector(Vector4f(at(13), 200.0f / at(25), clock(5), 0), t[kST_WindLeaf1Twitch], "_ST_WindLeaf1Twitch");
    ExpectVector(Vector4f(clock(6), at(14), 1.0f, 0), t[kST_WindLeaf2Ripple], "_ST_WindLeaf2Ripple");
    ExpectVector(Vector4f(clock(7), at(15), at(16), at(17)), t[kST_WindLeaf2Tumble], "_ST_WindLeaf2Tumble");
    ExpectVector(Vector4f(at(18), 70.0f / at(28), clock(8), 0), t[kST_WindLeaf2Twitch], "_ST_WindLeaf2Twitch");
    ExpectVector(Vector4f(clock(9), at(19), 10.0f, 1.0f), t[kST_WindFrondRipple], "_ST_WindFrondRipple");
}

// The curve index at the ends of the strength range and past them, and the sharpness cut below 2^-23.
TEST(SpeedTreeWind, CurveSamplingClampsTheStrength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float strength;
        float expected; // the global distance curve (sample k = 100 + k)
        float vectorW;
    } cases[] = {
        {"S = 0: first sample", 0.0f, 100.0f, 0.0f},           {"S = 1: last sample", 1.0f, 109.0f, 1.0f},
        {"past 1 clamps to the last", 3.0f, 109.0f, 1.0f},     {"below 0 clamps to the first", -2.0f, 100.0f, 0.0f},
        {"between samples", 1.0f / 3.0f, 103.0f, 1.0f / 3.0f}, {"NaN counts as 0", nan, 100.0f, 0.0f},
        {"infinity counts as 0", infinity, 100.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedTreeWind wind = SteadyWind(c.strength);
        FillCurve(wind.m_Parameters.m_sParams.m_afGlobalDistance, 1);
        wind.m_Parameters.m_sParams.m_afOscillations[5][0] = 1e-7f;
        wind.m_Parameters.m_sParams.m_afOscillations[5][9] = 1e-7f;
        wind.m_Parameters.m_sParams.m_afOscillations[8][0] = 1.1920929e-07f;
        wind.m_Parameters.m_sParams.m_afOscillations[8][9] = 1.1920929e-07f;
        wind.Advance(true, 11.0);
        EXPECT_NEAR(c.expected, wind.ShaderTable()[kST_WindGlobal].y, 1e-4f);
        EXPECT_NEAR(c.vectorW, wind.ShaderTable()[kST_WindVector].w, 1e-6f);
        if (c.strength == 0.0f || c.strength == 1.0f) {
            EXPECT_EQ(0.0f, wind.ShaderTable()[kST_WindLeaf1Twitch].y) << "curve 5 below 2^-23";
            EXPECT_NEAR(20.0f * 10.0f / 1.1920929e-07f, wind.ShaderTable()[kST_WindLeaf2Twitch].y, 1e3f)
                << "curve 8 at 2^-23";
        }
    }
}

// Disabled advances write the resting table, leave clocks and transitions, and still consume the time.
TEST(SpeedTreeWind, DisabledAdvanceRestsButConsumesTheTime)
{
    SpeedTreeWind wind = SteadyWind(1.0f);
    wind.m_Parameters.m_sParams.m_afOscillations[0][9] = 2.0f;
    wind.Advance(true, 11.0);
    ASSERT_EQ(2.0f, wind.GetOscillationClocks()[0]);
    wind.SetDirectionAndStrength(Vector3f(1, 0, 0), 0.0f);
    wind.Advance(false, 20.0);
    const SpeedTreeWindTable& t = wind.ShaderTable();
    const Vector4f resting[kSpeedTreeWindVectorCount] = {
        {1, 0, 0, 0}, {0, 0, 1, 1}, {}, {}, {}, {}, {}, {}, {0, 0, 1, 0}, {}, {}, {0, 0, 1, 0}, {}, {}, {0, 0, 0, 1},
    };
    for (int v = 0; v < kSpeedTreeWindVectorCount; ++v)
        ExpectVector(resting[v], t[v], "resting", 0.0f);
    EXPECT_EQ(2.0f, wind.GetOscillationClocks()[0]);
    EXPECT_EQ(1.0f, wind.GetCurrentStrength());
    EXPECT_TRUE(wind.IsTransitioning());
    // The next enabled advance sees half a second, not nine and a half; the transitions moved on meanwhile.
    wind.m_Parameters.m_sParams.m_afOscillations[0][0] = 4.0f;
    wind.Advance(true, 20.5);
    EXPECT_EQ(0.0f, wind.GetCurrentStrength());
    EXPECT_EQ(4.0f, wind.GetOscillationClocks()[0]);
    EXPECT_EQ(2.0f, wind.GetOscillationDeltas()[0]);
    EXPECT_FALSE(wind.IsTransitioning());
}

// The opposite direction takes the full direction response through the normalised half-way direction; the same
// target again restarts nothing; the strength follows a smoothstep over its response, longer for a change past 1.
TEST(SpeedTreeWind, TransitionsTakeTheirResponseTimes)
{
    SpeedTreeWind wind;
    wind.m_Parameters.m_sParams.m_fDirectionResponse = 2.0f;
    wind.m_Parameters.m_sParams.m_fStrengthResponse = 4.0f;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector3f(-1, 0, 0), 2.0f);
    // Half-way to the opposite: the middle is the zero vector, so the current direction is zero there.
    wind.Advance(true, 1.0);
    EXPECT_EQ(Vector3f(0, 0, 0), wind.GetCurrentDirection());
    // A strength change of 2 is not clamped: it lasts 0.5 * 4 * (1 - 2) + 4 * 2 = 6 s; a sixth of it has passed.
    const float p = 1.0f / 6.0f;
    EXPECT_NEAR(2.0f * (3.0f - 2.0f * p) * p * p, wind.GetCurrentStrength(), 1e-5f);
    wind.SetDirectionAndStrength(Vector3f(-1, 0, 0), 2.0f);
    wind.Advance(true, 2.0);
    EXPECT_EQ(Vector3f(-1, 0, 0), wind.GetCurrentDirection()) << "same target did not restart";
    EXPECT_TRUE(wind.IsTransitioning());
    wind.Advance(true, 6.0);
    EXPECT_EQ(2.0f, wind.GetCurrentStrength());
    EXPECT_FALSE(wind.IsTransitioning());
    EXPECT_EQ(1.0f, wind.ShaderTable()[kST_WindVector].w) << "the table clamps what the state keeps";

    // A quarter turn takes 0.75 of the response and passes the normalised middle half-way.
    wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 2.0f);
    const double start = wind.GetLastTime();
    // u = 0.5 at t = 0.5 for the mean of smoothstep and linear.
    wind.Advance(true, start + 0.5 * 1.5);
    EXPECT_NEAR(-std::sqrt(0.5f), wind.GetCurrentDirection().x, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), wind.GetCurrentDirection().z, 1e-6f);
    wind.Advance(true, start + 1.5);
    EXPECT_EQ(Vector3f(0, 0, 1), wind.GetCurrentDirection());
}

// With no strength response the transition has no length and holds its start strength, while the direction
// completes at once.
TEST(SpeedTreeWind, ZeroLengthTransitionsHoldStrengthAndCompleteDirection)
{
    SpeedTreeWind wind;
    wind.m_Parameters.m_sParams.m_fStrengthResponse = 0.0f;
    wind.m_Parameters.m_sParams.m_fDirectionResponse = 0.0f;
    wind.Advance(true, 1.0);
    wind.SetDirectionAndStrength(Vector3f(0, 1, 0), 0.8f);
    wind.Advance(true, 50.0);
    EXPECT_EQ(Vector3f(0, 1, 0), wind.GetCurrentDirection());
    EXPECT_EQ(0.0f, wind.GetCurrentStrength());
    EXPECT_TRUE(wind.IsTransitioning());
}

TEST(SpeedTreeWind, InstanceTimersAddTheDeltasAndCopyingKeepsTheState)
{
    SpeedTreeWind wind = SteadyWind(1.0f);
    for (int r = 0; r < kWindOscillations; ++r)
        wind.m_Parameters.m_sParams.m_afOscillations[r][9] = static_cast<float>(r + 1);
    SpeedTreeWindInstanceTimers timers;
    timers.m_Clocks[3] = 0.5f;
    wind.Advance(true, 10.25);
    timers.Advance(wind);
    wind.Advance(true, 10.75);
    timers.Advance(wind);
    for (int r = 0; r < kWindOscillations; ++r)
        EXPECT_EQ((r + 1) * 0.75f + (r == 3 ? 0.5f : 0.0f), timers.m_Clocks[r]) << r;
    timers.Reset();
    EXPECT_EQ(0.0f, timers.m_Clocks[3]);

    SpeedTreeWind copy;
    copy.CopyStoredParameters(wind);
    EXPECT_EQ(4.0f, copy.m_Parameters.m_sParams.m_afOscillations[3][9]);
    EXPECT_EQ(-1.0, copy.GetLastTime());
    EXPECT_EQ(0.0f, copy.GetCurrentStrength());
}

} // namespace speedtree_wind_tests
