#include "Runtime/Foundation/Threads/MainThreadWorkQueue.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {
constexpr size_t kItemWord = 0;

MainThreadWorkItem* ItemOfNode(const AtomicQueueNode* node)
{
    return static_cast<MainThreadWorkItem*>(node->GetData(kItemWord));
}
} // namespace

void DeleteMainThreadWorkItem(MainThreadWorkItem* item)
{
    DeleteWithLabel(item, kMemMessageLoop);
}

MainThreadWorkQueue::MainThreadWorkQueue()
{
    for (int index = 0; index < kInitialFreeNodes; ++index)
        if (AtomicQueueNode* node = AllocateAtomicQueueNode())
            ReturnNode(node);
}

MainThreadWorkQueue::~MainThreadWorkQueue()
{
    if (m_Queue.IsValid())
        while (AtomicQueueNode* node = m_Queue.Dequeue()) {
            DeleteMainThreadWorkItem(ItemOfNode(node));
            FreeAtomicQueueNode(node);
        }
    AtomicNode* free = m_FreeNodes.PopAll();
    while (free) {
        AtomicNode* next = LoadNext(free);
        free->~AtomicNode();
        FreeAtomicQueueNode(new (static_cast<void*>(free)) AtomicQueueNode);
        free = next;
    }
}

// Nodes come from the queue's own node allocator: a dequeue hands back the queue's first dummy node too, and
// every node must go back with the label it was taken with.
AtomicQueueNode* MainThreadWorkQueue::TakeNode()
{
    if (AtomicNode* free = m_FreeNodes.Pop()) {
        free->~AtomicNode();
        return new (static_cast<void*>(free)) AtomicQueueNode;
    }
    return AllocateAtomicQueueNode();
}

void MainThreadWorkQueue::ReturnNode(AtomicQueueNode* node)
{
    node->~AtomicQueueNode();
    m_FreeNodes.Push(new (static_cast<void*>(node)) AtomicNode{nullptr});
}

bool MainThreadWorkQueue::Enqueue(MainThreadWorkItem* item)
{
    if (!item)
        return false;
    AtomicQueueNode* node = m_Queue.IsValid() ? TakeNode() : nullptr;
    if (!node) {
        DeleteMainThreadWorkItem(item);
        return false;
    }
    for (size_t index = 0; index < AtomicQueueNode::kDataWords; ++index)
        node->SetData(index, nullptr);
    node->SetData(kItemWord, item);
    m_Queue.Enqueue(node);
    return true;
}

void MainThreadWorkQueue::Drain()
{
    if (!m_Queue.IsValid())
        return;
    while (AtomicQueueNode* node = m_Queue.Dequeue()) {
        MainThreadWorkItem* item = ItemOfNode(node);
        // The node goes back first: the item may queue more work.
        ReturnNode(node);
        item->Run();
        DeleteMainThreadWorkItem(item);
    }
}

namespace {
constinit RuntimeStatic<MainThreadWorkQueue> g_WorkQueue(kMemMessageLoop, 16, "", "");
// Posting threads read this, never the record: it is set only once the queue is whole.
std::atomic<MainThreadWorkQueue*> g_PublishedWorkQueue{nullptr};
std::mutex g_WorkQueueLifetimeLock;

void CreateWorkQueue(void* record)
{
    std::lock_guard<std::mutex> lock(g_WorkQueueLifetimeLock);
    RuntimeStatic<MainThreadWorkQueue>::Create(record);
    g_PublishedWorkQueue.store(static_cast<RuntimeStatic<MainThreadWorkQueue>*>(record)->Get(),
                               std::memory_order_release);
}

void DestroyWorkQueue(void* record)
{
    std::lock_guard<std::mutex> lock(g_WorkQueueLifetimeLock);
    g_PublishedWorkQueue.store(nullptr, std::memory_order_release);
    RuntimeStatic<MainThreadWorkQueue>::Destroy(record);
}

StartupRegistrar g_WorkQueueEntry(CreateWorkQueue, DestroyWorkQueue, 0, &g_WorkQueue);
} // namespace

MainThreadWorkQueue* GetMainThreadWorkQueue()
{
    if (MainThreadWorkQueue* queue = g_PublishedWorkQueue.load(std::memory_order_acquire))
        return queue;
    CreateWorkQueue(&g_WorkQueue);
    return g_PublishedWorkQueue.load(std::memory_order_acquire);
}
