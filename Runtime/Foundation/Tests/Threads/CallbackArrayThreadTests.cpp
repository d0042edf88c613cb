#include "Runtime/Foundation/Utilities/CallbackArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
std::atomic<int> g_Calls{0};

void CountCall(int)
{
    g_Calls.fetch_add(1, std::memory_order_relaxed);
}

void OtherCall(int)
{
}
} // namespace

TEST(CallbackArrayThreads, RemovalWhileAnotherThreadFiresNeverCallsAClearedSlot)
{
    // A full registry: removing its first entry shifts every other one and clears the last slot, a long window
    // for a thread that fires meanwhile.
    static constinit CallbackArray<void (*)(int)> callbacks;
    for (int index = 1; index < kMaxCallback; ++index)
        callbacks.Register(&OtherCall);
    std::atomic<bool> stop{false};
    std::thread firing([&] {
        while (!stop.load(std::memory_order_relaxed))
            callbacks.Invoke(1);
    });
    for (int round = 0; round < 100000; ++round) {
        callbacks.Register(&CountCall);
        callbacks.Unregister(&OtherCall);
        callbacks.Register(&OtherCall);
        callbacks.Unregister(&CountCall);
    }
    stop.store(true);
    firing.join();
    EXPECT_EQ(callbacks.GetCount(), kMaxCallback - 1);
    EXPECT_GT(g_Calls.load(), 0);
    while (callbacks.GetCount() > 0)
        callbacks.Unregister(&OtherCall);
}
