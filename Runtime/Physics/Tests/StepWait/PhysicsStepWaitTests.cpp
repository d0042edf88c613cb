// How the main thread waits for a physics step that runs on the job system: it helps with ready jobs, and
// otherwise sleeps until the step's completion task has run.
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Jobs that hold every worker of the job system until released.
class BusyWorkers
{
public:
    explicit BusyWorkers(unsigned int count) : m_Tickets(count)
    {
        for (JobTicket& ticket : m_Tickets)
            SubmitJob(ticket, &Hold, this);
        while (m_Started.load() < static_cast<int>(count))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyWorkers()
    {
        m_Released.store(true);
        m_Released.notify_all();
        for (JobTicket& ticket : m_Tickets)
            WaitForJobTicket(ticket);
    }

private:
    static void Hold(void* data)
    {
        auto* self = static_cast<BusyWorkers*>(data);
        self->m_Started.fetch_add(1);
        self->m_Released.wait(false);
    }

    std::vector<JobTicket> m_Tickets;
    std::atomic<int> m_Started{0};
    std::atomic<bool> m_Released{false};
};
} // namespace

TEST(PhysicsCompletionTaskTest, TheWaitSleepsUntilAnotherThreadRunsTheTask)
{
    PxTaskManager manager(nullptr);
    PhysicsCompletionTask task;
    task.Prepare(manager);
    EXPECT_FALSE(task.IsDone());
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        task.run();
    });
    const double before = ThreadCpuSeconds();
    task.Wait();
    const double spent = ThreadCpuSeconds() - before;
    worker.join();
    EXPECT_TRUE(task.IsDone());
    // Asleep, not polling: a sliver of the 200 ms in processor time.
    EXPECT_LT(spent, 0.02);

    // Prepared again, it waits again; already run, it returns at once.
    task.Prepare(manager);
    EXPECT_FALSE(task.IsDone());
    task.run();
    task.Wait();
    EXPECT_TRUE(task.IsDone());
}

using PhysicsStepWaitTest = PhysicsTest;

// Each case: the step's kit tasks can only run on the main thread, which must run them instead of sleeping.
TEST_F(PhysicsStepWaitTest, TheStepCompletesWhenOnlyTheMainThreadCanRunItsTasks)
{
    for (const int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        CreateJobSystem(workers);
        StartPhysics();
        PhysicsManager& manager = LoadManager();
        AddStatic(PxVec3(0, 0, 0));
        PxRigidDynamic* box = AddBox(PxVec3(0, 3, 0));
        {
            // With workers, every one of them is held by another job for the whole run.
            BusyWorkers busy(static_cast<unsigned int>(workers));
            for (int step = 0; step < 100; ++step)
                manager.Step(0.02f);
        }
        EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.1f);
        EXPECT_EQ(CountPhysicsKitCalls("PxScene::simulate 0.02"), 100u);
        StopPhysics();
        DestroyJobSystem();
        ResetPhysicsKitStandIn();
    }
}
