#include "Runtime/Files/FileCacheReader.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Serialize/BufferedCacheReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr size_t kSerializedFileBlockSize = 7168;

std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

TEST(FileCacheReaderOnDisk, AnyRangeReadsTheFilesBytes)
{
    LocalFileSystemScope<> scope;
    TemporaryFolder folder;
    const size_t length = kSerializedFileBlockSize * 5 + kSerializedFileBlockSize / 2;
    const std::string bytes = RandomBytes(length, 7);
    WriteTextFile(folder / "data", bytes);
    {
        FileCacheReader cache((folder / "data").c_str(), kSerializedFileBlockSize);
        EXPECT_EQ(cache.GetDataLength(), length);
        EXPECT_EQ(cache.GetPathName(), folder / "data");

        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        cache.LockBlock(5, start, end); // the last block is short
        EXPECT_EQ(static_cast<size_t>(end - start), kSerializedFileBlockSize / 2);
        cache.UnlockBlock(5);

        BufferedCacheReader cursor;
        cursor.InitRead(cache, 0, length);
        std::mt19937 random(11);
        std::vector<uint8_t> read;
        for (int i = 0; i < 300; ++i) {
            size_t position = random() % length;
            size_t size = random() % (length - position < 3 * kSerializedFileBlockSize ? length - position + 1
                                                                                       : 3 * kSerializedFileBlockSize);
            read.assign(size, 0);
            cursor.SetPosition(position);
            cursor.ReadBytes(read.data(), size);
            ASSERT_TRUE(std::string(read.begin(), read.end()) == bytes.substr(position, size))
                << "cursor at " << position << " size " << size;
            read.assign(size, 0);
            ReadThroughCache(cache, read.data(), position, size);
            ASSERT_TRUE(std::string(read.begin(), read.end()) == bytes.substr(position, size))
                << "whole blocks at " << position << " size " << size;
        }
        EXPECT_FALSE(cursor.IsOutOfBounds());
        cursor.End();
    }
    DestroyAsyncReadManager();
}

// Records every range that is read; a read at failAt fails. The reader and the read thread both read, so
// every call is serialised.
class RecordingHandler : public TestFileSystemHandler
{
public:
    RecordingHandler() : TestFileSystemHandler("Local") {}
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return TestFileSystemHandler::Open(entry, mode, flags);
    }
    bool Close(FileEntry& entry) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return TestFileSystemHandler::Close(entry);
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return TestFileSystemHandler::Read(entry, size, buffer, bytesRead);
    }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        reads.push_back(std::to_string(position) + ":" + std::to_string(size));
        if (position == failAt) {
            *bytesRead = 0;
            return false;
        }
        return TestFileSystemHandler::ReadAt(entry, position, size, buffer, bytesRead);
    }
    std::vector<std::string> SortedReads()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        std::vector<std::string> sorted = reads;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    std::recursive_mutex lock;
    std::vector<std::string> reads;
    uint64_t failAt = ~uint64_t(0);
};

// Returns once every command queued before it has run.
void WaitForQueuedReads()
{
    AsyncReadCommand barrier;
    barrier.kind = kAsyncReadKindCloseAll;
    AsyncReadRequest(barrier);
    GetAsyncReadManager().WaitForCompletion(barrier);
}

class FileCacheReaderTest : public testing::Test
{
protected:
    static constexpr size_t kBlock = 64;

    FileCacheReaderTest()
    {
        m_Handler = NewWithLabel<RecordingHandler>(kMemFile);
        CreateFileSystem(m_Handler, nullptr);
        m_Bytes = RandomBytes(kBlock * 3 + kBlock / 2, 3);
        m_Handler->AddFile("f", m_Bytes);
    }
    ~FileCacheReaderTest() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
    std::string Block(uint8_t* start, uint8_t* end) { return std::string(start, end); }
    // Locks each block in turn and checks it holds the file's bytes (the last block is short).
    void LockInTurn(FileCacheReader& cache, std::initializer_list<size_t> blocks)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        for (size_t block : blocks) {
            cache.LockBlock(block, start, end);
            EXPECT_EQ(Block(start, end), m_Bytes.substr(block * kBlock, kBlock)) << block;
            cache.UnlockBlock(block);
        }
    }

    RecordingHandler* m_Handler;
    std::string m_Bytes;
};

TEST_F(FileCacheReaderTest, LockingABlockReadsTheNextOneAhead)
{
    FileCacheReader cache("f", kBlock);
    LockInTurn(cache, {0, 1});
    WaitForQueuedReads();
    // Block 2 was never asked for, yet it was read; locking it now reads nothing more.
    EXPECT_EQ(m_Handler->SortedReads(), (std::vector<std::string>{"0:64", "128:64", "64:64"}));
    LockInTurn(cache, {2});
    std::vector<std::string> reads = m_Handler->SortedReads();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "128:64"), 1);
    LockInTurn(cache, {3});
}

TEST_F(FileCacheReaderTest, AJumpReadsNothingAhead)
{
    FileCacheReader cache("f", kBlock);
    LockInTurn(cache, {0});
    WaitForQueuedReads(); // leaves the other slot free for a read-ahead
    LockInTurn(cache, {2});
    WaitForQueuedReads();
    // Block 1 was read ahead of block 0; block 3 was not read ahead of block 2, reached by a jump.
    EXPECT_EQ(m_Handler->SortedReads(), (std::vector<std::string>{"0:64", "128:64", "64:64"}));
}

TEST_F(FileCacheReaderTest, ADirectReadPastTheEndReportsAndReadsZerosThere)
{
    FileCacheReader cache("f", kBlock);
    std::vector<uint8_t> read(40, 0xAA);
    {
        ReportCapture capture;
        cache.DirectRead(read.data(), m_Bytes.size() - 8, read.size());
        EXPECT_TRUE(capture.Contains("m_FileSize - position < size")) << capture.Finish();
    }
    EXPECT_EQ(std::string(read.begin(), read.begin() + 8), m_Bytes.substr(m_Bytes.size() - 8));
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + 8, read.end()), std::vector<uint8_t>(32, 0));

    read.assign(8, 0xAA);
    ReportCapture capture;
    cache.DirectRead(read.data(), m_Bytes.size() + 100, read.size());
    EXPECT_TRUE(capture.Contains("m_FileSize - position < size"));
    EXPECT_EQ(read, std::vector<uint8_t>(8, 0));
}

TEST_F(FileCacheReaderTest, AFailedBlockReadGivesZerosNotAnotherBlocksBytes)
{
    m_Handler->failAt = 2 * kBlock;
    FileCacheReader cache("f", kBlock);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cache.LockBlock(0, start, end); // its slot is the one block 2 reuses
    cache.UnlockBlock(0);
    cache.LockBlock(1, start, end);
    cache.UnlockBlock(1);
    ReportCapture capture;
    cache.LockBlock(2, start, end);
    EXPECT_EQ(Block(start, end), std::string(kBlock, '\0'));
    cache.UnlockBlock(2);
    cache.LockBlock(2, start, end);
    cache.UnlockBlock(2);
    const std::string& printed = capture.Finish();
    const std::string report = "The file 'f' is corrupted! Remove it and launch orbel again!";
    EXPECT_NE(printed.find(report), std::string::npos) << printed;
    EXPECT_EQ(printed.find(report), printed.rfind(report)); // once per reader
}
} // namespace
