// A mixer adds the samples of plain clip nodes straight into its weighted sum; the result must be the one of
// evaluating each node into an output of its own and blending that, bit for bit.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Tests/Playables/DenseClipFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace animation;

namespace mixer_accumulation_tests {
using clipsetfixtures::FloatCurve;
using clipsetfixtures::ObjectCurve;
using clipsetfixtures::TransformCurve;

constexpr uint32_t kRoot = 1, kArm = 2, kHand = 3;
constexpr uint32_t kPath = 11;

using denseclipfixture::BoundCurves;
using MixClip = denseclipfixture::DenseClip;

// Clip A: a root position, a root rotation, an arm rotation from Euler curves, a float and an object reference.
std::vector<BoundCurves> ClipACurves()
{
    return {{TransformCurve(kRoot, kPositionChannel), {{1.0f, 3.0f}, {2.0f, 2.0f}, {0.0f, -4.0f}}},
            {TransformCurve(kRoot, kQuaternionChannel),
             {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.3826834f, 0.7071068f}, {0.9238795f, 0.7071068f}}},
            {TransformCurve(kArm, kEulerChannel), {{10.0f, 90.0f}, {0.0f, 0.0f}, {-30.0f, 30.0f}}},
            {FloatCurve(kPath, 7), {{2.0f, 6.0f}}},
            {ObjectCurve(kPath, 9), {{0.0f, 1.0f}}}};
}

// Clip B: the root rotation on the far side of clip A's (a nearby rotation with the signs flipped), a hand
// position and scale clip A lacks, its own float and the object reference.
std::vector<BoundCurves> ClipBCurves()
{
    return {{TransformCurve(kRoot, kQuaternionChannel),
             {{0.0f, -0.1f}, {0.0f, 0.0f}, {-0.5f, -0.2f}, {-0.8660254f, -0.9746794f}}},
            {TransformCurve(kHand, kPositionChannel), {{5.0f, 5.0f}, {-1.0f, 1.0f}, {0.5f, 0.25f}}},
            {TransformCurve(kHand, kScaleChannel), {{2.0f, 1.0f}, {2.0f, 1.0f}, {2.0f, 1.0f}}},
            {FloatCurve(kPath, 8), {{-1.0f, 1.0f}}},
            {ObjectCurve(kPath, 9), {{2.0f, 2.0f}}}};
}

// Two clip ports; the ones marked plain answer for their clip node, so that the mixer may take their samples
// directly. Counts the ports it had to evaluate into an output.
class ClipInputs : public AnimationEvaluationInputs
{
public:
    struct Port
    {
        ClipNodeEvaluationState clip;
        float weight;
        bool plain;
    };
    std::vector<Port> ports;
    mutable int evaluated = 0;

    int32_t Count() const override { return int32_t(ports.size()); }
    float Weight(int32_t port) const override { return ports[size_t(port)].weight; }
    bool IsEmpty(int32_t) const override { return false; }
    void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                  EvaluationOutput& output) const override
    {
        ++evaluated;
        EvaluateClipNode(ports[size_t(port)].clip, context, input, output);
    }
    bool ClipState(int32_t port, ClipNodeEvaluationState& state) const override
    {
        state = ports[size_t(port)].clip;
        return ports[size_t(port)].plain;
    }
};

class MixerClipAccumulationTest : public ::testing::Test
{
protected:
    BlobRegionAllocator allocator;
    MixClip clipA{allocator, ClipACurves(), {501, 502}};
    MixClip clipB{allocator, ClipBCurves(), {601, 602, 603}};
    AnimationSetBindings* bindings = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* overrideDefaults = nullptr;
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
    std::vector<ClipMemory*> memories;

    void SetUp() override
    {
        const AnimationClipView views[] = {clipA.View(), clipB.View()};
        bindings = CreateAnimationSetBindingsForClips(views, 2, allocator);
        ASSERT_NE(bindings, nullptr);
        const AnimationClipSet& set = *bindings->m_AnimationSet;
        defaults = CreateValueArray(*set.m_ValueConstant, allocator);
        overrideDefaults = CreateValueArray(*set.m_ValueConstant, allocator);
        ASSERT_TRUE(defaults && overrideDefaults);
        // Every kind has slots one of the clips leaves unanimated.
        ASSERT_EQ(defaults->m_PositionCount, 2u);
        ASSERT_EQ(defaults->m_QuaternionCount, 2u);
        ASSERT_EQ(defaults->m_ScaleCount, 1u);
        ASSERT_EQ(defaults->m_FloatCount, 2u);
        ASSERT_EQ(defaults->m_IntCount, 1u);
        FillDefaults(*defaults, 1.0f);
        FillDefaults(*overrideDefaults, -3.0f);
        context.valueConstant = set.m_ValueConstant;
        context.defaultValues = defaults;
        context.clipEntries = set.m_Entries;
        context.clipCount = set.m_ClipCount;
    }

    void TearDown() override
    {
        for (ClipMemory* memory : memories)
            DestroyClipMemory(memory, allocator);
        DestroyValueArray(overrideDefaults, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(bindings, allocator);
        clipA.Release(allocator);
        clipB.Release(allocator);
    }

    static void FillDefaults(ValueArray& values, float base)
    {
        for (uint32_t slot = 0; slot < values.m_PositionCount; ++slot)
            values.m_PositionValues[slot] = math::float4(base, 2.0f * base, slot, 0.0f);
        for (uint32_t slot = 0; slot < values.m_QuaternionCount; ++slot)
            values.m_QuaternionValues[slot] = math::float4(0.0f, 0.6f, 0.0f, base > 0.0f ? 0.8f : -0.8f);
        for (uint32_t slot = 0; slot < values.m_ScaleCount; ++slot)
            values.m_ScaleValues[slot] = math::float4(base, base, base, 1.0f);
        for (uint32_t slot = 0; slot < values.m_FloatCount; ++slot)
            values.m_FloatValues[slot] = 10.0f * base + float(slot);
        for (uint32_t slot = 0; slot < values.m_IntCount; ++slot)
            values.m_IntValues[slot] = int32_t(base * 100.0f);
    }

    ClipNodeEvaluationState ClipNode(int entry, float time, bool keepUnanimated)
    {
        const AnimationClipSetEntry& setEntry = bindings->m_AnimationSet->m_Entries[entry];
        const ClipMuscleConstant& muscle = *setEntry.m_Clip.muscleClip;
        ClipNodeEvaluationState state;
        state.m_MuscleClip = &muscle;
        state.m_BindingEntry = &setEntry;
        state.m_ClipMemory = CreateClipMemory(*muscle.m_Clip, ClipCurveCount(muscle), allocator);
        memories.push_back(state.m_ClipMemory);
        state.m_ClipLength = 1.0f;
        state.m_Time = time;
        state.m_KeepUnanimatedValues = keepUnanimated;
        return state;
    }

    // Element by element, bits compared: the mask, and the values the mask flags.
    static void ExpectSameOutput(const EvaluationOutput& expected, const EvaluationOutput& actual)
    {
        const ValueArrayMask& expectedMask = *expected.m_ValuesMask;
        const ValueArrayMask& actualMask = *actual.m_ValuesMask;
        const ValueArray& expectedValues = *expected.m_Values;
        const ValueArray& actualValues = *actual.m_Values;
        const auto same = [](const char* part, uint32_t count, const bool* expectedFlags, const bool* actualFlags,
                             const auto* expectedElements, const auto* actualElements) {
            for (uint32_t slot = 0; slot < count; ++slot) {
                EXPECT_EQ(expectedFlags[slot], actualFlags[slot]) << part << " " << slot;
                if (expectedFlags[slot] && actualFlags[slot]) {
                    EXPECT_EQ(std::memcmp(&expectedElements[slot], &actualElements[slot], sizeof(expectedElements[0])),
                              0)
                        << part << " " << slot;
                }
            }
        };
        same("position", expectedMask.m_PositionCount, expectedMask.m_PositionValues.Get(),
             actualMask.m_PositionValues.Get(), expectedValues.m_PositionValues.Get(),
             actualValues.m_PositionValues.Get());
        same("rotation", expectedMask.m_QuaternionCount, expectedMask.m_QuaternionValues.Get(),
             actualMask.m_QuaternionValues.Get(), expectedValues.m_QuaternionValues.Get(),
             actualValues.m_QuaternionValues.Get());
        same("scale", expectedMask.m_ScaleCount, expectedMask.m_ScaleValues.Get(), actualMask.m_ScaleValues.Get(),
             expectedValues.m_ScaleValues.Get(), actualValues.m_ScaleValues.Get());
        same("float", expectedMask.m_FloatCount, expectedMask.m_FloatValues.Get(), actualMask.m_FloatValues.Get(),
             expectedValues.m_FloatValues.Get(), actualValues.m_FloatValues.Get());
        same("integer", expectedMask.m_IntCount, expectedMask.m_IntValues.Get(), actualMask.m_IntValues.Get(),
             expectedValues.m_IntValues.Get(), actualValues.m_IntValues.Get());
    }
};

TEST_F(MixerClipAccumulationTest, SamplesAddedStraightIntoTheBlendMatchTheBlendOfOutputs)
{
    struct Case
    {
        const char* name;
        float weightA, weightB;
        float timeA, timeB;
        bool keepUnanimated;
        bool overrideDefaults;
        bool plainA, plainB; // the port answers for its clip node
    } cases[] = {
        {"halves", 0.5f, 0.5f, 0.25f, 0.75f, true, false, true, true},
        {"short of one: topped up from defaults", 0.3f, 0.2f, 0.5f, 0.1f, true, false, true, true},
        {"over one", 0.7f, 0.9f, 1.0f, 0.0f, true, false, true, true},
        {"writes defaults where unanimated", 0.4f, 0.6f, 0.6f, 0.3f, false, false, true, true},
        {"override defaults", 0.4f, 0.35f, 0.6f, 0.3f, false, true, true, true},
        {"override ignored when keeping", 0.4f, 0.35f, 0.6f, 0.3f, true, true, true, true},
        {"integer tie keeps the first", 0.5f, 0.5f, 0.9f, 0.9f, false, false, true, true},
        {"integer to the heavier", 0.2f, 0.6f, 0.9f, 0.9f, true, false, true, true},
        {"one plain, one evaluated", 0.45f, 0.65f, 0.2f, 0.8f, false, false, false, true},
        {"evaluated, then plain", 0.45f, 0.65f, 0.2f, 0.8f, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.defaultValuesOverride = c.overrideDefaults ? overrideDefaults : nullptr;
        ClipInputs general, direct;
        general.ports = {{ClipNode(0, c.timeA, c.keepUnanimated), c.weightA, false},
                         {ClipNode(1, c.timeB, c.keepUnanimated), c.weightB, false}};
        direct.ports = {{ClipNode(0, c.timeA, c.keepUnanimated), c.weightA, c.plainA},
                        {ClipNode(1, c.timeB, c.keepUnanimated), c.weightB, c.plainB}};
        EvaluationOutput* expected = CreateContextEvaluationOutput(context, allocator);
        EvaluationOutput* actual = CreateContextEvaluationOutput(context, allocator);
        ASSERT_TRUE(expected && actual);
        EvaluateMixerInputs(general, context, input, *expected);
        EvaluateMixerInputs(direct, context, input, *actual);
        EXPECT_EQ(general.evaluated, 2);
        EXPECT_EQ(direct.evaluated, int(!c.plainA) + int(!c.plainB));
        ExpectSameOutput(*expected, *actual);
        FinishAnimationEvaluation(context, input, *expected);
        FinishAnimationEvaluation(context, input, *actual);
        ExpectSameOutput(*expected, *actual);
        DestroyEvaluationOutput(actual, allocator);
        DestroyEvaluationOutput(expected, allocator);
    }
}

// Opposite sides: the blend turns B's rotation to A's side before adding, so halves give a rotation between the
// two, not a cancelled one.
TEST_F(MixerClipAccumulationTest, RotationsOnOppositeSidesBlendToTheRotationBetween)
{
    ClipInputs direct;
    direct.ports = {{ClipNode(0, 0.0f, true), 0.5f, true}, {ClipNode(1, 0.0f, true), 0.5f, true}};
    EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
    ASSERT_NE(output, nullptr);
    EvaluateMixerInputs(direct, context, input, *output);
    EXPECT_EQ(direct.evaluated, 0);
    // Root rotations (0, 0, 0.383, 0.924) and -(0, 0, 0.5, 0.866): halves of A and of B turned to A's side give
    // (0, 0, 0.441, 0.895), normalised (0, 0, 0.442, 0.897); without the turn they would nearly cancel.
    bool found = false;
    for (uint32_t slot = 0; slot < output->m_Values->m_QuaternionCount; ++slot) {
        if (!output->m_ValuesMask->m_QuaternionValues[slot])
            continue;
        const math::float4 q = output->m_Values->m_QuaternionValues[slot];
        if (q.z() > 0.4f && q.z() < 0.5f) {
            found = true;
            EXPECT_NEAR(q.w(), 0.8969f, 1e-3f);
        }
    }
    EXPECT_TRUE(found);
    DestroyEvaluationOutput(output, allocator);
}

} // namespace mixer_accumulation_tests
