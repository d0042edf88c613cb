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
    std::atomic<int> firings{0};
    std::thread firing([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            callbacks.Invoke(1);
            firings.fetch_add(1, std::memory_order_relaxed);
        }
    });
    while (firings.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 100000; ++round) {
        callbacks.Register(&CountCall);
        callbacks.Unregister(&OtherCall);
        callbacks.Register(&OtherCall);
        callbacks.Unregister(&CountCall);
    }
    stop.store(true);
    firing.join();
    EXPECT_EQ(callbacks.GetCount(), kMaxCallback - 1);
    while (callbacks.GetCount() > 0)
        callbacks.Unregister(&OtherCall);
}
