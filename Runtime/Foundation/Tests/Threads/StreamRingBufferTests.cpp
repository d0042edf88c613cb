#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {
std::vector<uint8_t> PatternBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<uint8_t>(index * 7 + index / 251);
    return bytes;
}

struct WaitRecord
{
    std::atomic<int> blocks{0};
    std::atomic<int> wakes{0};
};

void RecordWait(void* userData, bool waiting)
{
    auto* record = static_cast<WaitRecord*>(userData);
    (waiting ? record->blocks : record->wakes).fetch_add(1);
}
} // namespace

TEST(StreamRingBufferTest, ItemAtTheEndWrapsToTheStartAndWaitsForTheReaderToReleaseItsRoom)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 1024);
    for (uint32_t value = 0; value < 255; ++value)
        ring.WriteValue<uint32_t>(value);
    ring.SubmitWrite();

    WaitRecord writerWaits;
    ring.SetWriterWaitCallback(&RecordWait, &writerWaits);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        ring.WriteValue<uint64_t>(0x1122334455667788ull);
        written.store(true);
        ring.SubmitWrite();
    });
    // The 8-byte item does not fit behind the 1,020 bytes, and its room at the start is still unread.
    while (writerWaits.blocks.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(written.load());

    EXPECT_EQ(ring.ReadValue<uint32_t>(), 0u);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 1u);
    ring.ReleaseRead();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(writerWaits.wakes.load(), 1);
    EXPECT_GT(ring.GetWriterStallTime(), 0.0);

    for (uint32_t value = 2; value < 255; ++value)
        ASSERT_EQ(ring.ReadValue<uint32_t>(), value);
    // The reader skips the same 4 bytes: the item sits at offset 0.
    const uint64_t* item = ring.ReadArray<uint64_t>(1);
    EXPECT_EQ(static_cast<const void*>(item), ring.GetBuffer());
    EXPECT_EQ(*item, 0x1122334455667788ull);
    ring.ReleaseRead();
    EXPECT_FALSE(ring.HasDataToRead());
}

// Nothing is published when the writer runs out of room: the reader can only make room from what it can read, so
// the writer publishes before it sleeps.
TEST(StreamRingBufferTest, AWriterThatMustWaitForRoomPublishesWhatItHasWrittenFirst)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 1024);
    WaitRecord writerWaits;
    ring.SetWriterWaitCallback(&RecordWait, &writerWaits);
    std::thread writer([&] {
        for (uint32_t value = 0; value < 255; ++value)
            ring.WriteValue<uint32_t>(value);
        ring.WriteValue<uint64_t>(0x1122334455667788ull);
        ring.SubmitWrite();
    });
    while (writerWaits.blocks.load() == 0)
        std::this_thread::yield();
    const bool published = ring.HasDataToRead();
    EXPECT_TRUE(published);
    if (!published)
        ring.SubmitWrite(); // unsticks the sleeping writer (from this thread) so that the test can end

    for (uint32_t value = 0; value < 255; ++value) {
        EXPECT_EQ(ring.ReadValue<uint32_t>(), value);
        ring.ReleaseRead();
    }
    EXPECT_EQ(ring.ReadValue<uint64_t>(), 0x1122334455667788ull);
    ring.ReleaseRead();
    writer.join();
    EXPECT_FALSE(ring.HasDataToRead());
}

TEST(StreamRingBufferTest, LargeBlocksPassThroughARingSmallerThanThemBesideAConcurrentReader)
{
    for (size_t alignment : {size_t(4), size_t(16)}) {
        SCOPED_TRACE(alignment);
        StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 1024);
        const std::vector<uint8_t> sent = PatternBytes(100000);
        std::vector<uint8_t> received(sent.size());
        std::thread reader([&] { ring.ReadLarge(received.data(), received.size(), alignment, 512); });
        ring.WriteLarge(sent.data(), sent.size(), alignment, 512);
        // A value after the block still arrives in step.
        ring.WriteValue<uint32_t>(77);
        ring.SubmitWrite();
        reader.join();
        EXPECT_EQ(received, sent);
        EXPECT_EQ(ring.ReadValue<uint32_t>(), 77u);
    }
}

TEST(StreamRingBufferTest, GrowableBufferGrowsByTheStepOrByTheItem)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeGrowable, 0);
    EXPECT_EQ(ring.GetBufferSize(), 0u);
    ring.WriteValue<uint32_t>(42);
    EXPECT_EQ(ring.GetBufferSize(), 8192u);
    EXPECT_EQ(ring.GetDataSize(), 4u);

    ring.WriteArray<uint8_t>(8188);
    EXPECT_EQ(ring.GetBufferSize(), 8192u);
    std::memset(ring.WriteArray<uint8_t>(10000), 0xAB, 10000);
    EXPECT_EQ(ring.GetBufferSize(), 18192u);
    EXPECT_EQ(ring.GetDataSize(), 18192u);
    uint32_t first;
    std::memcpy(&first, ring.GetBuffer(), sizeof(first));
    EXPECT_EQ(first, 42u);
}

TEST(StreamRingBufferTest, RecordedStreamReadsBackWithoutWaiting)
{
    struct Triple
    {
        uint32_t a, b, c;
    };
    const std::vector<uint8_t> block = PatternBytes(3000);
    StreamRingBuffer recorder(StreamRingBuffer::kModeGrowable, 0);
    recorder.WriteValue<uint8_t>(9);
    recorder.WriteValue<uint64_t>(0xFEEDFACEull);
    recorder.WriteValue(Triple{1, 2, 3});
    recorder.WriteLarge(block.data(), block.size(), 16, 1000);
    recorder.WriteValue<uint16_t>(5);

    StreamRingBuffer replay;
    replay.CreateReadOnly(recorder.GetBuffer(), recorder.GetDataSize());
    WaitRecord readerWaits;
    replay.SetReaderWaitCallback(&RecordWait, &readerWaits);
    EXPECT_EQ(replay.ReadValue<uint8_t>(), 9u);
    EXPECT_EQ(replay.ReadValue<uint64_t>(), 0xFEEDFACEull);
    const Triple triple = replay.ReadValue<Triple>();
    EXPECT_EQ(triple.a + triple.b * 10 + triple.c * 100, 321u);
    std::vector<uint8_t> copy(block.size());
    replay.ReadLarge(copy.data(), copy.size(), 16, 1000);
    EXPECT_EQ(copy, block);
    EXPECT_EQ(replay.ReadValue<uint16_t>(), 5u);
    EXPECT_EQ(readerWaits.blocks.load(), 0);
    // The replay does not own the recorded memory: destroying it leaves the recording intact.
    replay.Destroy();
    uint8_t first = 0;
    std::memcpy(&first, recorder.GetBuffer(), sizeof(first));
    EXPECT_EQ(first, 9u);
}

TEST(StreamRingBufferTest, ReaderKeepsSpinningWhilePollCallbackReportsWork)
{
    struct PollState
    {
        StreamRingBuffer* ring;
        int calls = 0;
    };
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 256);
    PollState state{&ring};
    // Far beyond the spin count: only the callback's true answers keep the reader off its semaphore. The data
    // arrives from the callback itself, so a blocked reader would never wake.
    ring.SetReaderPollCallback(
        [](void* userData) {
            auto* poll = static_cast<PollState*>(userData);
            if (++poll->calls == 3 * StreamRingBuffer::kSpinCount) {
                poll->ring->WriteValue<uint32_t>(11);
                poll->ring->SubmitWrite();
            }
            return true;
        },
        &state);
    WaitRecord readerWaits;
    ring.SetReaderWaitCallback(&RecordWait, &readerWaits);
    EXPECT_EQ(ring.ReadValue<uint32_t>(), 11u);
    // Once the word is there the reader may still poll for a moment, waiting for more to read in one go.
    EXPECT_GE(state.calls, 3 * StreamRingBuffer::kSpinCount);
    EXPECT_EQ(readerWaits.blocks.load(), 0);
}

TEST(StreamRingBufferTest, ReaderWithoutPollWorkBlocksAndIsWokenByTheWriter)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 256);
    WaitRecord readerWaits;
    ring.SetReaderWaitCallback(&RecordWait, &readerWaits);
    uint32_t received = 0;
    std::thread reader([&] { received = ring.ReadValue<uint32_t>(); });
    while (readerWaits.blocks.load() == 0)
        std::this_thread::yield();
    ring.WriteValue<uint32_t>(5);
    ring.SubmitWrite();
    reader.join();
    EXPECT_EQ(received, 5u);
    EXPECT_EQ(readerWaits.wakes.load(), 1);
}

TEST(StreamRingBufferTest, MixedItemsKeepTheirOrderThroughATinyRing)
{
    // Sizes that do not divide the ring make items wrap at many offsets; each side blocks often. The reader
    // releases in groups, so the ring must hold a group, the waste of a wrap and the next item.
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 256);
    constexpr uint32_t kItems = 20000;
    std::atomic<uint32_t> mismatches{0};
    std::thread reader([&] {
        for (uint32_t index = 0; index < kItems; ++index) {
            const size_t words = 1 + index % 7;
            const uint32_t* item = ring.ReadArray<uint32_t>(words);
            for (size_t word = 0; word < words; ++word)
                if (item[word] != index + static_cast<uint32_t>(word))
                    mismatches.fetch_add(1);
            if (index % 3 == 0)
                ring.ReleaseRead();
        }
        ring.ReleaseRead();
    });
    for (uint32_t index = 0; index < kItems; ++index) {
        const size_t words = 1 + index % 7;
        uint32_t* item = ring.WriteArray<uint32_t>(words);
        for (size_t word = 0; word < words; ++word)
            item[word] = index + static_cast<uint32_t>(word);
        ring.SubmitWrite();
    }
    reader.join();
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(StreamRingBufferTest, ACaughtUpReaderTakesASmallItemWithoutWaitingForMore)
{
    // Each word is answered before the next is written, so the writer is never a batch ahead: a reader that
    // waited for one would hang here. A large ring keeps the writer from ever waiting for room.
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 1 << 20);
    constexpr uint32_t kRounds = 2000;
    std::atomic<uint32_t> answered{0};
    std::atomic<uint32_t> mismatches{0};
    std::thread reader([&] {
        for (uint32_t round = 1; round <= kRounds; ++round) {
            if (ring.ReadValue<uint32_t>() != round)
                mismatches.fetch_add(1);
            ring.ReleaseRead();
            answered.store(round);
        }
    });
    for (uint32_t round = 1; round <= kRounds; ++round) {
        ring.WriteValue<uint32_t>(round);
        ring.SubmitWrite();
        while (answered.load() != round)
            std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(mismatches.load(), 0u);
}
