#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace memory_file_tests {
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Releases the test's reference at the end of the test.
template <typename T> struct StoreRef
{
    T* store;
    ~StoreRef() { store->Release(); }
    T* operator->() const { return store; }
};

TEST(ChunkedMemoryFileData, WriteFarBeyondTheEndGrowsWithZerosBefore)
{
    StoreRef<ChunkedMemoryFileData> store{CreateMemoryFileData<ChunkedMemoryFileData>(kMemFile)};
    const uint8_t one = 0xAB;
    EXPECT_EQ(store->WriteAt(20000, 1, &one), 1u);
    EXPECT_EQ(store->Size(), 20001u);
    std::vector<uint8_t> read(20001, 0xFF);
    EXPECT_EQ(store->ReadAt(0, read.size(), read.data()), 20001u);
    EXPECT_EQ(std::count(read.begin(), read.end() - 1, 0), 20000);
    EXPECT_EQ(read.back(), 0xAB);
    EXPECT_EQ(store->ReadAt(20001, 5, read.data()), 0u);
}

TEST(ChunkedMemoryFileData, TruncationKeepsTheBytesBelowAndGrowsBackAsZeros)
{
    StoreRef<ChunkedMemoryFileData> store{CreateMemoryFileData<ChunkedMemoryFileData>(kMemFile)};
    const std::vector<uint8_t> bytes = Pattern(20000);
    ASSERT_EQ(store->WriteAt(0, bytes.size(), bytes.data()), bytes.size());
    store->SetSize(10000);
    EXPECT_EQ(store->Size(), 10000u);
    std::vector<uint8_t> read(20000);
    EXPECT_EQ(store->ReadAt(0, read.size(), read.data()), 10000u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 10000, read.begin()));
    // The cut bytes of the last kept chunk do not come back.
    store->SetSize(12000);
    EXPECT_EQ(store->ReadAt(10000, 2000, read.data()), 2000u);
    EXPECT_EQ(std::count(read.begin(), read.begin() + 2000, 0), 2000);
    void* whole = nullptr;
    ASSERT_TRUE(store->Lock(&whole));
    EXPECT_EQ(std::memcmp(whole, bytes.data(), 10000), 0);
    store->Unlock(whole);
}

TEST(BufferMemoryFileData, BorrowedBufferNeverGrowsAndOwnedBufferDoes)
{
    uint8_t borrowed[8] = {};
    StoreRef<BufferMemoryFileData> fixed{CreateMemoryFileData<BufferMemoryFileData>(kMemFile, borrowed, 4, false)};
    const std::vector<uint8_t> bytes = Pattern(16);
    EXPECT_EQ(fixed->WriteAt(2, 16, bytes.data()), 2u); // up to the size it was given
    EXPECT_EQ(fixed->WriteAt(4, 1, bytes.data()), 0u);
    EXPECT_EQ(fixed->Size(), 4u);
    EXPECT_EQ(borrowed[3], bytes[1]);
    EXPECT_EQ(borrowed[4], 0);
    StoreRef<BufferMemoryFileData> grown{CreateMemoryFileData<BufferMemoryFileData>(kMemFile, nullptr, 0, true)};
    EXPECT_EQ(grown->WriteAt(10, 16, bytes.data()), 16u);
    EXPECT_EQ(grown->Size(), 26u);
    std::vector<uint8_t> read(26, 0xFF);
    EXPECT_EQ(grown->ReadAt(0, 100, read.data()), 26u);
    EXPECT_EQ(std::count(read.begin(), read.begin() + 10, 0), 10);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read.begin() + 10));
}

// Each mode against reading, writing and sizing: a table of what the file allows.
TEST(MemoryFile, ModesAllowWhatTheyName)
{
    struct Case
    {
        FileOpenMode mode;
        bool reads;
        bool writes;
    } cases[] = {{kFileOpenRead, true, false},
                 {kFileOpenWrite, false, true},
                 {kFileOpenReadWrite, true, true},
                 {kFileOpenAppend, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MemoryFile file(kMemFile, nullptr, c.mode);
        uint8_t byte = 1;
        uint64_t count = 99;
        EXPECT_EQ(file.WriteAt(0, 1, &byte, &count), c.writes);
        EXPECT_EQ(count, c.writes ? 1u : 0u);
        EXPECT_EQ(file.SetSize(4), c.writes);
        EXPECT_EQ(file.ReadAt(0, 1, &byte, &count), c.reads);
        EXPECT_EQ(count, c.reads && c.writes ? 1u : 0u);
    }
}

TEST(MemoryFile, SeekReachesTheSizeButNotBeyond)
{
    std::vector<uint8_t> bytes = Pattern(100);
    BufferMemoryFileData* data = CreateMemoryFileData<BufferMemoryFileData>(kMemFile, bytes.data(), 100, false);
    MemoryFile file(kMemFile, data, kFileOpenRead);
    data->Release();
    EXPECT_TRUE(file.Seek(100, kFileSeekBegin));
    EXPECT_EQ(file.Position(), 100u);
    EXPECT_FALSE(file.Seek(101, kFileSeekBegin));
    EXPECT_EQ(file.Position(), 100u);
    EXPECT_FALSE(file.Seek(1, kFileSeekCurrent));
    EXPECT_TRUE(file.Seek(-40, kFileSeekCurrent));
    EXPECT_EQ(file.Position(), 60u);
    EXPECT_TRUE(file.Seek(10, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 90u);
    EXPECT_FALSE(file.Seek(-1, kFileSeekEnd));
    EXPECT_FALSE(file.Seek(INT64_MIN, kFileSeekCurrent));
    uint64_t read = 99;
    uint8_t byte = 0;
    EXPECT_TRUE(file.ReadAt(100, 1, &byte, &read)); // at the size: nothing, but no failure
    EXPECT_EQ(read, 0u);
}

TEST(CreateMemoryFileEntry, AccessorReadsAndWritesTheCallersBuffer)
{
    std::vector<uint8_t> bytes = Pattern(64);
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileOpenReadWrite, bytes.data(), bytes.size(), false);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileOpenReadWrite));
    EXPECT_EQ(file.Size(), 64u);
    uint8_t read[4] = {};
    uint64_t count = 0;
    ASSERT_TRUE(file.ReadAt(10, 4, read, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::memcmp(read, bytes.data() + 10, 4), 0);
    const uint8_t patch[2] = {0xEE, 0xDD};
    EXPECT_TRUE(file.WriteAll(2, patch)); // at the position after the read
    EXPECT_EQ(bytes[14], 0xEE);
    EXPECT_EQ(bytes[15], 0xDD);
    file.Close();
    // An owned buffer made for the entry lives as long as the entry.
    FileEntry owned;
    CreateMemoryFileEntry(owned, kMemFile, kFileOpenRead, nullptr, 32, true);
    FileAccessor ownedFile;
    ASSERT_TRUE(ownedFile.Open(owned, kFileOpenRead));
    EXPECT_EQ(ownedFile.Size(), 32u);
}
} // namespace memory_file_tests
