// A mixer over clip nodes of the sample's gate clips, as the data writer wrote them into the sample's shared
// assets and the asset file manager loads them: the tree binds through the clips' own set and blends their "Bar"
// positions.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/ControllerClipBindings.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileManagerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace animation;

namespace gate_clip_tree_tests {

constexpr const char* kSharedAssets = "sharedassets0.assets";
constexpr int64_t kGateDown = 3;  // loops, the bar stays at (0, 0, 0)
constexpr int64_t kGateRaise = 4; // the bar rises from (0, 0, 0) to (0, 2, 0) over its second

class GateClipTreeTest : public AssetFileManagerTest
{
protected:
    void SetUp() override
    {
        AssetFileManagerTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        for (const char* file : {kSharedAssets, "sharedassets0.resource"})
            std::filesystem::copy_file(std::filesystem::path(ORBEL_SAMPLE_DATA) / file,
                                       std::filesystem::path(m_Folder.Path()) / file);
    }

    void TearDown() override
    {
        DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(bindings, allocator);
        AssetFileManagerTest::TearDown();
        DestroyMessageHandler();
    }

    void RecordMoreClassCallbacks() override { RegisterAnimationClasses(); }

    // The two clips' set, the default "Bar" position (0, 5, 0) and the context the tree reads.
    void Bind(AnimationClip* down, AnimationClip* raise)
    {
        const AnimationClipView views[] = {MakeAnimationClipView(down), MakeAnimationClipView(raise)};
        bindings = CreateAnimationSetBindingsForClips(views, 2, allocator);
        ASSERT_NE(bindings, nullptr);
        const AnimationClipSet& set = *bindings->m_AnimationSet;
        defaults = CreateValueArray(*set.m_ValueConstant, allocator);
        ASSERT_NE(defaults, nullptr);
        ASSERT_EQ(defaults->m_PositionCount, 1u);
        ASSERT_EQ(bindings->m_TransformBindings[0].m_Path, ComputeStringCRC32("Bar"));
        defaults->m_PositionValues[0] = math::float4(0.0f, 5.0f, 0.0f, 0.0f);
        context.valueConstant = set.m_ValueConstant;
        context.defaultValues = defaults;
        context.clipEntries = set.m_Entries;
        context.clipCount = set.m_ClipCount;
    }

    CountingBlobAllocator allocator;
    CountingBlobAllocator nodes;
    AnimationSetBindings* bindings = nullptr;
    ValueArray* defaults = nullptr;
    AnimatorEvaluationContext context;
    AnimationEvaluationInput input;
};

TEST_F(GateClipTreeTest, MixerOverTheGateClipsBlendsTheBarPosition)
{
    AnimationClip* down = Load<AnimationClip>(kSharedAssets, kGateDown);
    AnimationClip* raise = Load<AnimationClip>(kSharedAssets, kGateRaise);
    ASSERT_TRUE(down && raise);
    ASSERT_EQ(down->GetName(), std::string("GateDown"));
    ASSERT_EQ(raise->GetName(), std::string("GateRaise"));
    Bind(down, raise);

    struct Case
    {
        float downWeight, raiseWeight;
        float downTime, raiseTime;
        float barY;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 0.5f, 1.0f},     // straight into the output: half way up
        {0.25f, 0.75f, 1.25f, 0.5f, 0.75f}, // the looping clip holds the bar down
        {0.3f, 0.2f, 0.0f, 1.0f, 2.9f},     // the missing half comes from the default: 0.2 * 2 + 0.5 * 5
        {0.0f, 0.0f, 0.0f, 0.5f, 5.0f},     // nothing written: the finishing step writes the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weights " << c.downWeight << ", " << c.raiseWeight);
        AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(nodes);
        AnimationClipPlayable* downNode = NewAnimationPlayable<AnimationClipPlayable>(nodes, down);
        AnimationClipPlayable* raiseNode = NewAnimationPlayable<AnimationClipPlayable>(nodes, raise);
        ASSERT_TRUE(mixer && downNode && raiseNode);
        ASSERT_TRUE(ConnectAnimationPlayables(downNode, mixer, 0, -1));
        ASSERT_TRUE(ConnectAnimationPlayables(raiseNode, mixer, 0, -1));
        SetInputWeight(mixer, 0, c.downWeight);
        SetInputWeight(mixer, 1, c.raiseWeight);
        downNode->SetTime(c.downTime);
        raiseNode->SetTime(c.raiseTime);

        SetEvaluationContextOnTree(mixer, context);
        ASSERT_NE(raiseNode->m_ClipMemory, nullptr) << "the node found its clip in the set";
        EvaluationOutput* output = CreateContextEvaluationOutput(context, allocator);
        ASSERT_NE(output, nullptr);
        mixer->PrepareAnimation(context, nullptr);
        ClearValueArrayMask(*output->m_ValuesMask);
        mixer->EvaluateAnimation(context, input, *output);
        FinishAnimationEvaluation(context, input, *output);
        const math::float4 bar = output->m_Values->m_PositionValues[0];
        EXPECT_FLOAT_EQ(bar.x(), 0.0f);
        EXPECT_FLOAT_EQ(bar.y(), c.barY);
        EXPECT_FLOAT_EQ(bar.z(), 0.0f);

        DestroyEvaluationOutput(output, allocator);
        ReleaseResourcesOnTree(mixer);
        mixer->DestroyWithAllocator(nodes);
        EXPECT_EQ(nodes.LiveBlocks(), 0u);
    }
}

} // namespace gate_clip_tree_tests
