#include "Runtime/Foundation/Jobs/JobBundle.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <new>

namespace {
// Job nodes are never freed while a scheduler lives: a stale pop may still read a pooled record's link. Bundles
// are never freed at all: a ticket names its bundle for as long as someone keeps it, and asking it must stay
// safe after every scheduler is gone (the bundle's generation has moved on, so it answers done). The pool
// keeps them reachable and reuses them for the next scheduler.
// Each pool's head on its own cache line: submitters pop bundles while workers push nodes back.
alignas(64) AtomicStack g_JobNodePool;
alignas(64) AtomicStack g_JobBundlePool;

JobBundle* AllocateJobBundle()
{
    AtomicQueueNode* queueNode = AllocateAtomicQueueNode();
    if (!queueNode)
        return nullptr;
    void* block = AllocateWithLabel(sizeof(JobBundle), kMemThread, alignof(JobBundle), "", __LINE__);
    if (!block) {
        FreeAtomicQueueNode(queueNode);
        return nullptr;
    }
    JobBundle* bundle = new (block) JobBundle();
    StoreNext(bundle, nullptr);
    bundle->queueNode = queueNode;
    return bundle;
}
} // namespace

JobNode* AcquireJobNode()
{
    if (AtomicNode* pooled = g_JobNodePool.Pop())
        return static_cast<JobNode*>(pooled);
    void* block = AllocateWithLabel(sizeof(JobNode), kMemThread, 16, "", __LINE__);
    if (!block)
        return nullptr;
    JobNode* node = new (block) JobNode();
    StoreNext(node, nullptr);
    return node;
}

void ReleaseJobNode(JobNode* node)
{
    g_JobNodePool.Push(node);
}

void ReleaseJobNodeChain(JobNode* first, JobNode* last)
{
    g_JobNodePool.PushChain(first, last);
}

JobBundle* AcquireJobBundle()
{
    if (AtomicNode* pooled = g_JobBundlePool.Pop())
        return static_cast<JobBundle*>(pooled);
    return AllocateJobBundle();
}

void RecycleJobBundle(JobBundle* bundle)
{
    g_JobBundlePool.Push(bundle);
}

void FreeJobPools()
{
    for (AtomicNode* node = g_JobNodePool.PopAll(); node;) {
        AtomicNode* next = LoadNext(node);
        JobNode* jobNode = static_cast<JobNode*>(node);
        jobNode->~JobNode();
        FreeWithLabel(jobNode, kMemThread);
        node = next;
    }
}
