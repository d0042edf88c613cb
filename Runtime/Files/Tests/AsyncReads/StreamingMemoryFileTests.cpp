#include "Runtime/Files/MemoryFileData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace streaming_memory_file_tests {
constexpr size_t kChunk = StreamingMemoryFileData::kDefaultChunkSize;

TEST(StreamingMemoryFileData, BoundedWriterWaitsForTheConsumerToRelease)
{
    StreamingMemoryFileData* store = CreateMemoryFileData<StreamingMemoryFileData>(kMemFile);
    store->SetBounded(true);
    // One byte more than seven chunks: the next write must wait.
    const size_t ahead = StreamingMemoryFileData::kBoundedChunks * kChunk + 1;
    ASSERT_EQ(ahead, 458753u);
    std::vector<uint8_t> bytes(ahead, 0x5A);
    ASSERT_EQ(store->WriteAt(0, bytes.size(), bytes.data()), ahead);
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        const uint8_t more[16] = {1, 2, 3};
        EXPECT_EQ(store->WriteAt(ahead, sizeof(more), more), sizeof(more));
        returned = true;
    });
    while (!store->IsWriterWaiting())
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    // Releasing less than a whole chunk frees nothing: the producer keeps waiting.
    store->ReleaseBefore(kChunk - 1);
    EXPECT_FALSE(returned.load());
    store->ReleaseBefore(kChunk);
    producer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(store->Size(), ahead + 16);
    uint8_t read[4] = {};
    EXPECT_EQ(store->ReadAt(0, 4, read), 0u);          // below the base
    EXPECT_EQ(store->ReadAt(ahead + 16, 4, read), 0u); // at the end
    EXPECT_EQ(store->ReadAt(ahead, 4, read), 4u);
    EXPECT_EQ(read[2], 3);
    store->Release();
}

TEST(StreamingMemoryFileData, FinishReleasesAWaitingWriter)
{
    StreamingMemoryFileData* store = CreateMemoryFileData<StreamingMemoryFileData>(kMemFile, 16);
    store->SetBounded(true);
    std::vector<uint8_t> bytes(8 * 16 + 1);
    store->AddRef(); // the producer's reference
    std::thread producer([&] {
        EXPECT_LT(store->WriteAt(0, bytes.size() + 64, std::vector<uint8_t>(bytes.size() + 64).data()),
                  bytes.size() + 64);
        store->Release();
    });
    while (!store->IsWriterWaiting())
        std::this_thread::yield();
    store->Finish();
    producer.join();
    store->Release();
}
} // namespace streaming_memory_file_tests
