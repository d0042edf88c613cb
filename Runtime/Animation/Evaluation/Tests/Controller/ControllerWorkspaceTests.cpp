#include "Runtime/Animation/Evaluation/Controller/ControllerWorkspace.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace animation;

namespace {
ValueArrayConstant* ValuesOfTypes(BlobAllocator& allocator, std::initializer_list<uint32_t> types)
{
    ValueArrayConstant* constant = NewBlobElements<ValueArrayConstant>(allocator, 1);
    constant->m_Count = static_cast<uint32_t>(types.size());
    if (constant->m_Count > 0)
        constant->m_ValueArray.Set(NewBlobElements<ValueConstant>(allocator, constant->m_Count));
    uint32_t index = 0;
    for (uint32_t type : types)
        constant->m_ValueArray[index++].m_Type = type;
    return constant;
}

// One state per entry of trees (its blend tree for motion set 0, null for none) in one state machine.
StateMachineConstant* MachineWithTrees(BlobAllocator& allocator, std::initializer_list<BlendTreeConstant*> trees,
                                       uint32_t motionSets)
{
    std::vector<StateConstant*> states;
    for (BlendTreeConstant* tree : trees) {
        std::vector<BlendTreeConstant*> perMotionSet(motionSets, nullptr);
        if (motionSets > 0)
            perMotionSet[0] = tree;
        StateDescription description;
        description.blendTrees = perMotionSet.data();
        description.motionSetCount = motionSets;
        states.push_back(NewStateConstant(description, allocator));
    }
    return NewStateMachineConstant(states.data(), static_cast<uint32_t>(states.size()), 0, nullptr, 0, nullptr, 0,
                                   motionSets, allocator);
}

BlendTreeConstant* TreeOfNodes(BlobAllocator& allocator, uint32_t nodeCount)
{
    BlendTreeConstant* tree = NewBlobElements<BlendTreeConstant>(allocator, 1);
    tree->m_NodeCount = nodeCount; // the workspace reads only the count
    return tree;
}
} // namespace

TEST(ControllerWorkspace, SizedByTheLargestMachineAndTheBoolValues)
{
    CountingBlobAllocator allocator;
    StateMachineConstant* machines[] = {
        MachineWithTrees(allocator, {TreeOfNodes(allocator, 2), nullptr, TreeOfNodes(allocator, 5)}, 3),
        MachineWithTrees(allocator, {nullptr}, 1)};
    ValueArrayConstant* values = ValuesOfTypes(allocator, {kFloatValue, kBoolValue, kBoolValue, kTriggerValue});
    ControllerConstant* constant = CreateControllerConstant(0, nullptr, 2, machines, values, nullptr, allocator);
    const size_t before = allocator.LiveBlocks();

    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(nullptr, workspace);
    ASSERT_EQ(2u, workspace->m_StateMachineCount);
    EXPECT_EQ(3u, workspace->m_MotionSetCount);
    ASSERT_NE(nullptr, workspace->m_MotionSetTimingWeights);
    for (uint32_t motionSet = 0; motionSet < 3; ++motionSet)
        EXPECT_EQ(0.0f, workspace->m_MotionSetTimingWeights[motionSet]);
    ASSERT_EQ(3u, workspace->m_TriggerFlagCount);
    for (uint32_t flag = 0; flag < 3; ++flag)
        EXPECT_EQ(0, workspace->m_TriggerFlags[flag]);
    EXPECT_EQ(0u, workspace->m_IKOnFeet);

    // Machine 0: three motion sets, each with workspaces for its largest tree (5 nodes) and as many clip slots.
    const BlendTreeScratchSet& first = *workspace->m_StateMachineScratch[0]->m_BlendTrees;
    ASSERT_EQ(3u, first.m_Count);
    for (uint32_t motionSet = 0; motionSet < 3; ++motionSet) {
        EXPECT_EQ(5u, first.m_Workspaces[motionSet]->m_NodeCount);
        EXPECT_EQ(5u, first.m_Outputs[motionSet]->m_MaxBlendedClip);
        EXPECT_EQ(nullptr, first.m_Values[motionSet]->m_Values);
    }
    // Machine 1 has no blend tree: node count 0 and clip slots 0.
    const BlendTreeScratchSet& second = *workspace->m_StateMachineScratch[1]->m_BlendTrees;
    ASSERT_EQ(1u, second.m_Count);
    EXPECT_EQ(0u, second.m_Workspaces[0]->m_NodeCount);
    EXPECT_EQ(0u, second.m_Outputs[0]->m_MaxBlendedClip);
    EXPECT_EQ(128, workspace->m_StateMachineOutput[1]->currentStateCode);
    EXPECT_EQ(nullptr, workspace->m_StateMachineScratch[1]->m_ValueConstant);

    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

TEST(ControllerWorkspace, NoBoolValuesGiveNoFlagsAndRefusalsKeepNothing)
{
    CountingBlobAllocator allocator;
    StateMachineConstant* machines[] = {MachineWithTrees(allocator, {TreeOfNodes(allocator, 3)}, 2)};
    ValueArrayConstant* values = ValuesOfTypes(allocator, {kFloatValue, kIntValue});
    ControllerConstant* constant = CreateControllerConstant(0, nullptr, 1, machines, values, nullptr, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(nullptr, workspace->m_TriggerFlags);
    EXPECT_EQ(0u, workspace->m_TriggerFlagCount);
    DestroyControllerWorkspace(workspace, allocator);

    // Each allowance short of the blocks the workspace needs gives null and keeps nothing.
    for (size_t allowance = 0;; ++allowance) {
        SCOPED_TRACE(allowance);
        ASSERT_LT(allowance, 100u);
        CountingBlobAllocator limited(allowance);
        workspace = CreateControllerWorkspace(*constant, limited);
        if (workspace) {
            DestroyControllerWorkspace(workspace, limited);
            EXPECT_EQ(0u, limited.LiveBlocks());
            EXPECT_GT(allowance, 10u);
            break;
        }
        EXPECT_EQ(0u, limited.LiveBlocks());
    }
}
