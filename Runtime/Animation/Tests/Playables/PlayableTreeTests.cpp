#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPoseCapturePlayable.h"
#include "Runtime/Animation/Playables/ClipMemorySet.h"
#include "Runtime/Animation/Tests/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

namespace {

using PlayableTreeTest = AnimationPlayableTest;

TEST_F(PlayableTreeTest, OwnConnectionsAskForARebindUntilTheNextPrepare)
{
    AnimationMixerPlayable* root = NewMixer();
    AnimationMixerPlayable* branch = NewMixer();
    AnimationClipPlayable* leaf = NewClipNode(NewClip());
    ASSERT_TRUE(ConnectAnimationPlayables(branch, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(leaf, branch, 0, -1));
    EXPECT_FALSE(root->NeedsRebind());

    // A script's connection goes through the node's own SetInputConnection.
    AnimationClipPlayable* added = NewClipNode(NewClip());
    ASSERT_TRUE(ConnectPlayables(added, branch, 0, -1));
    EXPECT_TRUE(root->NeedsRebind());
    root->PrepareAnimation(Context(), nullptr);
    EXPECT_FALSE(root->NeedsRebind());

    // A refused connection asks as well; the engine's disconnect does not.
    EXPECT_FALSE(branch->SetInputConnection(leaf, 7));
    EXPECT_TRUE(root->NeedsRebind());
    DisconnectAnimationPlayableInput(branch, 0);
    EXPECT_FALSE(root->NeedsRebind());
    DropTree(root);
    DropTree(leaf);
}

// An Animator skips binding its tree again while the stamp stays: everything that can put an unbound node under a
// root must move it, and the steps of an ordinary frame must not.
TEST_F(PlayableTreeTest, BindingStampMovesWheneverANodeUnderARootMayBeUnbound)
{
    AnimationMixerPlayable* root = NewMixer();
    AnimationClipPlayable* leaf = NewClipNode(NewClip());
    AnimationClipPlayable* spare = NewClipNode(NewClip());
    ASSERT_TRUE(ConnectAnimationPlayables(leaf, root, 0, -1));
    SetEvaluationContextOnTree(root, Context());
    ASSERT_TRUE(root->IsBound() && leaf->IsBound());

    const auto moves = [](const char* what, const auto& step) {
        const uint64_t before = GetPlayableBindingStamp();
        step();
        return ::testing::AssertionResult(GetPlayableBindingStamp() != before) << what;
    };
    EXPECT_FALSE(moves("binding a bound tree again", [&] { SetEvaluationContextOnTree(root, Context()); }));
    EXPECT_FALSE(moves("a weight", [&] { SetInputWeight(root, 0, 0.5f); }));
    EXPECT_TRUE(moves("making a node", [&] { DropTree(NewMixer()); }));
    // A node made before the stamp was read, connected only now.
    EXPECT_TRUE(moves("an engine connection", [&] { ConnectAnimationPlayables(spare, root, 0, -1); }));
    EXPECT_FALSE(moves("a disconnection", [&] { DisconnectAnimationPlayableInput(root, 1); }));
    EXPECT_TRUE(moves("a script's connection", [&] { ConnectPlayables(spare, root, 0, 1); }));
    EXPECT_TRUE(moves("a clip letting go of its Animator", [&] { leaf->ReleaseAnimator(); }));
    EXPECT_TRUE(moves("a release", [&] { ReleaseResourcesOnTree(root); }));
    DropTree(root);
}

TEST_F(PlayableTreeTest, ClipListIsDepthFirstInInputOrderWithWeightZeroNodes)
{
    AnimationClip* clips[4] = {NewClip(), NewClip(), NewClip(), NewClip()};
    AnimationMixerPlayable* root = NewMixer();
    AnimationMixerPlayable* silent = NewMixer();
    AnimationClipPlayable* parentClip = NewClipNode(clips[2]);
    ASSERT_TRUE(ConnectAnimationPlayables(silent, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(NewClipNode(clips[0]), silent, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(NewClipNode(nullptr), silent, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(NewClipNode(clips[1]), silent, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(parentClip, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(NewClipNode(clips[3]), parentClip, 0, -1));
    SetInputWeight(root, 0, 0.0f);

    AnimationClipList list;
    root->CollectClipList(list);
    ASSERT_EQ(list.size(), 4u);
    for (size_t index = 0; index < 4; ++index)
        EXPECT_EQ(list[index], clips[index]) << index;
    DropTree(root);
}

TEST_F(PlayableTreeTest, ContextReachesEveryNodeAndReleaseThenDestroyLeavesNothing)
{
    CountingBlobAllocator blobs;
    animation::ValueArrayConstant* constant = animation::CreateValueArrayConstant(animation::kFloatValue, 3, blobs);
    animation::ValueArray* defaults = animation::CreateValueArray(*constant, blobs);
    ASSERT_TRUE(constant && defaults);
    defaults->m_FloatValues.Get()[1] = 4.5f;
    AnimationClipPlayable* clip = NewClipNode(NewClip());
    AnimatorEvaluationContext context = Context();
    context.valueConstant = constant;
    context.defaultValues = defaults;

    AnimationLayerMixerPlayable* root = NewAnimationPlayable<AnimationLayerMixerPlayable>(nodes);
    AnimationMixerPlayable* mixer = NewMixer();
    AnimationPoseCapturePlayable* capture = NewAnimationPlayable<AnimationPoseCapturePlayable>(nodes);
    ASSERT_TRUE(ConnectAnimationPlayables(mixer, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(capture, root, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(clip, mixer, 0, -1));
    SetInputWeight(root, 0, 0.0f);
    SetInputWeight(mixer, 0, 0.0f);

    SetEvaluationContextOnTree(root, context);
    for (AnimationPlayable* node : {static_cast<AnimationPlayable*>(root), static_cast<AnimationPlayable*>(mixer),
                                    static_cast<AnimationPlayable*>(capture), static_cast<AnimationPlayable*>(clip)})
        EXPECT_TRUE(node->IsBound());
    EXPECT_NE(clip->m_ClipMemory, nullptr);
    EXPECT_NE(capture->m_CapturedOutput, nullptr);
    ASSERT_EQ(root->m_LayerOutputs.size(), 2u);
    EXPECT_EQ(root->m_LayerOutputs[1]->m_Values->m_FloatValues.Get()[1], 4.5f);

    ReleaseResourcesOnTree(root);
    EXPECT_FALSE(root->IsBound());
    EXPECT_TRUE(root->m_LayerOutputs.empty());
    EXPECT_EQ(capture->m_CapturedOutput, nullptr);
    EXPECT_EQ(clip->m_ClipMemory, nullptr);
    root->DestroyWithAllocator(nodes);
    EXPECT_EQ(nodes.LiveBlocks(), 0u);
    animation::DestroyValueArray(defaults, blobs);
    animation::DestroyValueArrayConstant(constant, blobs);
}

TEST_F(PlayableTreeTest, LayerRecordsGrowWithTheInputsAndAreReadWithinBounds)
{
    AnimationLayerMixerPlayable* layers = NewAnimationPlayable<AnimationLayerMixerPlayable>(nodes);
    EXPECT_EQ(layers->GetLayerRecord(0), nullptr);
    ASSERT_TRUE(ConnectAnimationPlayables(NewMixer(), layers, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(NewMixer(), layers, 0, -1));
    ASSERT_EQ(layers->m_LayerRecords.size(), 2u);
    AnimationLayerRecord* second = layers->GetLayerRecord(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->additive, 0);
    EXPECT_EQ(second->humanMask, nullptr);
    EXPECT_EQ(layers->GetLayerRecord(2), nullptr);
    // A refused connection adds no record.
    EXPECT_FALSE(layers->SetInputConnection(nullptr, 9));
    EXPECT_EQ(layers->m_LayerRecords.size(), 2u);
    DropTree(layers);
    EXPECT_EQ(nodes.LiveBlocks(), 0u);
}

TEST_F(PlayableTreeTest, CaptureCopiesThePreviousOutputOnceWhenAsked)
{
    CountingBlobAllocator blobs;
    animation::ValueArrayConstant* constant = animation::CreateValueArrayConstant(animation::kFloatValue, 2, blobs);
    animation::EvaluationOutput* previous = animation::CreateEvaluationOutput(*constant, false, false, true, blobs);
    ASSERT_TRUE(constant && previous);
    AnimatorEvaluationContext context;
    context.valueConstant = constant;

    AnimationPoseCapturePlayable* capture = NewAnimationPlayable<AnimationPoseCapturePlayable>(nodes);
    capture->SetEvaluationContext(context);
    ASSERT_NE(capture->m_CapturedOutput, nullptr);
    float* captured = capture->m_CapturedOutput->m_Values->m_FloatValues.Get();

    // The first evaluation has no previous output: the request is used up.
    capture->m_CaptureRequest = 1;
    capture->PrepareAnimation(context, nullptr);
    EXPECT_EQ(capture->m_CaptureRequest, 0);

    previous->m_Values->m_FloatValues.Get()[0] = 2.0f;
    capture->PrepareAnimation(context, previous);
    EXPECT_EQ(captured[0], 0.0f);
    capture->m_CaptureRequest = 1;
    capture->PrepareAnimation(context, previous);
    EXPECT_EQ(captured[0], 2.0f);
    EXPECT_EQ(capture->m_CaptureRequest, 0);
    DropTree(capture);
    EXPECT_EQ(nodes.LiveBlocks(), 0u);
    animation::DestroyEvaluationOutput(previous, blobs);
    animation::DestroyValueArrayConstant(constant, blobs);
}

TEST_F(PlayableTreeTest, ClipMemorySetCoversEveryEntryWithAMuscleClip)
{
    NewClip();
    NewClip();
    CountingBlobAllocator blobs;
    animation::AnimationClipSet* set = animation::CreateAnimationClipSet(3, 1, 0, 0, blobs);
    ASSERT_NE(set, nullptr);
    set->m_Entries[0] = entries[0];
    set->m_Entries[2] = entries[1]; // entry 1 has no clip
    const size_t setBlocks = blobs.LiveBlocks();

    for (bool useEntryCounts : {false, true}) {
        animation::ClipMemorySet* memories = animation::CreateClipMemorySet(*set, useEntryCounts, blobs);
        ASSERT_NE(memories, nullptr);
        ASSERT_EQ(memories->m_ClipCount, 3);
        EXPECT_NE(memories->m_ClipMemories[0], nullptr);
        EXPECT_EQ(memories->m_ClipMemories[1], nullptr);
        EXPECT_NE(memories->m_ClipMemories[2], nullptr);
        ASSERT_NE(memories->m_ClipOutput, nullptr);
        EXPECT_EQ(memories->m_ClipOutput->m_Count, 1u);
        animation::DestroyClipMemorySet(memories, blobs);
        EXPECT_EQ(blobs.LiveBlocks(), setBlocks);
    }

    // Refused part way, nothing stays behind.
    for (size_t allowance = setBlocks; allowance < setBlocks + 4; ++allowance) {
        CountingBlobAllocator tight(allowance - setBlocks);
        EXPECT_EQ(animation::CreateClipMemorySet(*set, false, tight), nullptr) << allowance;
        EXPECT_EQ(tight.LiveBlocks(), 0u);
    }
    animation::DestroyClipMemorySet(nullptr, blobs);
    set->m_Entries[0] = {};
    set->m_Entries[2] = {};
    animation::DestroyAnimationClipSet(set, blobs);
}

} // namespace
