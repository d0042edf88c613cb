// Evaluation of clip nodes, mixers and layer mixers into an evaluation output, over clips of dense float curves
// bound through a real clip set.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipSetFixtures.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Playables/AnimationPoseCapturePlayable.h"
#include "Runtime/Animation/Tests/Playables/DenseClipFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace animation;

namespace {
constexpr uint32_t kPath = 11;
constexpr uint32_t kSharedAttribute = 7; // both clips animate it
constexpr uint32_t kOnlyBAttribute = 8;  // only clip B does

// Dense float curves keyed at 0 s and 1 s, one per attribute of kPath.
struct DenseClip : denseclipfixture::DenseClip
{
    DenseClip(BlobAllocator& allocator, const std::vector<std::pair<float, float>>& curves,
              const std::vector<uint32_t>& attributes)
        : denseclipfixture::DenseClip(allocator, FloatCurves(curves, attributes))
    {
    }

    static std::vector<denseclipfixture::BoundCurves> FloatCurves(const std::vector<std::pair<float, float>>& curves,
                                                                 const std::vector<uint32_t>& attributes)
    {
        std::vector<denseclipfixture::BoundCurves> bound;
        for (size_t index = 0; index < curves.size() && index < attributes.size(); ++index)
            bound.push_back({clipsetfixtures::FloatCurve(kPath, attributes[index]), {curves[index]}});
        return bound;
    }
};

// Ports that call a function each; records where each port was asked to write.
class TestInputs : public AnimationEvaluationInputs
{
public:
    using Evaluator =
        std::function<void(const AnimatorEvaluationContext&, const AnimationEvaluationInput&, EvaluationOutput&)>;
    struct Port
    {
        Evaluator evaluate;
        float weight = 1.0f;
    };
    std::vector<Port> ports;
    mutable std::vector<std::pair<int32_t, EvaluationOutput*>> calls;

    int32_t Count() const override { return int32_t(ports.size()); }
    float Weight(int32_t port) const override { return ports[size_t(port)].weight; }
    bool IsEmpty(int32_t port) const override { return !ports[size_t(port)].evaluate; }
    void Evaluate(int32_t port, const AnimatorEvaluationContext& context, const AnimationEvaluationInput& input,
                  EvaluationOutput& output) const override
    {
        calls.emplace_back(port, &output);
        ports[size_t(port)].evaluate(context, input, output);
    }
};

class PlayableEvaluationTest : public ::testing::Test
{
protected:
    BlobRegionAllocator allocator;
    DenseClip clipA{allocator, {{2.0f, 2.0f}}, {kSharedAttribute}};
    DenseClip clipB{allocator, {{4.0f, 4.0f}, {0.0f, 10.0f}}, {kSharedAttribute, kOnlyBAttribute}};
    AnimationSetBindings* bindings = nullptr;
    ValueArray* defaults = nullptr;
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
    AvatarInput avatarInput;
    EvaluationOutput* output = nullptr;
    std::vector<ClipMemory*> memories;

    void SetUp() override
    {
        const AnimationClipView views[] = {clipA.View(), clipB.View()};
        bindings = CreateAnimationSetBindingsForClips(views, 2, allocator);
        ASSERT_NE(bindings, nullptr);
        const AnimationClipSet& set = *bindings->m_AnimationSet;
        defaults = CreateValueArray(*set.m_ValueConstant, allocator);
        ASSERT_EQ(defaults->m_FloatCount, 2u);
        defaults->m_FloatValues[Slot(kSharedAttribute)] = 100.0f;
        defaults->m_FloatValues[Slot(kOnlyBAttribute)] = 200.0f;
        context.valueConstant = set.m_ValueConstant;
        context.defaultValues = defaults;
        context.clipEntries = set.m_Entries;
        context.clipCount = set.m_ClipCount;
        input.avatarInput = &avatarInput;
        output = MakeOutput();
    }

    void TearDown() override
    {
        for (ClipMemory* memory : memories)
            DestroyClipMemory(memory, allocator);
        DestroyEvaluationOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(bindings, allocator);
        clipA.Release(allocator);
        clipB.Release(allocator);
    }

    EvaluationOutput* MakeOutput() { return CreateContextEvaluationOutput(context, allocator); }

    uint32_t Slot(uint32_t attribute) const
    {
        for (uint32_t slot = 0; slot < bindings->m_FloatBindingCount; ++slot)
            if (bindings->m_FloatBindings[slot].attribute == attribute)
                return slot;
        ADD_FAILURE() << "no slot for attribute " << attribute;
        return 0;
    }

    ClipNodeEvaluationState ClipNode(int entry, float time = 0.0f, float length = 1.0f)
    {
        const AnimationClipSetEntry& setEntry = bindings->m_AnimationSet->m_Entries[entry];
        const ClipMuscleConstant& muscle = *setEntry.m_Clip.muscleClip;
        ClipNodeEvaluationState state;
        state.m_MuscleClip = &muscle;
        state.m_BindingEntry = &setEntry;
        state.m_ClipMemory = CreateClipMemory(*muscle.m_Clip, ClipCurveCount(muscle), allocator);
        memories.push_back(state.m_ClipMemory);
        state.m_ClipLength = length;
        state.m_Time = time;
        return state;
    }

    static TestInputs::Port ClipPort(ClipNodeEvaluationState state, float weight)
    {
        return {[state](const AnimatorEvaluationContext& c, const AnimationEvaluationInput& i, EvaluationOutput& o) {
                    EvaluateClipNode(state, c, i, o);
                },
                weight};
    }

    float Value(uint32_t attribute) const { return output->m_Values->m_FloatValues[Slot(attribute)]; }
    bool Written(uint32_t attribute) const { return output->m_ValuesMask->m_FloatValues[Slot(attribute)]; }
};

TEST_F(PlayableEvaluationTest, ClipNodeOfLengthZeroSamplesAtNormalizedTimeZero)
{
    struct Case
    {
        float length;
        float time;
        float expected; // the B-only curve runs 0 -> 10 over the second
    } cases[] = {{1.0f, 0.5f, 5.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 3.0f, 0.0f}};
    for (const Case& c : cases) {
        EvaluateClipNode(ClipNode(1, c.time, c.length), context, input, *output);
        EXPECT_FLOAT_EQ(Value(kOnlyBAttribute), c.expected) << "length " << c.length << " time " << c.time;
        EXPECT_TRUE(Written(kOnlyBAttribute));
    }
}

TEST_F(PlayableEvaluationTest, ClipNodeWithoutMuscleClipKeepsOrWritesDefaults)
{
    ClipNodeEvaluationState unbound;
    FillValueArrayMask(*output->m_ValuesMask, true);
    EvaluateClipNode(unbound, context, input, *output);
    EXPECT_FALSE(Written(kSharedAttribute));
    EXPECT_FALSE(Written(kOnlyBAttribute));

    unbound.m_KeepUnanimatedValues = false;
    EvaluateClipNode(unbound, context, input, *output);
    EXPECT_TRUE(Written(kSharedAttribute) && Written(kOnlyBAttribute));
    EXPECT_EQ(Value(kSharedAttribute), 100.0f);
    EXPECT_EQ(Value(kOnlyBAttribute), 200.0f);
}

TEST_F(PlayableEvaluationTest, MixerWeights)
{
    struct Case
    {
        float weightA, weightB;
        bool straightIntoOutput; // B evaluated into the caller's output, no temporary
        bool sharedWritten;
        float shared;
    } cases[] = {
        {0.0f, 1.0f, true, true, 4.0f},
        {0.5f, 0.5f, false, true, 3.0f},
        {0.25f, 0.25f, false, true, 51.5f}, // the missing half is topped up from the default
        {0.0f, 0.0f, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        TestInputs inputs;
        inputs.ports = {ClipPort(ClipNode(0), c.weightA), ClipPort(ClipNode(1), c.weightB)};
        FillValueArrayMask(*output->m_ValuesMask, true);
        EvaluateMixerInputs(inputs, context, input, *output);
        SCOPED_TRACE(testing::Message() << "weights " << c.weightA << ", " << c.weightB);
        if (c.straightIntoOutput) {
            ASSERT_EQ(inputs.calls.size(), 1u);
            EXPECT_EQ(inputs.calls[0].first, 1);
            EXPECT_EQ(inputs.calls[0].second, output);
        } else {
            for (const auto& call : inputs.calls)
                EXPECT_NE(call.second, output);
        }
        EXPECT_EQ(Written(kSharedAttribute), c.sharedWritten);
        if (c.sharedWritten) {
            EXPECT_FLOAT_EQ(Value(kSharedAttribute), c.shared);
        }
    }
}

TEST_F(PlayableEvaluationTest, MixerWithoutPositiveWeightLeavesFinishToWriteDefaults)
{
    TestInputs inputs;
    inputs.ports = {ClipPort(ClipNode(0), 0.0f), ClipPort(ClipNode(1), -1.0f)};
    output->m_Values->m_FloatValues[Slot(kSharedAttribute)] = 7.0f;
    EvaluateMixerInputs(inputs, context, input, *output);
    EXPECT_TRUE(inputs.calls.empty());
    EXPECT_FALSE(Written(kSharedAttribute) || Written(kOnlyBAttribute));
    FinishAnimationEvaluation(context, input, *output);
    EXPECT_EQ(Value(kSharedAttribute), 100.0f);
    EXPECT_EQ(Value(kOnlyBAttribute), 200.0f);
}

TEST_F(PlayableEvaluationTest, FinishTurnsBlendedDisplacementsIntoVelocities)
{
    context.hasGenericRootMotion = true;
    EvaluationOutput* motionOutput = MakeOutput();
    ASSERT_NE(motionOutput->m_MotionOutput, nullptr);
    struct Case
    {
        float deltaTime;
        bool linearBlending;
        float expectedX;
    } cases[] = {{0.0f, false, 0.0f}, {0.5f, false, 4.0f}, {0.0f, true, 2.0f}};
    for (const Case& c : cases) {
        MotionOutput& motion = *motionOutput->m_MotionOutput;
        motion.Velocity = math::float4(2.0f, 0.0f, 0.0f, 0.0f);
        motion.AngularVelocity = math::float4(0.0f, 2.0f, 0.0f, 0.0f);
        avatarInput.m_DeltaTime = c.deltaTime;
        avatarInput.m_LinearVelocityBlending = c.linearBlending;
        FinishAnimationEvaluation(context, input, *motionOutput);
        EXPECT_EQ(motion.DeltaTime, c.deltaTime);
        EXPECT_FLOAT_EQ(motion.Velocity.x(), c.expectedX) << "delta " << c.deltaTime;
        EXPECT_FLOAT_EQ(motion.AngularVelocity.y(), c.expectedX) << "delta " << c.deltaTime;
    }
    DestroyEvaluationOutput(motionOutput, allocator);
}

TEST_F(PlayableEvaluationTest, SingleLayerIsEvaluatedAtWeightZero)
{
    TestInputs inputs;
    inputs.ports = {ClipPort(ClipNode(0), 0.0f)};
    AnimationLayerRecord record;
    EvaluateLayerInputs(inputs, &record, 1, nullptr, context, input, *output);
    ASSERT_EQ(inputs.calls.size(), 1u);
    EXPECT_EQ(inputs.calls[0].second, output);
    EXPECT_EQ(Value(kSharedAttribute), 2.0f);
}

TEST_F(PlayableEvaluationTest, OverrideAndAdditiveLayers)
{
    // Clip B as an additive layer: its shared curve (4) relative to its start value (4 at time 0 less the
    // reference) — give it a reference of 1 so the difference is 3.
    clipB.deltas[0].m_Start = 1.0f;
    struct Case
    {
        float weightB;
        bool additive;
        float shared;
    } cases[] = {{0.5f, true, 2.0f + 0.5f * 3.0f}, {1.0f, false, 4.0f}, {0.5f, false, 3.0f}};
    for (const Case& c : cases) {
        TestInputs inputs;
        inputs.ports = {ClipPort(ClipNode(0), 1.0f), ClipPort(ClipNode(1), c.weightB)};
        AnimationLayerRecord records[2];
        records[1].additive = c.additive;
        EvaluateLayerInputs(inputs, records, 2, nullptr, context, input, *output);
        SCOPED_TRACE(testing::Message() << "weight " << c.weightB << (c.additive ? " additive" : " override"));
        EXPECT_FLOAT_EQ(Value(kSharedAttribute), c.shared);
        EXPECT_TRUE(Written(kSharedAttribute));
    }
}

TEST_F(PlayableEvaluationTest, LayerBlendDropsTheHandTheAvatarLacks)
{
    human::Human* humanDescription = NewBlobElements<human::Human>(allocator, 1);
    AvatarConstant* avatar = NewBlobElements<AvatarConstant>(allocator, 1);
    avatar->m_Human.Set(humanDescription);
    context.avatarConstant = avatar;
    context.isHuman = true;
    EvaluationOutput* humanOutput = MakeOutput();
    ASSERT_NE(humanOutput->m_HumanPose, nullptr);

    auto writeHand = [](float value) {
        return TestInputs::Port{
            [value](const AnimatorEvaluationContext&, const AnimationEvaluationInput&, EvaluationOutput& o) {
                ClearValueArrayMask(*o.m_ValuesMask);
                human::HumanPoseInit(*o.m_HumanPose);
                o.m_HumanPose->m_LeftHandPose.m_DoFArray[0] = value;
                o.m_HumanPose->m_DoFArray[0] = value;
            },
            1.0f};
    };
    for (bool hasLeftHand : {false, true}) {
        humanDescription->m_HasLeftHand = hasLeftHand;
        TestInputs inputs;
        inputs.ports = {writeHand(0.0f), writeHand(1.0f)};
        AnimationLayerRecord records[2];
        EvaluateLayerInputs(inputs, records, 2, nullptr, context, input, *humanOutput);
        EXPECT_EQ(humanOutput->m_HumanPose->m_LeftHandPose.m_DoFArray[0], hasLeftHand ? 1.0f : 0.0f);
        EXPECT_EQ(humanOutput->m_HumanPose->m_DoFArray[0], 1.0f) << "body muscles are blended either way";
    }
    DestroyEvaluationOutput(humanOutput, allocator);
    allocator.Deallocate(avatar);
    allocator.Deallocate(humanDescription);
}

// Nodes built from the fixture's allocator, evaluated through the root's EvaluateAnimation. The clip nodes have no
// AnimationClip (so length 0: they sample at time 0) and are bound by hand to the set's entries.
class PlayableTreeEvaluationTest : public PlayableEvaluationTest
{
protected:
    AnimationClipPlayable* BoundClipNode(int entry)
    {
        AnimationClipPlayable* node = NewAnimationPlayable<AnimationClipPlayable>(allocator, nullptr);
        const AnimationClipSetEntry& setEntry = bindings->m_AnimationSet->m_Entries[entry];
        node->m_MuscleClip = setEntry.m_Clip.muscleClip;
        node->m_BindingEntry = &setEntry;
        node->m_ClipMemory =
            CreateClipMemory(*node->m_MuscleClip->m_Clip, ClipCurveCount(*node->m_MuscleClip), node->GetAllocator());
        return node;
    }

    void Connect(AnimationPlayable* child, AnimationPlayable* parent, float weight)
    {
        ASSERT_TRUE(ConnectAnimationPlayables(child, parent, 0, -1));
        SetInputWeight(parent, parent->GetInputCount() - 1, weight);
    }

    // What the Animator does around one evaluation, then the tree goes the way engine-built trees go.
    void EvaluateAndDrop(AnimationPlayable* root, const EvaluationOutput* previous = nullptr)
    {
        SetEvaluationContextOnTree(root, context);
        root->PrepareAnimation(context, previous);
        ClearValueArrayMask(*output->m_ValuesMask);
        root->EvaluateAnimation(context, input, *output);
        FinishAnimationEvaluation(context, input, *output);
        ReleaseResourcesOnTree(root);
        root->DestroyWithAllocator(allocator);
    }
};

TEST_F(PlayableTreeEvaluationTest, MixerOverTwoClipNodes)
{
    struct Case
    {
        float weightA, weightB;
        float shared, onlyB;
    } cases[] = {
        {0.5f, 0.5f, 3.0f, 100.0f}, // B's half of its own curve, the other half from the default
        {0.0f, 1.0f, 4.0f, 0.0f},
        {1.0f, 0.0f, 2.0f, 200.0f}, // B unheard: the finishing step writes the default
    };
    for (const Case& c : cases) {
        AnimationMixerPlayable* root = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
        Connect(BoundClipNode(0), root, c.weightA);
        Connect(BoundClipNode(1), root, c.weightB);
        EvaluateAndDrop(root);
        SCOPED_TRACE(testing::Message() << "weights " << c.weightA << ", " << c.weightB);
        EXPECT_FLOAT_EQ(Value(kSharedAttribute), c.shared);
        EXPECT_FLOAT_EQ(Value(kOnlyBAttribute), c.onlyB);
    }
}

TEST_F(PlayableTreeEvaluationTest, LayerMixerOverClipNodesAndAMixer)
{
    // One layer: evaluated whatever its weight, and kept in the layer's own output.
    AnimationLayerMixerPlayable* single = NewAnimationPlayable<AnimationLayerMixerPlayable>(allocator);
    Connect(BoundClipNode(1), single, 0.0f);
    SetEvaluationContextOnTree(single, context);
    ClearValueArrayMask(*output->m_ValuesMask);
    single->EvaluateAnimation(context, input, *output);
    EXPECT_FLOAT_EQ(Value(kSharedAttribute), 4.0f);
    EXPECT_TRUE(Written(kOnlyBAttribute));
    ASSERT_EQ(single->m_LayerOutputs.size(), 1u);
    EXPECT_FLOAT_EQ(single->m_LayerOutputs[0]->m_Values->m_FloatValues[Slot(kSharedAttribute)], 4.0f);
    ReleaseResourcesOnTree(single);
    single->DestroyWithAllocator(allocator);

    // Clip A as the base layer, a mixer holding clip B over it at half weight, override then additive (B's shared
    // curve is 3 above its reference of 1).
    clipB.deltas[0].m_Start = 1.0f;
    struct Case
    {
        bool additive;
        float shared, onlyB;
    } cases[] = {{false, 3.0f, 100.0f}, {true, 2.0f + 0.5f * 3.0f, 200.0f + 0.5f * 0.0f}};
    for (const Case& c : cases) {
        AnimationLayerMixerPlayable* root = NewAnimationPlayable<AnimationLayerMixerPlayable>(allocator);
        AnimationMixerPlayable* upper = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
        Connect(BoundClipNode(0), root, 1.0f);
        Connect(upper, root, 0.5f);
        Connect(BoundClipNode(1), upper, 1.0f);
        root->GetLayerRecord(1)->additive = c.additive;
        EvaluateAndDrop(root);
        SCOPED_TRACE(c.additive ? "additive" : "override");
        EXPECT_FLOAT_EQ(Value(kSharedAttribute), c.shared);
        EXPECT_FLOAT_EQ(Value(kOnlyBAttribute), c.onlyB);
    }
}

TEST_F(PlayableTreeEvaluationTest, CaptureNodeReplaysThePreviousOutput)
{
    EvaluationOutput* previous = MakeOutput();
    FillValueArrayMask(*previous->m_ValuesMask, true);
    previous->m_Values->m_FloatValues[Slot(kSharedAttribute)] = 7.0f;
    previous->m_Values->m_FloatValues[Slot(kOnlyBAttribute)] = 8.0f;

    AnimationMixerPlayable* root = NewAnimationPlayable<AnimationMixerPlayable>(allocator);
    AnimationPoseCapturePlayable* capture = NewAnimationPlayable<AnimationPoseCapturePlayable>(allocator);
    Connect(capture, root, 1.0f);
    capture->m_CaptureRequest = 1;
    EvaluateAndDrop(root, previous);
    EXPECT_EQ(Value(kSharedAttribute), 7.0f);
    EXPECT_EQ(Value(kOnlyBAttribute), 8.0f);
    DestroyEvaluationOutput(previous, allocator);
}
} // namespace
