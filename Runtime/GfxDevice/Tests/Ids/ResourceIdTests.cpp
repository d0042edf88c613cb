#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The counters are process-wide, so this program holds the only test that draws IDs: it sees the first ones.
TEST(ResourceIds, StartAfterTheReservedValuesAndAreNeverReused)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.CreateTextureID(), 11);
    EXPECT_EQ(device.CreateComputeBufferID(), 1);
    EXPECT_EQ(device.CreateTextureID(), 12);
    device.FreeTextureID(12);
    device.FreeComputeBufferID(1);
    EXPECT_EQ(device.CreateTextureID(), 13) << "a freed ID is not handed out again";
    EXPECT_EQ(device.CreateComputeBufferID(), 2);

    // Loading threads draw IDs too: every ID stays unique.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1000;
    std::vector<std::vector<TextureID>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&device, &drawn, thread] {
            for (int index = 0; index < kPerThread; ++index)
                drawn[thread].push_back(device.CreateTextureID());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<bool> seen(14 + kThreads * kPerThread, false);
    for (const std::vector<TextureID>& ids : drawn)
        for (TextureID id : ids) {
            ASSERT_GE(id, 14);
            ASSERT_LT(id, static_cast<TextureID>(seen.size()));
            EXPECT_FALSE(seen[id]) << id;
            seen[id] = true;
        }
}
