#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Threads/AtomicList.h"
#include "Runtime/Foundation/Threads/AtomicQueue.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"

#include <atomic>
#include <cstdint>

// Records the scheduler recycles through lock-free pools. Internal to the job system and its batches.

// Bit 31 of a range node's index word marks it as a range job.
constexpr uint32_t kRangeJobBit = 0x80000000u;
// Bit 31 of a bundle's remaining count: a queue still refers to the bundle.
constexpr uint32_t kQueueHold = 0x80000000u;
constexpr uint32_t kRemainingMask = 0x7FFFFFFFu;

// One job, or a waiter (function WakeWaiterJob, user data a Semaphore) in a started bundle's dependents.
struct JobNode : AtomicNode
{
    union {
        JobFunction plain;
        JobRangeFunction range;
    } function;
    void* userData;
    uint32_t indexWord;
    JobBundle* bundle;
    // Range jobs only: the node runs this many consecutive indices from its own.
    uint32_t indexCount;
};

// Jobs scheduled together; complete once every job and the completion function have run. Its pool link is
// the AtomicNode base. Fields that a waiter may read while the bundle is being recycled are atomic.
struct JobBundle : AtomicNode
{
    // Head and generation: tag == ticket - 2: scheduled, head = its jobs; ticket - 1: started, head = its
    // dependents; >= ticket: complete.
    AtomicList jobList;
    // Jobs not yet finished, plus one for a completion function, plus kQueueHold.
    std::atomic<uint32_t> remaining;
    JobNode* lastNode;
    JobFunction completion;
    void* completionUserData;
    AtomicQueueNode* queueNode;
    std::atomic<JobBundle*> dependency;
    std::atomic<JobTicketValue> dependencyValue;
    // Job nodes of this use, fixed at creation (the remaining count changes as they run).
    uint32_t jobCount;
    std::atomic<int> mode;
    // Main-thread bundles keep their jobs here from scheduling until the main thread claims them, so that
    // their list can take dependents like any started bundle's.
    std::atomic<JobNode*> mainThreadJobs;

    // The generation, then an acquiring read of the head: the head shares its address with the word's
    // compare-exchange, so a thread that sees a bundle complete also sees everything its jobs wrote.
    JobTicketValue GetTag() const
    {
        const JobTicketValue tag = jobList.GetTag();
        (void)jobList.GetHead();
        return tag;
    }
};

inline JobNode* NextJob(const JobNode* node)
{
    return static_cast<JobNode*>(LoadNext(node));
}

// The process-wide pools shared by every scheduler, each thread reusing what it gave back before it reaches
// them. A pool miss allocates (label kMemThread, alignment 16).
JobNode* AcquireJobNode();
void ReleaseJobNode(JobNode* node);
void ReleaseJobNodeChain(JobNode* first, JobNode* last);
// A bundle with its queue node, its generation kept from its last use, and an empty job list.
JobBundle* AcquireJobBundle();
void RecycleJobBundle(JobBundle* bundle);
// Hands the calling thread's own records to the shared pools; runs by itself when a thread ends.
void ReleaseThreadJobPoolFronts();
// Frees the job nodes the shared pool and the calling thread hold now (bundles stay pooled); only while no
// scheduler uses them.
void FreeJobPools();
