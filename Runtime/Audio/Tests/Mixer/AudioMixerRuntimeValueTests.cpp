#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The mixer's values over the fixture constant (two snapshots of 12 values; the second gives parameter 0 the
// squared curve and parameter 4 the switch at end): transitions, curves, weights, overrides and changed flags.
namespace {
using mixerfixture::MakeFixtureMixer;

class MixerRuntimeValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = MakeFixtureMixer(m_Allocator);
        m_Runtime = CreateMixerRuntimeValues(*m_Constant, m_Allocator, 0);
        ASSERT_NE(m_Runtime, nullptr);
        AdvanceMixerValues(*m_Runtime, 0.0f);
    }
    void TearDown() override
    {
        DestroyMixerRuntimeValues(m_Runtime, m_Allocator);
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);
    }

    float Value(uint32_t k) const { return m_Runtime->currentValues[k]; }
    float SnapshotValue(uint32_t snapshot, uint32_t k) const { return m_Constant->snapshots[snapshot].values[k]; }

    CountingBlobAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
};

TEST(MixerTransitionCurves, FollowTheirFormulas)
{
    struct Case
    {
        uint32_t type;
        float t;
        float expected; // from 2 to 6
    };
    const Case cases[] = {
        {0, 0.25f, 3.0f},  {1, 0.5f, 4.0f},   {1, 2.0f, 6.0f}, {1, 0.25f, 2.0f + 4.0f * 0.15625f},
        {2, 0.5f, 3.0f},   {3, 0.25f, 4.0f},  {4, 0.0f, 2.0f}, {4, 2e-9f, 6.0f},
        {4, 1e-10f, 2.0f}, {5, 0.999f, 2.0f}, {5, 1.0f, 6.0f}, {9, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.t);
        EXPECT_FLOAT_EQ(EvaluateTransition(c.type, 2.0f, 6.0f, c.t), c.expected);
    }
    // Equal ends give the target whatever the type.
    EXPECT_EQ(EvaluateTransition(9, 3.0f, 3.0f, 0.5f), 3.0f);
}

TEST(MixerDecibels, SilenceAtMinus80AndTheFastPowerAbove)
{
    EXPECT_EQ(FastDecibelToGain(-80.0f), 0.0f);
    EXPECT_EQ(FastDecibelToGain(-200.0f), 0.0f);
    EXPECT_EQ(FastDecibelToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_GT(FastDecibelToGain(-79.9f), 0.0f);
    EXPECT_NEAR(FastDecibelToGain(0.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(FastDecibelToGain(-20.0f), 0.1f, 1e-3f);
    EXPECT_NEAR(FastDecibelToGain(6.0f), 1.995f, 5e-3f);
}

TEST(MixerStartSnapshot, BelowZeroGivesTheFirstAndPastTheEndTheLast)
{
    EXPECT_EQ(ClampStartSnapshotIndex(-1, 3), 0);
    EXPECT_EQ(ClampStartSnapshotIndex(1, 3), 1);
    EXPECT_EQ(ClampStartSnapshotIndex(7, 3), 2);
    EXPECT_EQ(ClampStartSnapshotIndex(2, 0), 0);
    CountingBlobAllocator allocator;
    AudioMixerConstant* constant = MakeFixtureMixer(allocator);
    AudioMixerRuntime* runtime = CreateMixerRuntimeValues(*constant, allocator, 5);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->snapshotIndex, 1);
    AdvanceMixerValues(*runtime, 0.0f);
    EXPECT_EQ(runtime->currentValues[0], -20.0f);
    DestroyMixerRuntimeValues(runtime, allocator);
    // A constant without snapshots or groups gives no run time.
    AudioMixerConstant* empty = CreateEmptyAudioMixerConstant(allocator);
    EXPECT_EQ(CreateMixerRuntimeValues(*empty, allocator, 0), nullptr);
    DestroyAudioMixerConstant(empty, allocator);
    DestroyAudioMixerConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST_F(MixerRuntimeValues, ASnapshotTransitionFollowsItsCurvesAndDurationZeroCompletesAtOnce)
{
    StartSnapshotTransition(*m_Runtime, 1, 1.0f);
    AdvanceMixerValues(*m_Runtime, 0.5f);
    EXPECT_FLOAT_EQ(Value(0), -20.0f * 0.25f); // squared
    EXPECT_EQ(Value(4), SnapshotValue(0, 4));  // switches at the end
    EXPECT_EQ(Value(1), SnapshotValue(1, 1));  // equal in both
    AdvanceMixerValues(*m_Runtime, 0.75f);
    EXPECT_EQ(m_Runtime->progress, 1.0f);
    EXPECT_EQ(Value(0), -20.0f);
    EXPECT_EQ(Value(4), SnapshotValue(1, 4));

    StartSnapshotTransition(*m_Runtime, 0, 0.0f);
    AdvanceMixerValues(*m_Runtime, 0.0f);
    EXPECT_EQ(m_Runtime->progress, 1.0f);
    EXPECT_EQ(Value(0), 0.0f);
    // An index outside the snapshots changes nothing.
    StartSnapshotTransition(*m_Runtime, 2, 1.0f);
    StartSnapshotTransition(*m_Runtime, -1, 1.0f);
    EXPECT_EQ(m_Runtime->snapshotIndex, 0);
    EXPECT_EQ(m_Runtime->duration, 0.0f);
}

TEST_F(MixerRuntimeValues, RepeatingTheRunningTransitionChangesOnlyItsDuration)
{
    StartSnapshotTransition(*m_Runtime, 1, 1.0f);
    AdvanceMixerValues(*m_Runtime, 0.5f);
    const float start = m_Runtime->startValues[0];
    StartSnapshotTransition(*m_Runtime, 1, 2.0f);
    EXPECT_EQ(m_Runtime->progress, 0.5f);
    EXPECT_EQ(m_Runtime->startValues[0], start);
    EXPECT_EQ(m_Runtime->duration, 2.0f);
    AdvanceMixerValues(*m_Runtime, 0.5f);
    EXPECT_FLOAT_EQ(m_Runtime->progress, 0.75f);
}

TEST_F(MixerRuntimeValues, WeightedTransitionsBlendLinearlyAndWeightsOfZeroGiveZero)
{
    const int32_t indices[] = {0, 1};
    const float weights[] = {1.0f, 3.0f};
    StartWeightedTransition(*m_Runtime, indices, weights, 2, 0.0f);
    AdvanceMixerValues(*m_Runtime, 0.0f);
    for (uint32_t k : {0u, 2u, 4u})
        EXPECT_FLOAT_EQ(Value(k), 0.25f * SnapshotValue(0, k) + 0.75f * SnapshotValue(1, k)) << k;
    // A running weighted transition is left for a single snapshot even when its index is the current one.
    StartSnapshotTransition(*m_Runtime, m_Runtime->snapshotIndex, 0.0f);
    EXPECT_FALSE(m_Runtime->weighted);

    const float none[] = {0.0f, -2.0f};
    StartWeightedTransition(*m_Runtime, indices, none, 2, 1.0f);
    AdvanceMixerValues(*m_Runtime, 0.5f);
    EXPECT_FLOAT_EQ(Value(2), SnapshotValue(0, 2) * 0.5f);
    AdvanceMixerValues(*m_Runtime, 0.5f);
    for (uint32_t k = 0; k < m_Runtime->parameterCount; ++k)
        EXPECT_EQ(Value(k), 0.0f) << k;
}

TEST_F(MixerRuntimeValues, OverridesReplaceTheirParameterAndChangedFlagsFollowThePushes)
{
    // Before the first push every value counts as changed; after it, an update without change marks none.
    for (uint32_t k = 0; k < m_Runtime->parameterCount; ++k)
        EXPECT_EQ(m_Runtime->changed[k], 1) << k;
    MarkMixerValuesApplied(*m_Runtime);
    AdvanceMixerValues(*m_Runtime, 0.016f);
    for (uint32_t k = 0; k < m_Runtime->parameterCount; ++k)
        EXPECT_EQ(m_Runtime->changed[k], 0) << k;

    // Exposed 0 is parameter 2 (-3.5 dB in both snapshots).
    SetExposedValue(*m_Runtime, 0, -12.0f);
    AdvanceMixerValues(*m_Runtime, 0.016f);
    EXPECT_EQ(Value(2), -12.0f);
    EXPECT_EQ(GetExposedValue(*m_Runtime, 0), -12.0f);
    EXPECT_EQ(m_Runtime->changed[2], 1);
    EXPECT_EQ(m_Runtime->changed[3], 0);
    ClearExposedValue(*m_Runtime, 0);
    EXPECT_EQ(GetExposedValue(*m_Runtime, 0), -12.0f); // the current value until the next update
    AdvanceMixerValues(*m_Runtime, 0.016f);
    EXPECT_EQ(GetExposedValue(*m_Runtime, 0), -3.5f);
    SetExposedValue(*m_Runtime, 1, 4.0f);
    ClearAllExposedValues(*m_Runtime);
    AdvanceMixerValues(*m_Runtime, 0.016f);
    EXPECT_EQ(GetExposedValue(*m_Runtime, 1), SnapshotValue(0, 5));
    // An index outside the table reads as unset and sets nothing.
    SetExposedValue(*m_Runtime, 2, 1.0f);
    EXPECT_EQ(GetExposedValue(*m_Runtime, 2), -std::numeric_limits<float>::infinity());
}
} // namespace
