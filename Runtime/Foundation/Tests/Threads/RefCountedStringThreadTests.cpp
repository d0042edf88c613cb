#include "Runtime/Foundation/Strings/RefCountedString.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(RefCountedStringThreads, CopiesOnManyThreadsKeepTheCountExact)
{
    RefCountedString shared;
    shared.Set("a name shared by every thread", kMemString);
    ASSERT_EQ(shared.GetRefCount(), 1);

    const int kThreads = 4;
    const int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared] {
            RefCountedString held[4];
            for (int round = 0; round < kRounds; ++round) {
                RefCountedString& slot = held[round % 4];
                slot = shared;
                if (round % 3 == 0)
                    slot.Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.GetRefCount(), 1);
    EXPECT_STREQ(shared.c_str(), "a name shared by every thread");
}
