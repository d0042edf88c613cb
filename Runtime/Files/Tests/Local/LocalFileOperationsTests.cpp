#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {
class LocalFileOperations : public testing::Test
{
protected:
    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    EngineString Path(const char* name) { return m_Folder / name; }
};

TEST_F(LocalFileOperations, AReadAtTheEndIsFalseWithNothingReadAndNoError)
{
    WriteTextFile(Path("f"), "abc");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenRead));
    char buffer[8] = {};
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(8, buffer, &read));
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    read = 99;
    EXPECT_FALSE(file.Read(8, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(file.GetEntry().GetLastError(), kFileSystemErrorNone);
}

TEST_F(LocalFileOperations, MissingFilesAndExclusiveHoldersGiveTheirCodes)
{
    FileAccessor missing;
    EXPECT_FALSE(missing.Open(Path("none").c_str(), kFileOpenRead));
    EXPECT_EQ(missing.GetEntry().GetLastError(), kFileSystemErrorNotFound);
    EXPECT_EQ(LocalFileSystemHandler::GetLastOsError(), ENOENT);
    uint64_t read = 1;
    char byte;
    EXPECT_FALSE(missing.Read(1, &byte, &read)); // a failed open holds nothing to read from
    EXPECT_EQ(read, 0u);

    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Path("held").c_str(), kFileOpenWrite));
    for (FileOpenMode mode : {kFileOpenRead, kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend}) {
        FileAccessor other;
        EXPECT_FALSE(other.Open(Path("held").c_str(), mode)) << mode;
        EXPECT_EQ(other.GetEntry().GetLastError(), kFileSystemErrorAccessDenied) << mode;
    }
    // Readers share with each other, and a writer may come once they are gone.
    writer.Close();
    FileAccessor reader1, reader2;
    EXPECT_TRUE(reader1.Open(Path("held").c_str(), kFileOpenRead));
    EXPECT_TRUE(reader2.Open(Path("held").c_str(), kFileOpenRead));
    EXPECT_TRUE(writer.Open(Path("held").c_str(), kFileOpenReadWrite));
}

TEST_F(LocalFileOperations, AWriterThatIsRefusedLeavesTheHeldFileUntouched)
{
    WriteTextFile(Path("f"), "keep");
    FileAccessor holder;
    ASSERT_TRUE(holder.Open(Path("f").c_str(), kFileOpenReadWrite));
    FileAccessor truncating;
    EXPECT_FALSE(truncating.Open(Path("f").c_str(), kFileOpenWrite));
    EXPECT_EQ(ReadWholeFile(Path("f")), "keep");
}

TEST_F(LocalFileOperations, OpeningAnOpenEntryKeepsItsDescriptor)
{
    WriteTextFile(Path("f"), "x");
    FileEntry entry(Path("f").c_str());
    ASSERT_TRUE(m_Scope.local->Open(entry, kFileOpenRead, 0));
    uintptr_t descriptor = entry.m_OpenFileData;
    EXPECT_TRUE(m_Scope.local->Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(entry.m_OpenFileData, descriptor);
    EXPECT_TRUE(m_Scope.local->Close(entry));
    EXPECT_TRUE(m_Scope.local->Close(entry));                                 // nothing left to close
    EXPECT_TRUE(m_Scope.local->Open(entry, static_cast<FileOpenMode>(7), 0)); // no mode: nothing opened
    EXPECT_EQ(entry.m_OpenFileData, 0u);
}

TEST_F(LocalFileOperations, AppendCreatesAMissingFileAndStartsAtTheEndOfAnExistingOne)
{
    FileAccessor fresh;
    ASSERT_TRUE(fresh.Open(Path("new").c_str(), kFileOpenAppend));
    EXPECT_EQ(fresh.Position(), 0u);
    fresh.Close();
    EXPECT_EQ(ReadWholeFile(Path("new")), "");

    WriteTextFile(Path("old"), "hello");
    FileAccessor existing;
    ASSERT_TRUE(existing.Open(Path("old").c_str(), kFileOpenAppend));
    EXPECT_EQ(existing.Position(), 5u);
    EXPECT_TRUE(existing.WriteAll(3, "!!!"));
    existing.Close();
    EXPECT_EQ(ReadWholeFile(Path("old")), "hello!!!");
}

TEST_F(LocalFileOperations, SetLengthIsAbsoluteAndKeepsThePosition)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenWrite));
    ASSERT_TRUE(file.WriteAll(4, "abcd"));
    EXPECT_TRUE(file.SetLength(16));
    EXPECT_EQ(file.Size(), 16u);
    EXPECT_EQ(file.Position(), 4u);
    EXPECT_TRUE(file.SetLength(2)); // an existing file is cut, not grown by the amount
    EXPECT_EQ(file.Size(), 2u);
    file.Close();
    EXPECT_EQ(ReadWholeFile(Path("f")), "ab");
}

TEST_F(LocalFileOperations, SizeFollowsLinksAndIsZeroForMissingPaths)
{
    std::string megabyte(1 << 20, 'm');
    WriteTextFile(Path("big"), megabyte);
    ASSERT_EQ(symlink(Path("big").c_str(), Path("link").c_str()), 0);
    FileEntry link(Path("link").c_str());
    EXPECT_EQ(link.Size(), uint64_t(1) << 20);
    FileEntry missing(Path("none").c_str());
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalFileOperations, WriteWithoutACountStillWrites)
{
    FileEntry entry(Path("f").c_str());
    ASSERT_TRUE(m_Scope.local->Open(entry, kFileOpenWrite, 0));
    EXPECT_TRUE(m_Scope.local->Write(entry, 3, "xyz", nullptr));
    EXPECT_TRUE(m_Scope.local->WriteAt(entry, 1, 1, "Y", nullptr));
    m_Scope.local->Close(entry);
    EXPECT_EQ(ReadWholeFile(Path("f")), "xYz");
}

TEST_F(LocalFileOperations, UnknownSeekOriginsCountFromTheBeginning)
{
    WriteTextFile(Path("f"), "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenRead));
    struct Case
    {
        int origin;
        int64_t offset;
        uint64_t expected; // the position before each seek is 5
    };
    for (Case c : {Case{0, 2, 2}, Case{4, 2, 2}, Case{1, 2, 2}, Case{2, 2, 7}, Case{3, -1, 9}}) {
        ASSERT_TRUE(file.Seek(5, kFileSeekBegin));
        EXPECT_TRUE(file.Seek(c.offset, static_cast<FileSeekOrigin>(c.origin))) << c.origin;
        EXPECT_EQ(file.Position(), c.expected) << c.origin;
    }
    EXPECT_FALSE(file.Seek(-20, kFileSeekCurrent));
    EXPECT_EQ(file.GetEntry().GetLastError(), kFileSystemErrorFailure);
}

// The handler keeps each open file's position itself: reads, writes and seeks of every kind, short reads at the
// end, seeks past it and failed seeks leave it where the system's own file position would be.
TEST_F(LocalFileOperations, ThePositionFollowsMixedReadsWritesAndSeeks)
{
    WriteTextFile(Path("f"), "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenReadWrite));
    char buffer[16] = {};
    uint64_t done = 0;
    EXPECT_TRUE(file.ReadAt(3, 4, buffer, &done));
    EXPECT_EQ(file.Position(), 7u);
    EXPECT_TRUE(file.Read(2, buffer, &done));
    EXPECT_EQ(std::string(buffer, 2), "78");
    EXPECT_TRUE(file.Read(8, buffer, &done)); // short at the end
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(file.Position(), 10u);
    EXPECT_FALSE(file.Read(4, buffer, &done));
    EXPECT_EQ(file.Position(), 10u);
    EXPECT_TRUE(file.Seek(-4, kFileSeekCurrent));
    EXPECT_TRUE(file.WriteAll(2, "ab"));
    EXPECT_EQ(file.Position(), 8u);
    EXPECT_TRUE(file.Seek(2, kFileSeekEnd)); // past the end: the write leaves a hole of zeros
    EXPECT_EQ(file.Position(), 12u);
    EXPECT_TRUE(file.WriteAll(1, "z"));
    EXPECT_EQ(file.Position(), 13u);
    EXPECT_FALSE(file.Seek(-20, kFileSeekCurrent));
    EXPECT_EQ(file.Position(), 13u);
    EXPECT_TRUE(file.WriteAt(0, 1, "A", &done));
    EXPECT_EQ(file.Position(), 1u);
    EXPECT_TRUE(file.Read(3, buffer, &done));
    EXPECT_EQ(std::string(buffer, 3), "123");
    file.Close();

    FileAccessor first, second; // each open file keeps its own position
    ASSERT_TRUE(first.Open(Path("f").c_str(), kFileOpenRead));
    ASSERT_TRUE(second.Open(Path("f").c_str(), kFileOpenRead));
    EXPECT_TRUE(first.Read(16, buffer, &done));
    EXPECT_EQ(std::string(buffer, done), std::string("A12345ab89\0\0z", 13));
    EXPECT_EQ(first.Position(), 13u);
    EXPECT_EQ(second.Position(), 0u);
}

TEST_F(LocalFileOperations, PositionsAndLengthsPastFourGigabytesDoNotWrap)
{
    const uint64_t length = (uint64_t(5) << 30) + 3;
    FileAccessor file;
    ASSERT_TRUE(file.Open(Path("sparse").c_str(), kFileOpenReadWrite));
    ASSERT_TRUE(file.SetLength(length));
    uint64_t written = 0;
    ASSERT_TRUE(file.WriteAt(length - 4, 4, "tail", &written));
    ASSERT_TRUE(file.Seek(0, kFileSeekEnd));
    EXPECT_EQ(file.Position(), length);
    char buffer[4] = {};
    uint64_t read = 0;
    EXPECT_TRUE(file.ReadAt(length - 4, 4, buffer, &read));
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(FileEntry(Path("sparse").c_str()).Size(), length);
}

TEST_F(LocalFileOperations, TakingTheLockEmptiesTheFileAndHoldsItUntilReleased)
{
    WriteTextFile(Path("lock"), "stale");
    FileEntry entry(Path("lock").c_str());
    ASSERT_TRUE(m_Scope.local->Lock(entry, kFileLockExclusive));
    EXPECT_EQ(ReadWholeFile(Path("lock")), "");
    FileAccessor other;
    EXPECT_FALSE(other.Open(Path("lock").c_str(), kFileOpenReadWrite));
    EXPECT_TRUE(FileEntry(Path("lock").c_str()).IsLocked());
    EXPECT_TRUE(m_Scope.local->Lock(entry, kFileLockRelease));
    EXPECT_FALSE(FileEntry(Path("lock").c_str()).IsLocked());
    EXPECT_TRUE(other.Open(Path("lock").c_str(), kFileOpenReadWrite));
}
} // namespace

namespace {
// A pipe named by a path never holds the opener up: its open waits for the other end unless told not to.
TEST_F(LocalFileOperations, APipeIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    alarm(30); // without the fix the open below never returns; the alarm ends the test program instead
    for (FileOpenMode mode : {kFileOpenRead, kFileOpenWrite, kFileOpenAppend}) {
        FileAccessor file;
        EXPECT_FALSE(file.Open(Path("pipe").c_str(), mode)) << mode;
    }
    alarm(0);
}
} // namespace
