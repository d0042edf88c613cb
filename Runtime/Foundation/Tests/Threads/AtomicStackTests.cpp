#include "Runtime/Foundation/Threads/AtomicStack.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {
struct alignas(16) TestNode : AtomicNode
{
    int value = 0;
};

int ValueOf(AtomicNode* node)
{
    return static_cast<TestNode*>(node)->value;
}
} // namespace

TEST(AtomicStack, PopsLastPushedFirstAndChainsStayInOrder)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    TestNode nodes[5] = {};
    for (int index = 0; index < 5; ++index)
        nodes[index].value = index;

    stack->Push(&nodes[0]);
    // A private chain 1 -> 2 -> 3 pushed in one operation.
    EXPECT_EQ(ExchangeNext(&nodes[1], &nodes[2]), nullptr);
    StoreNext(&nodes[2], &nodes[3]);
    stack->PushChain(&nodes[1], &nodes[3]);
    stack->Push(&nodes[4]);

    std::vector<int> popped;
    while (AtomicNode* node = stack->Pop())
        popped.push_back(ValueOf(node));
    EXPECT_EQ(popped, (std::vector<int>{4, 1, 2, 3, 0}));
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PopAllTakesTheWholeChainAndEveryChangeAdvancesTheTag)
{
    AtomicStack stack;
    TestNode nodes[3] = {};
    uintptr_t tag = stack.GetTag();
    for (TestNode& node : nodes)
        stack.Push(&node);
    EXPECT_EQ(stack.GetTag(), tag + 3);

    AtomicNode* chain = stack.PopAll();
    EXPECT_EQ(chain, &nodes[2]);
    EXPECT_EQ(LoadNext(chain), &nodes[1]);
    EXPECT_EQ(LoadNext(LoadNext(chain)), &nodes[0]);
    EXPECT_EQ(LoadNext(&nodes[0]), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetTag(), tag + 4);

    stack.Push(&nodes[0]);
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetTag(), 0u);
}

TEST(AtomicStack, PopFromEmptyReturnsNullAndKeepsTheTag)
{
    AtomicStack stack;
    TestNode node = {};
    stack.Push(&node);
    stack.Pop();
    uintptr_t tag = stack.GetTag();
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.PopAll(), nullptr);
    EXPECT_EQ(stack.GetTag(), tag);
}

// Eight threads each pop nodes from a shared stack and push them back many times; afterwards every node is
// on the stack exactly once.
TEST(AtomicStack, EightThreadsPushingAndPoppingLoseNoNode)
{
    constexpr int kThreads = 8;
    constexpr int kNodes = 64;
    constexpr int kRounds = 20000;
    AtomicStack stack;
    std::vector<TestNode> nodes(kNodes);
    for (int index = 0; index < kNodes; ++index) {
        nodes[index].value = index;
        stack.Push(&nodes[index]);
    }

    struct Context
    {
        AtomicStack* stack;
        std::atomic<int> poppedTotal{0};
    } context{&stack};
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(
            [](void* argument) -> void* {
                Context* context = static_cast<Context*>(argument);
                AtomicNode* held[4];
                for (int round = 0; round < kRounds; ++round) {
                    int count = 0;
                    while (count < 4)
                        if (AtomicNode* node = context->stack->Pop())
                            held[count++] = node;
                    context->poppedTotal.fetch_add(count, std::memory_order_relaxed);
                    // Return two singly and two as a chain.
                    context->stack->Push(held[0]);
                    StoreNext(held[1], held[2]);
                    context->stack->PushChain(held[1], held[2]);
                    context->stack->Push(held[3]);
                }
                return nullptr;
            },
            &context);
    for (Thread& thread : threads)
        thread.WaitForExit(false);

    std::vector<int> seen(kNodes, 0);
    int count = 0;
    for (AtomicNode* node = stack.PopAll(); node; node = LoadNext(node), ++count) {
        ASSERT_LT(count, kNodes) << "the chain has a cycle or duplicates";
        ++seen[ValueOf(node)];
    }
    EXPECT_EQ(count, kNodes);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kNodes);
    EXPECT_EQ(context.poppedTotal.load(), kThreads * kRounds * 4);
}
