#include "Runtime/Foundation/Threads/EventCount.h"

#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
struct EventCountWaiter
{
    EventCount events;
    Semaphore checked;
    std::atomic<bool> woke{false};
};
} // namespace

TEST(EventCount, SignalGivenAfterTheReadIsNotLost)
{
    EventCount events;
    const uint64_t seen = events.Get();
    events.Signal();
    // Returns at once: the count moved between the read and the wait.
    events.WaitPast(seen);
    EXPECT_EQ(events.Get(), seen + 1);
}

TEST(EventCount, BlockedWaiterWakesOnSignal)
{
    EventCountWaiter shared;
    Thread waiter;
    waiter.Run(
        [](void* argument) -> void* {
            EventCountWaiter* shared = static_cast<EventCountWaiter*>(argument);
            const uint64_t seen = shared->events.Get();
            shared->checked.Signal();
            shared->events.WaitPast(seen);
            shared->woke.store(true);
            return nullptr;
        },
        &shared);
    shared.checked.WaitForSignal();
    EXPECT_FALSE(shared.woke.load()) << "nothing was signalled yet";
    shared.events.Signal();
    waiter.WaitForExit(false);
    EXPECT_TRUE(shared.woke.load());
}
