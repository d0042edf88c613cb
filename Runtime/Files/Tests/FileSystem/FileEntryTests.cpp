#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class FileEntryTest : public testing::Test
{
protected:
    TestFileSystemScope m_Scope;
    TestFileSystemHandler& Local() { return *m_Scope.local; }
};

TEST_F(FileEntryTest, StoresForwardSlashesButAsksOwnersWithTheCallersText)
{
    TestFileSystemHandler archive("Archive", "archive:");
    m_Scope.fileSystem->Mount(&archive);

    FileEntry claimed("archive:\\bundle\\file.assets");
    EXPECT_STREQ(claimed.GetPath(), "archive:/bundle/file.assets");
    EXPECT_EQ(claimed.m_OwningHandler, &archive);
    EXPECT_EQ(claimed.m_FileHandler, &archive);
    EXPECT_EQ(archive.Calls("IsOwner"), std::vector<std::string>{"archive:\\bundle\\file.assets"});

    FileEntry unclaimed("Data\\level0");
    EXPECT_STREQ(unclaimed.GetPath(), "Data/level0");
    EXPECT_EQ(unclaimed.m_OwningHandler, &Local());
    m_Scope.fileSystem->Unmount(&archive);
}

TEST_F(FileEntryTest, APathLongerThanTheBufferStaysUnboundAndReachesNoHandler)
{
    TestFileSystemHandler mounted("Mounted", "x");
    m_Scope.fileSystem->Mount(&mounted);
    const std::string fits = "d/" + std::string(kMaxFilePathLength - 2, 'a');
    const std::string tooLong = fits + "b";
    Local().AddFile(fits, "content");

    FileEntry longest(fits.c_str());
    EXPECT_EQ(std::string(longest.GetPath()), fits);
    EXPECT_TRUE(longest.IsBound());
    EXPECT_TRUE(longest.Exists());

    Local().log.clear();
    mounted.log.clear();
    FileEntry cut(tooLong.c_str());
    EXPECT_EQ(std::string(cut.GetPath()), fits); // cut, and terminated
    EXPECT_FALSE(cut.IsBound());
    EXPECT_EQ(cut.GetLastError(), kFileSystemErrorFailure);
    EXPECT_FALSE(cut.Exists());
    EXPECT_FALSE(cut.Delete(true));
    EXPECT_FALSE(m_Scope.fileSystem->Delete(tooLong.c_str(), true));
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(tooLong.c_str(), kFileOpenWrite));
    EXPECT_EQ(accessor.GetEntry().GetLastError(), kFileSystemErrorFailure);
    EXPECT_FALSE(accessor.Close());
    EXPECT_TRUE(Local().log.empty());
    EXPECT_TRUE(mounted.log.empty());
    EXPECT_TRUE(Local().HasNode(fits)); // the file the cut path names is still there
    m_Scope.fileSystem->Unmount(&mounted);
}

TEST_F(FileEntryTest, AnUnboundEntryAndItsAccessorAnswerFalseOrZero)
{
    FileEntry entry;
    FileEntry other;
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.IsDirectoryExisting());
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_FALSE(entry.CreateAsFile());
    EXPECT_FALSE(entry.CreateAsDirectory());
    EXPECT_FALSE(entry.Delete(false));
    EXPECT_FALSE(entry.SetAttributes(0, kFileAttributeHidden));
    EXPECT_EQ(entry.Size(), 0u);
    EXPECT_FALSE(entry.Move(other));
    FileAccessor lockHolder;
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, &lockHolder));
    EXPECT_FALSE(lockHolder.IsOpen());

    FileAccessor accessor;
    char buffer[4] = {};
    uint64_t count = 99;
    EXPECT_FALSE(accessor.Open(entry, kFileOpenRead));
    EXPECT_FALSE(accessor.Read(sizeof(buffer), buffer, &count));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(accessor.ReadAt(0, sizeof(buffer), buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(accessor.Write(sizeof(buffer), buffer, &count));
    EXPECT_FALSE(accessor.WriteAt(0, sizeof(buffer), buffer, &count));
    EXPECT_FALSE(accessor.WriteAll(sizeof(buffer), buffer));
    EXPECT_FALSE(accessor.Seek(0, kFileSeekBegin));
    EXPECT_FALSE(accessor.SetLength(1));
    EXPECT_EQ(accessor.Position(), 0u);
    EXPECT_EQ(accessor.Size(), 0u);
    EXPECT_TRUE(Local().log.empty());
}

TEST_F(FileEntryTest, AccessorClosesThroughTheHandlerEvenAfterAFailedOpen)
{
    {
        FileAccessor accessor;
        EXPECT_FALSE(accessor.Open("missing", kFileOpenRead));
        EXPECT_TRUE(accessor.IsOpen());
        accessor.Close();
        EXPECT_FALSE(accessor.IsOpen());
        EXPECT_TRUE(accessor.Close()); // closing again is harmless
    }
    EXPECT_EQ(Local().Calls("Close"), std::vector<std::string>{"missing"});

    Local().log.clear();
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open("written", kFileOpenWrite));
        EXPECT_TRUE(accessor.WriteAll(5, "hello"));
        EXPECT_EQ(accessor.Position(), 5u);
    } // the destructor closes
    EXPECT_EQ(Local().Calls("Close"), std::vector<std::string>{"written"});
    EXPECT_EQ(Local().Content("written"), "hello");
}

TEST_F(FileEntryTest, CopiesKeepPathAndHandlerButNotOpenDataOrError)
{
    FileEntry original("missing");
    EXPECT_FALSE(original.Exists());
    original.m_OpenFileData = 42;
    ASSERT_EQ(original.GetLastError(), kFileSystemErrorNotFound);

    FileEntry copy(original);
    EXPECT_STREQ(copy.GetPath(), "missing");
    EXPECT_EQ(copy.m_OwningHandler, &Local());
    EXPECT_EQ(copy.m_OpenFileData, 0u);
    EXPECT_EQ(copy.GetLastError(), kFileSystemErrorNone);

    FileEntry assigned;
    assigned = original;
    EXPECT_EQ(assigned.m_OwningHandler, &Local());
    EXPECT_EQ(assigned.m_OpenFileData, 0u);
    original.m_OpenFileData = 0;
}
} // namespace
