#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// The counters are process-wide and other tests of this program may have drawn IDs: the checks count from the
// first ID drawn here.
TEST(ResourceIds, StartAfterTheReservedValuesAndAreNeverReused)
{
    RecordingGfxDevice device;
    const TextureID first = device.CreateTextureID();
    EXPECT_GE(first, 11) << "the values up to 10 are reserved";
    const ComputeBufferID firstBuffer = device.CreateComputeBufferID();
    EXPECT_GE(firstBuffer, 1);
    EXPECT_EQ(device.CreateTextureID(), first + 1);
    device.FreeTextureID(first + 1);
    device.FreeComputeBufferID(firstBuffer);
    EXPECT_EQ(device.CreateTextureID(), first + 2) << "a freed ID is not handed out again";
    EXPECT_EQ(device.CreateComputeBufferID(), firstBuffer + 1);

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
    const TextureID next = first + 3;
    std::vector<bool> seen(kThreads * kPerThread, false);
    for (const std::vector<TextureID>& ids : drawn)
        for (TextureID id : ids) {
            ASSERT_GE(id, next);
            ASSERT_LT(id - next, static_cast<TextureID>(seen.size()));
            EXPECT_FALSE(seen[id - next]) << id;
            seen[id - next] = true;
        }
}
