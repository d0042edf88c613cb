#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Serialize/BlockListCacheReader.h"
#include "Runtime/Serialize/BufferedCacheReader.h"
#include "Runtime/Serialize/BufferedCacheWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
dynamic_array<uint8_t> CountingBytes(size_t size)
{
    dynamic_array<uint8_t> bytes;
    for (size_t index = 0; index < size; ++index)
        bytes.push_back(static_cast<uint8_t>(index * 7 + 1));
    return bytes;
}

// A memory cache that logs the direct reads it serves.
class LoggingCacheReader : public MemoryCacheReader
{
public:
    using MemoryCacheReader::MemoryCacheReader;
    void DirectRead(uint8_t* destination, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        MemoryCacheReader::DirectRead(destination, position, size);
    }
    std::vector<std::pair<size_t, size_t>> directReads;
};

constexpr size_t kBlock = MemoryCacheReader::kBlockSize;

// A memory writer that has no memory beyond its first blocks.
class LimitedCacheWriter : public MemoryCacheWriter
{
public:
    LimitedCacheWriter(dynamic_array<uint8_t>& buffer, size_t blocks) : MemoryCacheWriter(buffer), m_Blocks(blocks) {}
    void LockBlockForWrite(size_t block, uint8_t*& start, uint8_t*& end) override
    {
        if (block < m_Blocks)
            MemoryCacheWriter::LockBlockForWrite(block, start, end);
        else
            start = end = nullptr;
    }

private:
    size_t m_Blocks;
};
} // namespace

TEST(BufferedCacheReader, ReadsAcrossBlockBoundariesAndWholeBlocksDirectly)
{
    const dynamic_array<uint8_t> data = CountingBytes(kBlock * 5);
    LoggingCacheReader cache(data);
    BufferedCacheReader reader;
    reader.InitRead(cache, 0, data.size());

    // A 4-byte value straddling the first boundary comes back whole, and the cursor moves into block 1.
    reader.SetPosition(kBlock - 2);
    uint32_t straddling = 0;
    reader.Read(straddling);
    uint32_t expected = 0;
    std::memcpy(&expected, data.data() + kBlock - 2, 4);
    EXPECT_EQ(straddling, expected);
    EXPECT_EQ(reader.GetPosition(), kBlock + 2);

    // Three blocks from the middle of one: the head, two whole blocks in one direct read, then the tail.
    std::vector<uint8_t> bulk(kBlock * 3);
    reader.SetPosition(kBlock + 10);
    reader.ReadBytes(bulk.data(), bulk.size());
    EXPECT_EQ(0, std::memcmp(bulk.data(), data.data() + kBlock + 10, bulk.size()));
    ASSERT_EQ(cache.directReads.size(), 1u);
    EXPECT_EQ(cache.directReads[0], std::make_pair(2 * kBlock, 2 * kBlock));
    EXPECT_EQ(reader.GetPosition(), 4 * kBlock + 10);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(BufferedCacheReader, ReadPastTheRangeReportsOnceAndYieldsZeros)
{
    const dynamic_array<uint8_t> data = CountingBytes(64);
    MemoryCacheReader cache(data);
    BufferedCacheReader reader;
    reader.InitRead(cache, 8, 16);

    uint8_t exact[16];
    reader.ReadBytes(exact, sizeof(exact));
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(0, std::memcmp(exact, data.data() + 8, 16));

    ReportCapture capture;
    uint32_t past = 0xFFFFFFFFu;
    reader.Read(past);
    uint8_t more[8];
    std::memset(more, 0xAB, sizeof(more));
    reader.ReadBytes(more, sizeof(more));
    const std::string text = capture.Finish();
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(past, 0u);
    EXPECT_EQ(std::vector<uint8_t>(more, more + 8), std::vector<uint8_t>(8, 0));
    const std::string message =
        "The file 'MemoryStream' is corrupted! Remove it and launch orbel again!\n[Position out of bounds!]";
    ASSERT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find(message), text.rfind(message)) << "reported more than once";

    // A new InitRead starts over.
    reader.InitRead(cache, 0, 4);
    uint32_t first = 0;
    reader.Read(first);
    EXPECT_FALSE(reader.IsOutOfBounds());
    uint32_t expectedFirst = 0;
    std::memcpy(&expectedFirst, data.data(), 4);
    EXPECT_EQ(first, expectedFirst);
}

TEST(BufferedCacheReader, ReadPastTheDataNeverLeavesTheBuffer)
{
    const dynamic_array<uint8_t> data = CountingBytes(10);
    MemoryCacheReader cache(data);
    BufferedCacheReader reader;
    // The range claims more than the buffer holds.
    reader.InitRead(cache, 0, 1000);
    ReportCapture capture;
    std::vector<uint8_t> bytes(600, 0xCD);
    reader.ReadBytes(bytes.data(), bytes.size());
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(bytes, std::vector<uint8_t>(600, 0));
    EXPECT_TRUE(capture.Contains("[Position out of bounds!]"));
}

TEST(BufferedCacheReader, AlignMovesToTheNextMultipleOfFourOfTheAbsolutePosition)
{
    const dynamic_array<uint8_t> data = CountingBytes(kBlock * 2);
    MemoryCacheReader cache(data);
    BufferedCacheReader reader;
    reader.InitRead(cache, 0, data.size());
    for (size_t start : {size_t(1), size_t(4), size_t(kBlock - 1), size_t(kBlock + 3)}) {
        reader.SetPosition(start);
        reader.Align();
        EXPECT_EQ(reader.GetPosition(), (start + 3) / 4 * 4) << start;
    }
}

TEST(MemoryCacheWriter, WritesAcrossBlocksAndTrimsToTheBytesWritten)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    BufferedCacheWriter writer;
    writer.InitWrite(cache);

    // Exactly up to the end of the first block, then on into the next.
    std::vector<uint8_t> firstBlock(kBlock, 0x11);
    writer.WriteBytes(firstBlock.data(), firstBlock.size());
    EXPECT_EQ(writer.GetPosition(), kBlock);
    const uint32_t marker = 0xA1B2C3D4u;
    writer.Write(marker);
    const std::vector<uint8_t> tail(40, 0x22);
    writer.WriteBytes(tail.data(), tail.size());
    ASSERT_TRUE(writer.CompleteWriting());

    ASSERT_EQ(buffer.size(), 300u);
    EXPECT_EQ(buffer.capacity(), 300u);
    EXPECT_EQ(buffer[kBlock - 1], 0x11);
    uint32_t readBack = 0;
    std::memcpy(&readBack, buffer.data() + kBlock, 4);
    EXPECT_EQ(readBack, marker);
    EXPECT_EQ(buffer[299], 0x22);
}

TEST(MemoryCacheWriter, LargeWritesAndAlignmentRoundTripThroughTheReader)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    BufferedCacheWriter writer;
    writer.InitWrite(cache);
    const dynamic_array<uint8_t> payload = CountingBytes(kBlock * 3 + 5);
    const uint8_t flag = 1;
    writer.Write(flag);
    writer.Align();
    writer.WriteBytes(payload.data(), payload.size());
    writer.Align();
    writer.CompleteWriting();
    ASSERT_EQ(buffer.size(), 4 + (payload.size() + 3) / 4 * 4);

    MemoryCacheReader readCache(buffer);
    BufferedCacheReader reader;
    reader.InitRead(readCache, 0, buffer.size());
    uint8_t readFlag = 0;
    reader.Read(readFlag);
    reader.Align();
    dynamic_array<uint8_t> readPayload(payload.size(), 0);
    reader.ReadBytes(readPayload.data(), readPayload.size());
    reader.Align();
    EXPECT_EQ(readFlag, 1);
    EXPECT_EQ(0, std::memcmp(readPayload.data(), payload.data(), payload.size()));
    EXPECT_EQ(reader.End(), buffer.size());
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(BlockCaches, LastBlockIsShorterAndThroughCacheReadsCopyTheOverlap)
{
    const dynamic_array<uint8_t> data = CountingBytes(kBlock + 10);
    MemoryCacheReader memory(data);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    memory.LockBlock(1, start, end);
    EXPECT_EQ(end - start, 10);

    uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t second[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t* blocks[] = {first, second};
    BlockListCacheReader list(blocks, 2, 8, 12);
    list.LockBlock(1, start, end);
    EXPECT_EQ(end - start, 4);
    EXPECT_EQ(list.GetAddressOfMemory(), first);

    uint8_t copied[6] = {};
    ReadThroughCache(list, copied, 5, 6);
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6), (std::vector<uint8_t>{6, 7, 8, 9, 10, 11}));

    BufferedCacheReader reader;
    reader.InitRead(list, 0, 12);
    uint32_t straddling = 0;
    reader.SetPosition(6);
    reader.Read(straddling);
    EXPECT_EQ(straddling, 0x0A090807u);
}

TEST(BufferedCacheWriter, DroppedWritesFailTheCompletion)
{
    const std::vector<uint8_t> bytes(3 * kBlock, 0x5A);
    struct Case
    {
        const char* name;
        size_t blocks;
        bool completes;
    };
    const Case cases[] = {
        {"room for everything", 4, true}, {"no room past the first block", 1, false}, {"no block at all", 0, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        dynamic_array<uint8_t> buffer;
        LimitedCacheWriter cache(buffer, test.blocks);
        BufferedCacheWriter writer;
        writer.InitWrite(cache);
        writer.WriteBytes(bytes.data(), bytes.size());
        // Writes after a drop go nowhere, without touching the lost cursor.
        writer.Write(uint32_t(7));
        writer.Align();
        writer.WriteBytes(bytes.data(), 10);
        EXPECT_EQ(writer.CompleteWriting(), test.completes);
    }
}

TEST(BufferedCacheWriter, EmptyByteArrayWithoutStorageWritesNothing)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    BufferedCacheWriter writer;
    writer.InitWrite(cache);
    writer.WriteBytes(nullptr, 0);
    writer.Write(uint8_t(9));
    ASSERT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(buffer.size(), 1u);
    EXPECT_EQ(buffer[0], 9);
}

TEST(MemoryCacheWriter, BlockItCannotGiveFailsTheCompletion)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cache.LockBlockForWrite(SIZE_MAX / kBlock - 1, start, end);
    EXPECT_EQ(start, nullptr);
    EXPECT_FALSE(cache.CompleteWriting(0));
}
