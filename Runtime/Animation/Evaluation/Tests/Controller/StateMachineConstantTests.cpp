#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

using namespace animation;

namespace {
// A stand-in target: the state only keeps offsets to its blend trees, so any block of the region serves.
BlendTreeConstant* BlendTreeBlock(BlobAllocator& allocator)
{
    return static_cast<BlendTreeConstant*>(allocator.Allocate(8, 4));
}
} // namespace

TEST(StateMachineConstants, StateTakesTheDescriptionAndNumbersItsBlendTrees)
{
    CountingBlobAllocator allocator;
    BlendTreeConstant* a = BlendTreeBlock(allocator);
    BlendTreeConstant* b = BlendTreeBlock(allocator);
    TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
    BlendTreeConstant* trees[] = {a, nullptr, b};
    TransitionConstant* transitions[] = {transition, nullptr};
    StateDescription description;
    description.transitions = transitions;
    description.transitionCount = 2;
    description.blendTrees = trees;
    description.motionSetCount = 3;
    description.m_Speed = -2.0f;
    description.m_SpeedParamID = 11;
    description.m_IKOnFeet = false;
    description.m_WriteDefaultValues = false;
    description.m_Mirror = true;
    description.m_MirrorParamID = 12;
    description.m_CycleOffset = 0.25f;
    description.m_CycleOffsetParamID = 13;
    description.m_NameID = 21;
    description.m_PathID = 22;
    description.m_FullPathID = 23;
    description.m_TagID = 24;
    description.m_Loop = true;
    const size_t before = allocator.LiveBlocks();

    StateConstant* state = NewStateConstant(description, allocator);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(3u, state->m_BlendTreeConstantIndexCount);
    EXPECT_EQ(0, state->m_BlendTreeConstantIndexArray[0]);
    EXPECT_EQ(-1, state->m_BlendTreeConstantIndexArray[1]);
    EXPECT_EQ(1, state->m_BlendTreeConstantIndexArray[2]);
    ASSERT_EQ(2u, state->m_BlendTreeConstantCount);
    EXPECT_EQ(a, state->m_BlendTreeConstantArray[0].Get());
    EXPECT_EQ(b, state->m_BlendTreeConstantArray[1].Get());
    ASSERT_EQ(2u, state->m_TransitionConstantCount);
    EXPECT_EQ(transition, state->m_TransitionConstantArray[0].Get());
    EXPECT_TRUE(state->m_TransitionConstantArray[1].IsNull());
    EXPECT_EQ(-2.0f, state->m_Speed);
    EXPECT_EQ(11u, state->m_SpeedParamID);
    EXPECT_FALSE(state->m_IKOnFeet);
    EXPECT_FALSE(state->m_WriteDefaultValues);
    EXPECT_TRUE(state->m_Mirror);
    EXPECT_EQ(12u, state->m_MirrorParamID);
    EXPECT_EQ(0.25f, state->m_CycleOffset);
    EXPECT_EQ(13u, state->m_CycleOffsetParamID);
    EXPECT_EQ(21u, state->m_NameID);
    EXPECT_EQ(22u, state->m_PathID);
    EXPECT_EQ(23u, state->m_FullPathID);
    EXPECT_EQ(24u, state->m_TagID);
    EXPECT_TRUE(state->m_Loop);

    // The record and its three arrays go back; the trees and transitions stay their creator's.
    EXPECT_EQ(before + 4, allocator.LiveBlocks());
    FreeStateOrMachineConstant(state, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

TEST(StateMachineConstants, EmptyConstantsHoldOnlyTheirRecord)
{
    CountingBlobAllocator allocator;
    StateConstant* state = NewStateConstant(StateDescription{}, allocator);
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(state->m_TransitionConstantArray.IsNull());
    EXPECT_TRUE(state->m_BlendTreeConstantIndexArray.IsNull());
    EXPECT_TRUE(state->m_BlendTreeConstantArray.IsNull());
    StateMachineConstant* stateMachine = NewStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 0, allocator);
    ASSERT_NE(nullptr, stateMachine);
    EXPECT_EQ(2u, allocator.LiveBlocks());
    FreeStateOrMachineConstant(state, allocator);
    FreeStateOrMachineConstant(stateMachine, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    FreeStateOrMachineConstant(static_cast<StateConstant*>(nullptr), allocator);
    FreeStateOrMachineConstant(static_cast<StateMachineConstant*>(nullptr), allocator);

    // Motion sets without blend trees: every index -1, no tree array.
    StateDescription noTrees;
    noTrees.motionSetCount = 2;
    state = NewStateConstant(noTrees, allocator);
    ASSERT_NE(nullptr, state);
    ASSERT_EQ(2u, state->m_BlendTreeConstantIndexCount);
    EXPECT_EQ(-1, state->m_BlendTreeConstantIndexArray[0]);
    EXPECT_EQ(-1, state->m_BlendTreeConstantIndexArray[1]);
    EXPECT_TRUE(state->m_BlendTreeConstantArray.IsNull());
    FreeStateOrMachineConstant(state, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(StateMachineConstants, StateMachinePointsAtTheGivenRecords)
{
    CountingBlobAllocator allocator;
    StateConstant* states[] = {NewStateConstant(StateDescription{}, allocator),
                               NewStateConstant(StateDescription{}, allocator)};
    TransitionConstant* any[] = {NewBlobElements<TransitionConstant>(allocator, 1)};
    SelectorStateConstant* selectors[] = {NewBlobElements<SelectorStateConstant>(allocator, 1), nullptr};
    const size_t before = allocator.LiveBlocks();
    StateMachineConstant* stateMachine = NewStateMachineConstant(states, 2, 1, any, 1, selectors, 2, 3, allocator);
    ASSERT_NE(nullptr, stateMachine);
    ASSERT_EQ(2u, stateMachine->m_StateConstantCount);
    EXPECT_EQ(states[0], stateMachine->m_StateConstantArray[0].Get());
    EXPECT_EQ(states[1], stateMachine->m_StateConstantArray[1].Get());
    ASSERT_EQ(1u, stateMachine->m_AnyStateTransitionConstantCount);
    EXPECT_EQ(any[0], stateMachine->m_AnyStateTransitionConstantArray[0].Get());
    ASSERT_EQ(2u, stateMachine->m_SelectorStateConstantCount);
    EXPECT_EQ(selectors[0], stateMachine->m_SelectorStateConstantArray[0].Get());
    EXPECT_TRUE(stateMachine->m_SelectorStateConstantArray[1].IsNull());
    EXPECT_EQ(1u, stateMachine->m_DefaultState);
    EXPECT_EQ(3u, stateMachine->m_MotionSetCount);
    FreeStateOrMachineConstant(stateMachine, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

// Every block an allocator may refuse: the routine gives null and keeps nothing.
TEST(StateMachineConstants, RefusedBlocksLeaveNothingBehind)
{
    for (size_t allowance = 0; allowance < 4; ++allowance) {
        SCOPED_TRACE(allowance);
        CountingBlobAllocator allocator;
        BlendTreeConstant* trees[] = {BlendTreeBlock(allocator), nullptr};
        TransitionConstant* transitions[] = {NewBlobElements<TransitionConstant>(allocator, 1)};
        StateDescription description;
        description.transitions = transitions;
        description.transitionCount = 1;
        description.blendTrees = trees;
        description.motionSetCount = 2;
        CountingBlobAllocator refusing(allowance);
        StateConstant* state = NewStateConstant(description, refusing);
        EXPECT_EQ(nullptr, state);
        EXPECT_EQ(0u, refusing.LiveBlocks());

        StateConstant* states[] = {NewStateConstant(StateDescription{}, allocator)};
        StateMachineConstant* stateMachine =
            NewStateMachineConstant(states, 1, 0, transitions, 1, nullptr, 0, 1, refusing);
        EXPECT_EQ(allowance >= 3, stateMachine != nullptr);
        FreeStateOrMachineConstant(stateMachine, refusing);
        EXPECT_EQ(0u, refusing.LiveBlocks());
    }
}

TEST(StateMachineMemory, NewMemoryStartsInTheDefaultStateOutOfAnyTransition)
{
    CountingBlobAllocator allocator;
    StateMachineConstant* stateMachine = NewStateMachineConstant(nullptr, 0, 2, nullptr, 0, nullptr, 0, 3, allocator);
    StateMachineMemory* memory = NewStateMachineMemory(*stateMachine, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(2, memory->m_CurrentStateIndex);
    EXPECT_EQ(0, memory->m_NextStateIndex);
    EXPECT_EQ(0, memory->m_ExitStateIndex);
    EXPECT_EQ(-1, memory->m_TransitionIndex);
    EXPECT_EQ(-1, memory->m_TransitionSourceStateIndex);
    EXPECT_EQ(1, memory->m_TransitionType);
    ASSERT_EQ(3u, memory->m_MotionSetCount);
    for (uint32_t motionSet = 0; motionSet < 3; ++motionSet)
        EXPECT_EQ(0.0f, memory->m_MotionSetAutoWeightArray[motionSet]);
    EXPECT_EQ(0.0f, memory->m_TransitionTime);
    EXPECT_FALSE(memory->m_InTransition || memory->m_InInterruptedTransition || memory->m_InDynamicTransition ||
                 memory->m_ActiveGotoState || memory->m_FixedTransition || memory->m_ReleasePending);
    FreeStateMachineMemory(memory, allocator);
    FreeStateOrMachineConstant(stateMachine, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());

    // No motion sets, no weight array; a refused weight array keeps nothing.
    stateMachine = NewStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 0, allocator);
    memory = NewStateMachineMemory(*stateMachine, allocator);
    ASSERT_NE(nullptr, memory);
    EXPECT_TRUE(memory->m_MotionSetAutoWeightArray.IsNull());
    EXPECT_EQ(0u, memory->m_MotionSetCount);
    FreeStateMachineMemory(memory, allocator);
    stateMachine->m_MotionSetCount = 2;
    CountingBlobAllocator refusing(1);
    EXPECT_EQ(nullptr, NewStateMachineMemory(*stateMachine, refusing));
    EXPECT_EQ(0u, refusing.LiveBlocks());
    FreeStateOrMachineConstant(stateMachine, allocator);
}

TEST(StateMachineMemory, FrameOutputStartsNotEvaluated)
{
    CountingBlobAllocator allocator;
    StateMachineFrameOutput* output = NewStateMachineFrameOutput(allocator);
    ASSERT_NE(nullptr, output);
    EXPECT_FALSE(output->ikOnFeet);
    EXPECT_EQ(128, output->currentStateCode);
    EXPECT_EQ(128, output->nextStateCode);
    EXPECT_FALSE(output->interrupted);
    EXPECT_EQ(nullptr, output->root);
    FreeStateMachineFrameOutput(output, allocator);
    FreeStateMachineFrameOutput(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}
