#include "Runtime/Foundation/Jobs/JobBundle.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <new>

namespace {
// Job nodes are never freed while a scheduler lives: a stale pop may still read a pooled record's link. Bundles
// are never freed at all: a ticket names its bundle for as long as someone keeps it, and asking it must stay
// safe after every scheduler is gone (the bundle's generation has moved on, so it answers done). The pool
// keeps them reachable and reuses them for the next scheduler.
// Each pool's head on its own cache line: submitters pop bundles while workers push nodes back.
alignas(64) AtomicStack g_JobNodePool;
alignas(64) AtomicStack g_JobBundlePool;

// Each thread keeps the records it gives back in a small front of its own and reuses them from there; the
// shared pools see runs of records, so that one compare-exchange on their contended heads serves dozens of
// jobs. A thread that needs more than it gives back takes the shared pool's whole content at once.
constexpr uint32_t kFrontBatch = 32;
// Bundles and job nodes start a cache line each: two records on one line are mostly in use on two threads at
// once (one submitting, one running or recycling), and every write to either would take the line from the other.
constexpr size_t kRecordAlignment = 64;
constexpr uint32_t kFrontCapacity = 2 * kFrontBatch;

struct PoolFront
{
    // What this thread gave back, counted; a front this full hands its newest kFrontBatch records on.
    AtomicNode* given;
    uint32_t givenCount;
    // What it last took from the shared pool, uncounted: only this thread draws on it.
    AtomicNode* taken;
};

struct JobPoolFronts
{
    PoolFront nodes;
    PoolFront bundles;
    // The thread's release at exit is registered.
    bool armed;
};
// Constant-initialised and trivially destructible: usable without a check and after other thread-local
// records have gone.
thread_local constinit JobPoolFronts t_JobPoolFronts{};

AtomicNode* PopFrom(AtomicNode*& list)
{
    AtomicNode* node = list;
    if (node)
        list = LoadNext(node);
    return node;
}

// Asks for the lines of a record about to be written, in the exclusive state: a plain prefetch would fetch
// them shared and the first store would still wait for the other copies to go. Both ends of the record, since
// pooled records are not aligned to lines.
void PrefetchForWrite(const void* record, size_t size)
{
    const char* first = static_cast<const char*>(record);
    asm volatile("prefetchw %0" : : "m"(*first));
    asm volatile("prefetchw %0" : : "m"(first[size - 1]));
}

AtomicNode* TakeFromFront(PoolFront& front, AtomicStack& pool, size_t recordSize)
{
    if (AtomicNode* node = PopFrom(front.given)) {
        --front.givenCount;
        return node;
    }
    if (!front.taken)
        front.taken = pool.PopAll();
    AtomicNode* node = PopFrom(front.taken);
    // The records taken were last written by other threads: fetching the next one now hides most of the miss
    // from the next take.
    if (front.taken)
        PrefetchForWrite(front.taken, recordSize);
    return node;
}

void GiveToFront(PoolFront& front, AtomicStack& pool, AtomicNode* first, AtomicNode* last, uint32_t count)
{
    StoreNext(last, front.given);
    front.given = first;
    front.givenCount += count;
    if (front.givenCount < kFrontCapacity)
        return;
    AtomicNode* runLast = front.given;
    for (uint32_t index = 1; index < kFrontBatch; ++index)
        runLast = LoadNext(runLast);
    AtomicNode* run = front.given;
    front.given = LoadNext(runLast);
    front.givenCount -= kFrontBatch;
    pool.PushChain(run, runLast);
}

void HandBackList(AtomicNode*& list, AtomicStack& pool)
{
    if (!list)
        return;
    AtomicNode* last = list;
    while (AtomicNode* next = LoadNext(last))
        last = next;
    pool.PushChain(list, last);
    list = nullptr;
}

void HandBackFront(PoolFront& front, AtomicStack& pool)
{
    // What the thread gave back last ends on top: it is the likeliest still in a cache.
    HandBackList(front.taken, pool);
    HandBackList(front.given, pool);
    front.givenCount = 0;
}

// Hands a thread's fronts back when the thread ends.
struct JobPoolFrontsRelease
{
    bool used = false;
    ~JobPoolFrontsRelease() { ReleaseThreadJobPoolFronts(); }
};
thread_local JobPoolFrontsRelease t_JobPoolFrontsRelease;

JobPoolFronts& ThreadFronts()
{
    JobPoolFronts& fronts = t_JobPoolFronts;
    if (__builtin_expect(!fronts.armed, 0)) {
        t_JobPoolFrontsRelease.used = true;
        fronts.armed = true;
    }
    return fronts;
}

uint32_t ChainLength(const AtomicNode* first, const AtomicNode* last)
{
    uint32_t count = 1;
    for (const AtomicNode* node = first; node != last; node = LoadNext(node))
        ++count;
    return count;
}

JobBundle* AllocateJobBundle()
{
    AtomicQueueNode* queueNode = AllocateAtomicQueueNode();
    if (!queueNode)
        return nullptr;
    void* block = AllocateWithLabel(sizeof(JobBundle), kMemThread, kRecordAlignment, "", __LINE__);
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
    if (AtomicNode* pooled = TakeFromFront(ThreadFronts().nodes, g_JobNodePool, sizeof(JobNode)))
        return static_cast<JobNode*>(pooled);
    void* block = AllocateWithLabel(sizeof(JobNode), kMemThread, kRecordAlignment, "", __LINE__);
    if (!block)
        return nullptr;
    JobNode* node = new (block) JobNode();
    StoreNext(node, nullptr);
    return node;
}

void ReleaseJobNode(JobNode* node)
{
    GiveToFront(ThreadFronts().nodes, g_JobNodePool, node, node, 1);
}

void ReleaseJobNodeChain(JobNode* first, JobNode* last)
{
    GiveToFront(ThreadFronts().nodes, g_JobNodePool, first, last, ChainLength(first, last));
}

JobBundle* AcquireJobBundle()
{
    if (AtomicNode* pooled = TakeFromFront(ThreadFronts().bundles, g_JobBundlePool, sizeof(JobBundle))) {
        JobBundle* bundle = static_cast<JobBundle*>(pooled);
        // Its queue node was last written by the thread that dequeued it: fetched while the bundle is filled.
        PrefetchForWrite(bundle->queueNode, sizeof(AtomicQueueNode));
        return bundle;
    }
    return AllocateJobBundle();
}

void RecycleJobBundle(JobBundle* bundle)
{
    GiveToFront(ThreadFronts().bundles, g_JobBundlePool, bundle, bundle, 1);
}

void ReleaseThreadJobPoolFronts()
{
    HandBackFront(t_JobPoolFronts.nodes, g_JobNodePool);
    HandBackFront(t_JobPoolFronts.bundles, g_JobBundlePool);
}

void FreeJobPools()
{
    ReleaseThreadJobPoolFronts();
    for (AtomicNode* node = g_JobNodePool.PopAll(); node;) {
        AtomicNode* next = LoadNext(node);
        JobNode* jobNode = static_cast<JobNode*>(node);
        jobNode->~JobNode();
        FreeWithLabel(jobNode, kMemThread);
        node = next;
    }
}
