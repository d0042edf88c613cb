#include "Runtime/Navigation/NavNodePool.h"

#include <gtest/gtest.h>

namespace nav_node_pool_tests {

TEST(NavNodeQueue, PopsInOrderOfTotalAndModifyRaisesALoweredNode)
{
    NavNode nodes[4] = {};
    nodes[0].total = 3.0f;
    nodes[1].total = 1.0f;
    nodes[2].total = 2.0f;
    NodeQueue queue(4);
    ASSERT_TRUE(queue.IsValid());
    for (int i = 0; i < 3; ++i)
        queue.Push(&nodes[i]);
    EXPECT_EQ(queue.Pop(), &nodes[1]);
    EXPECT_EQ(queue.Pop(), &nodes[2]);
    EXPECT_EQ(queue.Pop(), &nodes[0]);
    EXPECT_TRUE(queue.Empty());

    nodes[3].total = 5.0f;
    for (int i = 0; i < 4; ++i)
        queue.Push(&nodes[i]);
    ASSERT_EQ(queue.Top(), &nodes[1]);
    nodes[3].total = 0.5f;
    queue.Modify(&nodes[3]);
    EXPECT_EQ(queue.Top(), &nodes[3]);
    EXPECT_EQ(queue.Size(), 4);
}

TEST(NavNodePool, SameReferenceGivesTheSameNodeAndAFullPoolStillFindsItsOwn)
{
    NodePool pool(3, 2);
    ASSERT_TRUE(pool.IsValid());
    NavNode* a = pool.GetNode(11);
    EXPECT_EQ(pool.GetNode(11), a);
    EXPECT_EQ(pool.GetNodeCount(), 1);
    NavNode* b = pool.GetNode(12);
    NavNode* c = pool.GetNode(13);
    ASSERT_TRUE(b && c);
    EXPECT_EQ(pool.GetNode(14), nullptr);
    EXPECT_EQ(pool.FindNode(14), nullptr);
    EXPECT_EQ(pool.FindNode(12), b);
    EXPECT_EQ(pool.GetNode(13), c);
    EXPECT_EQ(pool.GetNodeAtIndex(pool.GetNodeIndex(c)), c);
    EXPECT_EQ(pool.GetNodeAtIndex(0), nullptr);
}

TEST(NavNodePool, ClearForgetsNodesAndTheNextNodeStartsFresh)
{
    NodePool pool(8, 4);
    NavNode* first = pool.GetNode(42);
    first->cost = 5.0f;
    first->total = 7.0f;
    first->flags = kNavNodeClosed | 3u;
    pool.GetNode(43);
    pool.Clear();
    EXPECT_EQ(pool.FindNode(42), nullptr);
    NavNode* again = pool.GetNode(99);
    EXPECT_EQ(again, first) << "position 0 is reused";
    EXPECT_EQ(again->id, 99u);
    EXPECT_EQ(again->cost, 0.0f);
    EXPECT_EQ(again->total, 0.0f);
    EXPECT_EQ(again->flags, 0u);
}

TEST(NavNodePool, SizesOutsideTheSixteenBitChainsGiveNoPool)
{
    EXPECT_FALSE(NodePool(0xFFFF, 16).IsValid());
    EXPECT_FALSE(NodePool(0, 16).IsValid());
    EXPECT_FALSE(NodePool(16, 3).IsValid()) << "the bucket mask needs a power of two";
    EXPECT_TRUE(NodePool(0xFFFE, 16).IsValid());
    NodePool none(0, 1);
    EXPECT_EQ(none.GetNode(1), nullptr);
    EXPECT_EQ(NavNextPow2(1024), 1024u);
    EXPECT_EQ(NavNextPow2(125), 128u);
    EXPECT_EQ(NavNextPow2(0), 1u);
}

} // namespace nav_node_pool_tests
