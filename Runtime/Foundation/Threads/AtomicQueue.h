#pragma once

#include "Runtime/Foundation/Threads/AtomicOps.h"

#include <cstddef>

// Node of an AtomicQueue: a next link and three pointer-sized payload words. Nodes circulate: a dequeue hands
// back another node than the one enqueued, carrying that node's payload. Every word is read and written
// atomically because a dequeuer that lost its race may still read a node that its new owner is filling.
class alignas(16) AtomicQueueNode
{
public:
    static constexpr size_t kDataWords = 3;

    void* GetData(size_t index) const { return __atomic_load_n(&m_Data[index], __ATOMIC_RELAXED); }
    void SetData(size_t index, void* value) { __atomic_store_n(&m_Data[index], value, __ATOMIC_RELAXED); }

    // Links of a chain that is still private to the calling thread (for EnqueueChain).
    AtomicQueueNode* GetNext() const { return __atomic_load_n(&m_Next, __ATOMIC_RELAXED); }
    void SetNext(AtomicQueueNode* next) { __atomic_store_n(&m_Next, next, __ATOMIC_RELAXED); }

private:
    friend class AtomicQueue;

    AtomicQueueNode* m_Next;
    void* m_Data[kDataWords];
};
static_assert(sizeof(AtomicQueueNode) == 4 * sizeof(void*), "a queue node is a link and three payload words");

// Allocates a queue node (label kMemThread, aligned to 16); null when out of memory.
AtomicQueueNode* AllocateAtomicQueueNode();
void FreeAtomicQueueNode(AtomicQueueNode* node);

// Lock-free first-in first-out queue of many producers and many consumers. It always holds one dummy node: the
// head names it and the queue is empty when the dummy has no next. Producers swap the tail and then link the
// previous tail to their node, so a dequeue may see the queue end early while an enqueue is in progress.
// Nodes must stay valid memory while the queue lives (users keep them in pools).
class AtomicQueue
{
public:
    // Allocates the first dummy node; IsValid tells whether that succeeded.
    AtomicQueue();
    // Frees the node that the tail names (the dummy once the queue is drained).
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    // Producers swap the tail while others ask: read it atomically.
    bool IsValid() const { return __atomic_load_n(&m_Tail, __ATOMIC_RELAXED) != nullptr; }

    void Enqueue(AtomicQueueNode* node) { EnqueueChain(node, node); }
    // first..last must already be linked with SetNext.
    void EnqueueChain(AtomicQueueNode* first, AtomicQueueNode* last);
    // Returns a node holding the payload of the oldest entry, or null when the queue is (momentarily) empty.
    AtomicQueueNode* Dequeue();
    bool IsEmpty() const;

private:
    // Consumers swap the head and producers the tail: on one cache line each would stall the other.
    alignas(64) TaggedPointer m_Head;
    alignas(64) AtomicQueueNode* m_Tail;
};

// A queue in its own block (label kMemThread); null when out of memory.
AtomicQueue* CreateAtomicQueue();
void DestroyAtomicQueue(AtomicQueue* queue);
