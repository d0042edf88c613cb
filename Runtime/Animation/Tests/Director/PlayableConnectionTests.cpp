#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Native nodes, as engine code builds them; destroyed by the test, children before parents or not.
struct GraphNodes
{
    Playable* Make()
    {
        owned.push_back(std::make_unique<Playable>());
        return owned.back().get();
    }
    std::vector<std::unique_ptr<Playable>> owned;
};

void AppendInput(Playable* source, Playable* target)
{
    ASSERT_TRUE(ConnectPlayables(source, target, -1, -1));
}
} // namespace

TEST(PlayableConnections, AppendedInputsMoveThroughTheSizeClassesThenDoubleInPlace)
{
    GraphNodes nodes;
    Playable* root = nodes.Make();
    ASSERT_EQ(root->GetOutputCount(), 1u);
    struct Step
    {
        uint32_t inputs;
        int sizeClass;
    };
    // Growth comes when count + 1 reaches the capacity, before the append.
    const Step steps[] = {{3, 0}, {4, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {31, 3}, {32, 4}};
    for (const Step& step : steps) {
        while (root->GetInputCount() < step.inputs)
            AppendInput(nodes.Make(), root);
        const PlayableConnections& ports = root->GetConnections();
        EXPECT_EQ(ports.sizeClass, step.sizeClass) << step.inputs;
        if (step.sizeClass < kPlayableConnectionSizeClasses - 1) {
            EXPECT_EQ(ports.inputs.capacity(), PlayableConnectionCapacity(step.sizeClass)) << step.inputs;
        }
    }
    // In the largest class the block stays and its arrays double.
    const PlayableConnections* block = &root->GetConnections();
    const size_t capacity = block->inputs.capacity();
    ASSERT_GE(capacity, PlayableConnectionCapacity(kPlayableConnectionSizeClasses - 1));
    while (root->GetInputCount() + 1 < capacity)
        AppendInput(nodes.Make(), root);
    EXPECT_EQ(root->GetConnections().inputs.capacity(), capacity);
    AppendInput(nodes.Make(), root);
    EXPECT_EQ(&root->GetConnections(), block);
    EXPECT_EQ(root->GetConnections().inputs.capacity(), 2 * capacity);
    // Every input and the root's own output port survived the moves.
    ASSERT_EQ(root->GetInputCount(), capacity);
    for (uint32_t port = 0; port < root->GetInputCount(); ++port) {
        ASSERT_EQ(root->GetInput(port), nodes.owned[port + 1].get()) << port;
        ASSERT_EQ(root->GetInput(port)->GetOutput(0), root) << port;
    }
    EXPECT_EQ(root->GetOutputCount(), 1u);
}

TEST(PlayableConnections, PoolCountsBlocksInUseAndRefillsAClassThatRanDry)
{
    PlayableConnectionPool& pool = GetPlayableConnectionPool();
    PrewarmConnections();
    // Drain class 0 so the next acquire has to make a block.
    std::vector<PlayableConnections*> held;
    while (!pool.freeLists[0].IsEmpty())
        held.push_back(AcquireConnections(0));
    const int32_t inUse = pool.inUse[0].load();
    PlayableConnections* fresh = AcquireConnections(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(pool.inUse[0].load(), inUse + 1);
    EXPECT_TRUE(pool.grew.load());
    EXPECT_TRUE(fresh->inputs.empty() && fresh->outputs.empty());
    const int32_t created = pool.created[0].load();
    PrewarmConnections();
    EXPECT_FALSE(pool.grew.load());
    EXPECT_EQ(pool.created[0].load(), 2 * created);
    EXPECT_EQ(pool.inUse[0].load(), inUse + 1);
    // Released blocks come back emptied.
    fresh->inputs.push_back(PlayableInput{});
    ReleaseConnections(fresh);
    EXPECT_EQ(pool.inUse[0].load(), inUse);
    PlayableConnections* again = AcquireConnections(0);
    EXPECT_TRUE(again->inputs.empty());
    ReleaseConnections(again);
    for (PlayableConnections* block : held)
        ReleaseConnections(block);
    EXPECT_EQ(AcquireConnections(5), nullptr);
    EXPECT_EQ(AcquireConnections(-1), nullptr);
}

TEST(PlayableConnections, InputPortsOutsideTheListAreRefusedSilentlyAndEveryCallCountsInTheVersion)
{
    GraphNodes nodes;
    Playable* root = nodes.Make();
    Playable* first = nodes.Make();
    Playable* second = nodes.Make();
    AppendInput(first, root);
    SetInputWeight(root, 0, 0.25f);
    const uint32_t version = root->GetVersion();
    ReportCapture capture;
    EXPECT_FALSE(root->SetInputConnection(second, 1)); // equal to the count
    EXPECT_FALSE(root->SetInputConnection(second, -2));
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_EQ(root->GetVersion(), version + 2);
    EXPECT_EQ(root->GetInputCount(), 1u);

    // Replacing keeps the weight, and the replaced node no longer names the root as its parent.
    EXPECT_TRUE(root->SetInputConnection(second, 0));
    EXPECT_EQ(root->GetInput(0), second);
    EXPECT_FLOAT_EQ(GetInputWeight(root, 0), 0.25f);
    EXPECT_EQ(first->GetOutput(0), nullptr);
}

TEST(PlayableConnections, RefusedOutputSidesReportAndTakeBackTheInput)
{
    GraphNodes nodes;
    Playable* parent = nodes.Make();
    Playable* other = nodes.Make();
    Playable* child = nodes.Make();
    Playable* spare = nodes.Make();
    AppendInput(child, parent);
    AppendInput(spare, other);
    struct Case
    {
        Playable* source;
        int32_t outputPort;
        int32_t inputPort;
        const char* message;
    };
    const std::string taken =
        "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";
    const std::string missing = "attempting to explicitely set an output connection to a non-existing port";
    const Case cases[] = {
        {child, -1, -1, taken.c_str()},  {child, 0, -1, taken.c_str()},    {child, -1, 0, taken.c_str()},
        {spare, 1, -1, missing.c_str()}, {spare, -2, -1, missing.c_str()},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        EXPECT_FALSE(ConnectPlayables(c.source, other, c.outputPort, c.inputPort));
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Finish();
        // The target is as it was: its one input, still linked to it.
        ASSERT_EQ(other->GetInputCount(), 1u);
        EXPECT_EQ(other->GetInput(0), spare);
        EXPECT_EQ(spare->GetOutput(0), other);
        EXPECT_EQ(child->GetOutput(0), parent);
    }
}

TEST(PlayableConnections, ARootBoundToAPlayerCanBeGivenAParent)
{
    GraphNodes nodes;
    Playable* root = nodes.Make();
    Playable* parent = nodes.Make();
    EXPECT_TRUE(ConnectPlayables(root, PlayerOutputSentinel, -1, -1));
    EXPECT_EQ(root->GetOutput(0), PlayerOutputSentinel);
    EXPECT_EQ(GetPlayableManagedObject(root->GetOutput(0)), nullptr);
    EXPECT_TRUE(ConnectPlayables(root, parent, -1, -1));
    EXPECT_EQ(root->GetOutput(0), parent);
}

TEST(PlayableConnections, ConnectionsThatWouldCloseACycleAreRefused)
{
    GraphNodes nodes;
    Playable* top = nodes.Make();
    Playable* middle = nodes.Make();
    Playable* bottom = nodes.Make();
    AppendInput(middle, top);
    AppendInput(bottom, middle);
    for (Playable* target : {top, middle, bottom}) {
        ReportCapture capture;
        const uint32_t version = target->GetVersion();
        EXPECT_FALSE(ConnectPlayables(top, target, -1, -1));
        EXPECT_TRUE(capture.Contains("Cannot connect a playable to itself or to one of its own inputs"));
        EXPECT_EQ(target->GetVersion(), version);
    }
    EXPECT_EQ(top->GetInputCount(), 1u);
    EXPECT_EQ(bottom->GetInputCount(), 0u);
}

TEST(PlayableConnections, DisconnectingEmptiesThePortAndKeepsTheOthersInPlace)
{
    GraphNodes nodes;
    Playable* root = nodes.Make();
    Playable* first = nodes.Make();
    Playable* second = nodes.Make();
    AppendInput(first, root);
    AppendInput(second, root);
    {
        ReportCapture capture;
        const uint32_t version = root->GetVersion();
        DisconnectPlayableInput(root, 5);
        EXPECT_TRUE(capture.Contains("Attempt to disconnect invalid input (5)"));
        EXPECT_EQ(root->GetInputCount(), 2u);
        EXPECT_EQ(root->GetVersion(), version);
    }
    DisconnectPlayableInput(root, 1);
    EXPECT_EQ(root->GetInputCount(), 2u);
    EXPECT_EQ(root->GetInput(0), first);
    EXPECT_EQ(root->GetInput(1), nullptr);
    EXPECT_EQ(second->GetOutput(0), nullptr);
    DisconnectPlayableInput(nullptr, 0);
    // The freed node can be connected elsewhere.
    EXPECT_TRUE(ConnectPlayables(second, first, -1, -1));
}

TEST(PlayableConnections, ClearInputsKeepsTheNodesOwnParentLink)
{
    GraphNodes nodes;
    Playable* parent = nodes.Make();
    Playable* node = nodes.Make();
    AppendInput(node, parent);
    std::vector<Playable*> inputs;
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(nodes.Make());
        AppendInput(inputs.back(), node);
    }
    ClearInputs(node);
    EXPECT_EQ(node->GetInputCount(), 0u);
    EXPECT_EQ(node->GetConnections().sizeClass, 0);
    EXPECT_EQ(node->GetOutputCount(), 1u);
    EXPECT_EQ(node->GetOutput(0), parent);
    for (Playable* input : inputs)
        EXPECT_EQ(input->GetOutput(0), nullptr);
    // Still a valid source and target.
    EXPECT_TRUE(ConnectPlayables(inputs[0], node, -1, -1));
}

TEST(PlayableConnections, WeightsRefuseBadIndicesAndNegativeValuesSilently)
{
    GraphNodes nodes;
    Playable* root = nodes.Make();
    AppendInput(nodes.Make(), root);
    AppendInput(nodes.Make(), root);
    ReportCapture capture;
    EXPECT_FLOAT_EQ(GetInputWeight(root, 0), 1.0f);
    EXPECT_FLOAT_EQ(GetInputWeight(root, 2), -1.0f);
    EXPECT_FLOAT_EQ(GetInputWeight(root, 99), -1.0f);
    SetInputWeight(root, 1, 0.5f);
    SetInputWeight(root, 1, -0.5f);
    EXPECT_FLOAT_EQ(GetInputWeight(root, 1), 0.5f);
    SetInputWeight(root, 1, 0.0f);
    EXPECT_FLOAT_EQ(GetInputWeight(root, 1), 0.0f);
    SetInputWeight(root, 2, 0.75f);
    EXPECT_EQ(capture.Finish(), "");
}

TEST(PlayableConnections, ADestroyedNodeLeavesNoLinkToItselfBehind)
{
    GraphNodes nodes;
    Playable* parent = nodes.Make();
    auto node = std::make_unique<Playable>();
    Playable* input = nodes.Make();
    AppendInput(nodes.Make(), parent);
    AppendInput(node.get(), parent);
    AppendInput(input, node.get());
    node.reset();
    ASSERT_EQ(parent->GetInputCount(), 2u);
    EXPECT_NE(parent->GetInput(0), nullptr);
    EXPECT_EQ(parent->GetInput(1), nullptr);
    EXPECT_EQ(input->GetOutput(0), nullptr);
}
