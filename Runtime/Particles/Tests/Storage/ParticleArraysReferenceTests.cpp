#include "Runtime/Particles/ParticleArrays.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Stands in for a render module: counts its destructions and notes their order and thread.
struct DestructionLog
{
    std::atomic<int> destroyed{0};
    std::atomic<int> onMainThread{0};
    int order[ParticleRenderModules::kSlotCount] = {};
};

struct TrackedModule
{
    TrackedModule(DestructionLog* inLog, int inSlot) : log(inLog), slot(inSlot) {}
    ~TrackedModule()
    {
        int position = log->destroyed.fetch_add(1, std::memory_order_acq_rel);
        if (position < ParticleRenderModules::kSlotCount)
            log->order[position] = slot;
        if (IsMainThread())
            log->onMainThread.fetch_add(1, std::memory_order_relaxed);
    }
    DestructionLog* log;
    int slot;
};

// A shared block with particles, optional channels, events and all eight modules.
ParticleArrays* MakeSharedBlock(DestructionLog& log)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    if (!arrays)
        return nullptr;
    (void)arrays->EnableAngularVelocity();
    (void)arrays->Enable3DRotation();
    (void)arrays->SetEmitAccumulatorCount(2);
    (void)arrays->Resize(300);
    arrays->SetRecordCollisionEvents(true);
    arrays->AddCollisionEvent(ParticleCollisionEvent{});
    for (int slot = 0; slot < ParticleRenderModules::kSlotCount; ++slot)
        arrays->renderModules.Adopt(ParticleRenderModules::Slot(slot),
                                    NewWithLabel<TrackedModule>(kMemParticles, &log, slot), kMemParticles);
    return arrays;
}

struct JobHold
{
    ParticleArrays* arrays = nullptr;
    std::atomic<int> destroyedHere{0};
};

// What a geometry job does at its end: read the particles, then let go of its reference.
void ReleaseJob(void* userData)
{
    JobHold* hold = static_cast<JobHold*>(userData);
    volatile float sum = 0.0f;
    for (float value : hold->arrays->rotationX)
        sum = sum + value;
    if (hold->arrays->Release())
        hold->destroyedHere.fetch_add(1, std::memory_order_relaxed);
}

class ParticleArraysReferenceTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyJobSystem(); }
};
} // namespace

TEST_F(ParticleArraysReferenceTest, TheSystemsOwnReleaseDestroysTheModulesInSlotOrder)
{
    DestructionLog log;
    ParticleArrays* arrays = MakeSharedBlock(log);
    ASSERT_NE(arrays, nullptr);
    arrays->Retain();
    EXPECT_EQ(arrays->GetReferenceCount(), 2);
    EXPECT_FALSE(arrays->Release());
    EXPECT_EQ(log.destroyed.load(), 0);
    EXPECT_TRUE(arrays->Release());
    ASSERT_EQ(log.destroyed.load(), ParticleRenderModules::kSlotCount);
    for (int k = 0; k < ParticleRenderModules::kSlotCount; ++k)
        EXPECT_EQ(log.order[k], k);
}

// The system lets go first; the job that still reads the particles frees everything, once, on its worker.
TEST_F(ParticleArraysReferenceTest, ALastReferenceDroppedOnAWorkerFreesEverythingOnce)
{
    CreateJobSystem(2);
    DestructionLog log;
    JobHold hold;
    hold.arrays = MakeSharedBlock(log);
    ASSERT_NE(hold.arrays, nullptr);
    hold.arrays->Retain();                // the geometry job's reference
    EXPECT_FALSE(hold.arrays->Release()); // the system is destroyed
    EXPECT_EQ(log.destroyed.load(), 0);

    JobTicket ticket;
    SubmitJob(ticket, &ReleaseJob, &hold);
    // Not waiting on the ticket, which would let this thread run the job itself.
    while (!IsJobTicketDone(ticket))
        std::this_thread::yield();
    WaitForJobTicket(ticket);

    EXPECT_EQ(hold.destroyedHere.load(), 1);
    EXPECT_EQ(log.destroyed.load(), ParticleRenderModules::kSlotCount);
    EXPECT_EQ(log.onMainThread.load(), 0);
    for (int k = 0; k < ParticleRenderModules::kSlotCount; ++k)
        EXPECT_EQ(log.order[k], k);
}

// Many jobs and the system let go at once: exactly one of them destroys the block and its modules.
TEST_F(ParticleArraysReferenceTest, ConcurrentReleasesDestroyExactlyOnce)
{
    CreateJobSystem(4);
    constexpr int kJobs = 16;
    for (int round = 0; round < 20; ++round) {
        DestructionLog log;
        ParticleArrays* arrays = MakeSharedBlock(log);
        ASSERT_NE(arrays, nullptr);
        std::vector<JobHold> holds(kJobs);
        std::vector<JobListEntry> jobs(kJobs);
        for (int j = 0; j < kJobs; ++j) {
            arrays->Retain();
            holds[j].arrays = arrays;
            jobs[j] = JobListEntry{&ReleaseJob, &holds[j]};
        }
        JobTicket ticket;
        SubmitJobList(ticket, jobs.data(), kJobs);
        bool systemDestroyed = arrays->Release();
        WaitForJobTicket(ticket);

        int destroyers = systemDestroyed ? 1 : 0;
        for (const JobHold& hold : holds)
            destroyers += hold.destroyedHere.load();
        ASSERT_EQ(destroyers, 1) << "round " << round;
        ASSERT_EQ(log.destroyed.load(), ParticleRenderModules::kSlotCount) << "round " << round;
    }
}

TEST(ParticleRenderModulesTest, AdoptingIntoAFilledSlotDestroysTheFormerModule)
{
    DestructionLog log;
    {
        ParticleRenderModules modules;
        TrackedModule* first = NewWithLabel<TrackedModule>(kMemParticles, &log, 0);
        modules.Adopt(ParticleRenderModules::kUVModule, first, kMemParticles);
        EXPECT_EQ(modules.Get<TrackedModule>(ParticleRenderModules::kUVModule), first);
        modules.Adopt(ParticleRenderModules::kUVModule, NewWithLabel<TrackedModule>(kMemParticles, &log, 1),
                      kMemParticles);
        EXPECT_EQ(log.destroyed.load(), 1);
        EXPECT_EQ(modules.Find(ParticleRenderModules::kColorModule), nullptr);
    }
    EXPECT_EQ(log.destroyed.load(), 2);
}
