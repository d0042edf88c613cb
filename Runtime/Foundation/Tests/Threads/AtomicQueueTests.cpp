#include "Runtime/Foundation/Threads/AtomicQueue.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {
void* Word(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

uintptr_t Value(const AtomicQueueNode* node, size_t index)
{
    return reinterpret_cast<uintptr_t>(node->GetData(index));
}

AtomicQueueNode* MakeNode(uintptr_t first, uintptr_t second, uintptr_t third)
{
    AtomicQueueNode* node = AllocateAtomicQueueNode();
    node->SetData(0, Word(first));
    node->SetData(1, Word(second));
    node->SetData(2, Word(third));
    return node;
}
} // namespace

TEST(AtomicQueue, DequeuesPayloadsInOrderInOtherNodesThenNull)
{
    AtomicQueue* queue = CreateAtomicQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    AtomicQueueNode* a = MakeNode(1, 2, 3);
    AtomicQueueNode* b = MakeNode(4, 5, 6);
    queue->Enqueue(a);
    queue->Enqueue(b);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicQueueNode* first = queue->Dequeue();
    AtomicQueueNode* second = queue->Dequeue();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_TRUE(queue->IsEmpty());

    EXPECT_EQ((std::vector<uintptr_t>{Value(first, 0), Value(first, 1), Value(first, 2)}),
              (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ((std::vector<uintptr_t>{Value(second, 0), Value(second, 1), Value(second, 2)}),
              (std::vector<uintptr_t>{4, 5, 6}));
    // The first node back is the original dummy, the second is A; B is the dummy now.
    EXPECT_NE(first, a);
    EXPECT_NE(first, b);
    EXPECT_EQ(second, a);

    FreeAtomicQueueNode(first);
    FreeAtomicQueueNode(second);
    DestroyAtomicQueue(queue); // frees B, the dummy
}

TEST(AtomicQueue, EnqueuedChainKeepsItsOrderAndNodesCanCirculate)
{
    AtomicQueue queue;
    ASSERT_TRUE(queue.IsValid());
    std::vector<AtomicQueueNode*> nodes;
    for (uintptr_t value = 1; value <= 3; ++value)
        nodes.push_back(MakeNode(value, 0, 0));
    nodes[0]->SetNext(nodes[1]);
    nodes[1]->SetNext(nodes[2]);
    queue.EnqueueChain(nodes[0], nodes[2]);

    // A node that comes out goes straight back in with a new payload.
    AtomicQueueNode* node = queue.Dequeue();
    EXPECT_EQ(Value(node, 0), 1u);
    node->SetData(0, Word(4));
    queue.Enqueue(node);

    std::vector<uintptr_t> order;
    std::vector<AtomicQueueNode*> out;
    while (AtomicQueueNode* next = queue.Dequeue()) {
        order.push_back(Value(next, 0));
        out.push_back(next);
    }
    EXPECT_EQ(order, (std::vector<uintptr_t>{2, 3, 4}));
    for (AtomicQueueNode* each : out)
        FreeAtomicQueueNode(each);
}

// Four producers and four consumers pass numbered payloads through one queue; consumers hand the nodes they
// get back to the producers through a second queue, so nodes circulate as they do in the engine's pools. Every
// payload arrives exactly once, each producer's payloads arrive in the order they were sent, and every node is
// freed exactly once at the end (the address sanitizer checks the last part).
TEST(AtomicQueue, EightThreadsPassEveryPayloadExactlyOnceInProducerOrder)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr uintptr_t kPerProducer = 20000;
    constexpr uintptr_t kTotal = kProducers * kPerProducer;

    struct Context
    {
        AtomicQueue work;
        AtomicQueue spare;
        std::atomic<int> producerIndex{0};
        std::atomic<uintptr_t> received{0};
        std::vector<std::atomic<int>> seen = std::vector<std::atomic<int>>(kTotal);
        std::atomic<bool> outOfOrder{false};
        std::atomic<bool> badPayload{false};
    } context;

    Thread producers[kProducers];
    Thread consumers[kConsumers];
    for (Thread& thread : consumers)
        thread.Run(
            [](void* argument) -> void* {
                Context* context = static_cast<Context*>(argument);
                uintptr_t lastFrom[kProducers] = {};
                while (context->received.load(std::memory_order_relaxed) < kTotal) {
                    AtomicQueueNode* node = context->work.Dequeue();
                    if (!node) {
                        CpuPause();
                        continue;
                    }
                    uintptr_t producer = Value(node, 0);
                    uintptr_t sequence = Value(node, 1);
                    if (producer >= kProducers || sequence == 0 || sequence > kPerProducer ||
                        Value(node, 2) != producer * 31 + sequence) {
                        context->badPayload = true;
                    } else {
                        if (sequence <= lastFrom[producer])
                            context->outOfOrder = true;
                        lastFrom[producer] = sequence;
                        context->seen[producer * kPerProducer + sequence - 1].fetch_add(1);
                    }
                    context->spare.Enqueue(node);
                    context->received.fetch_add(1);
                }
                return nullptr;
            },
            &context);
    for (Thread& thread : producers)
        thread.Run(
            [](void* argument) -> void* {
                Context* context = static_cast<Context*>(argument);
                uintptr_t producer = static_cast<uintptr_t>(context->producerIndex.fetch_add(1));
                for (uintptr_t sequence = 1; sequence <= kPerProducer; ++sequence) {
                    AtomicQueueNode* node = context->spare.Dequeue();
                    if (!node)
                        node = AllocateAtomicQueueNode();
                    node->SetData(0, Word(producer));
                    node->SetData(1, Word(sequence));
                    node->SetData(2, Word(producer * 31 + sequence));
                    context->work.Enqueue(node);
                }
                return nullptr;
            },
            &context);
    for (Thread& thread : producers)
        thread.WaitForExit(false);
    for (Thread& thread : consumers)
        thread.WaitForExit(false);

    EXPECT_FALSE(context.badPayload.load());
    EXPECT_FALSE(context.outOfOrder.load());
    EXPECT_TRUE(context.work.IsEmpty());
    int missing = 0;
    for (std::atomic<int>& count : context.seen)
        missing += count.load() != 1;
    EXPECT_EQ(missing, 0);
    // Each queue frees its own dummy; every other node is on the spare queue now.
    while (AtomicQueueNode* node = context.spare.Dequeue())
        FreeAtomicQueueNode(node);
}
