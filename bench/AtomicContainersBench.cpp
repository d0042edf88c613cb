// Throughput of the lock-free stack and queue, alone and with several threads on one structure.
#include "Runtime/Foundation/Threads/AtomicQueue.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
struct alignas(16) BenchNode : AtomicNode
{
    long payload;
};

AtomicStack g_Stack;
std::vector<BenchNode> g_StackNodes(1024);

AtomicQueue* g_Queue = nullptr;

void StackPushPop(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_Stack.Clear();
        for (BenchNode& node : g_StackNodes)
            g_Stack.Push(&node);
    }
    for (auto _ : state) {
        AtomicNode* node = g_Stack.Pop();
        if (node)
            g_Stack.Push(node);
        benchmark::DoNotOptimize(node);
    }
    state.SetItemsProcessed(state.iterations());
    // The loop ends with a barrier of all threads: every node went back, none was lost or doubled.
    if (state.thread_index() == 0) {
        size_t nodes = 0;
        while (g_Stack.Pop())
            ++nodes;
        CheckEqual(state, nodes, g_StackNodes.size(), "the nodes on the stack after the pops and pushes");
    }
}
BENCHMARK(StackPushPop)->ThreadRange(1, 8)->UseRealTime();

void QueueEnqueueDequeue(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_Queue = CreateAtomicQueue();
        for (int index = 0; index < 64; ++index)
            g_Queue->Enqueue(AllocateAtomicQueueNode());
    }
    for (auto _ : state) {
        AtomicQueueNode* node = g_Queue->Dequeue();
        if (node) {
            node->SetData(0, node);
            g_Queue->Enqueue(node);
        }
        benchmark::DoNotOptimize(node);
    }
    state.SetItemsProcessed(state.iterations());
    // The loop ends with a barrier of all threads, so the queue is no longer in use here.
    if (state.thread_index() == 0) {
        size_t nodes = 0;
        while (AtomicQueueNode* node = g_Queue->Dequeue()) {
            FreeAtomicQueueNode(node);
            ++nodes;
        }
        // Every node went back, none was lost or doubled (the queue keeps one as its dummy).
        CheckWork(state, nodes == 63 || nodes == 64, "the nodes in the queue after the round trips");
        DestroyAtomicQueue(g_Queue);
        g_Queue = nullptr;
    }
}
BENCHMARK(QueueEnqueueDequeue)->ThreadRange(1, 8)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv);
}
