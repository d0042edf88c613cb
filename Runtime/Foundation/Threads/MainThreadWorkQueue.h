#pragma once

#include "Runtime/Foundation/Threads/AtomicQueue.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"

// One piece of work for the main thread. Allocated with kMemMessageLoop; the queue owns it once enqueued and
// destroys and frees it after running it.
class MainThreadWorkItem
{
public:
    virtual ~MainThreadWorkItem() = default;
    virtual void Run() = 0;
};

// Work that any thread hands to the main thread: a lock-free queue of nodes, each carrying one item, and a
// lock-free pool of free nodes, so that a steady flow of work allocates nothing.
class MainThreadWorkQueue
{
public:
    static constexpr int kInitialFreeNodes = 8;

    MainThreadWorkQueue();
    // Items still queued are destroyed without running: nobody is left to run them.
    ~MainThreadWorkQueue();
    MainThreadWorkQueue(const MainThreadWorkQueue&) = delete;
    MainThreadWorkQueue& operator=(const MainThreadWorkQueue&) = delete;

    // Any thread; takes the item. False when no node could be had: the item is then destroyed without running.
    bool Enqueue(MainThreadWorkItem* item);
    // Main thread: runs items oldest first until the queue is empty, items queued meanwhile included.
    void Drain();
    bool IsEmpty() const { return m_Queue.IsEmpty(); }

private:
    AtomicQueueNode* TakeNode();
    void ReturnNode(AtomicQueueNode* node);

    AtomicQueue m_Queue;
    AtomicStack m_FreeNodes;
};

// Destroys and frees an item of kMemMessageLoop.
void DeleteMainThreadWorkItem(MainThreadWorkItem* item);

// The process-wide queue, an entry of the start-up table (label kMemMessageLoop): made by the create run and
// destroyed by the destroy run. Work posted before the create run (or after a destroy run) makes it at once, so
// that nothing posted is lost. Null only when out of memory. No thread may post while the destroy run runs.
MainThreadWorkQueue* GetMainThreadWorkQueue();
