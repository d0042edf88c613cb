#include "Runtime/Files/ChainFileSystemHandler.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The layout of the player data archive's mount: the disk first, the archive second, so the archive answers
// first.
class ChainHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Disk.AddDirectory("Data");
        m_Disk.AddFile("Data/shared", "on disk, longer");
        m_Disk.AddFile("Data/diskonly", "disk");
        m_Archive.AddDirectory("Data");
        m_Archive.AddFile("Data/shared", "arc");
        m_Archive.AddFile("Data/archiveonly", "archive");
        m_Chain.AddHandler(&m_Disk);
        m_Chain.AddHandler(&m_Archive);
        m_Scope.fileSystem->SetDefaultHandler(&m_Chain);
    }
    void TearDown() override { m_Scope.fileSystem->SetDefaultHandler(m_Scope.local); }

    TestFileSystemScope m_Scope;
    TestFileSystemHandler m_Disk{"Local"};
    TestFileSystemHandler m_Archive{"Archive"};
    ChainFileSystemHandler m_Chain;
};

TEST_F(ChainHandlerTest, ExistsAndSizeComeFromTheFirstHandlerThatHasThePath)
{
    EXPECT_STREQ(m_Chain.GetName(), "Chain");
    FileEntry shared("Data/shared");
    ASSERT_EQ(shared.m_OwningHandler, &m_Chain);
    EXPECT_TRUE(shared.Exists());
    EXPECT_TRUE(m_Disk.Calls("Exists").empty()); // the archive answered
    EXPECT_EQ(shared.Size(), 3u);

    FileEntry diskOnly("Data/diskonly");
    EXPECT_TRUE(diskOnly.Exists());
    EXPECT_EQ(diskOnly.Size(), 4u);

    FileEntry missing("Data/missing");
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_FALSE(missing.IsDirectory());
    EXPECT_TRUE(FileEntry("Data").IsDirectoryExisting());
}

TEST_F(ChainHandlerTest, EnumerateListsTheLaterHandlersChildrenFirst)
{
    FileEntryInfoList found;
    EXPECT_TRUE(m_Scope.fileSystem->Enumerate("Data", found, false, 0));
    std::vector<std::string> paths;
    for (const FileEntryInfo& info : found)
        paths.emplace_back(info.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Data/archiveonly", "Data/shared", "Data/diskonly", "Data/shared"}));

    m_Archive.log.clear();
    found.clear();
    m_Archive.AddDirectory("ArchiveDir");
    EXPECT_TRUE(m_Scope.fileSystem->Enumerate("ArchiveDir", found, false, 0)); // one success is enough
    EXPECT_FALSE(m_Scope.fileSystem->Enumerate("Nowhere", found, false, 0));
}

TEST_F(ChainHandlerTest, OpenBindsTheEntryToTheHandlerThatOpenedIt)
{
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open("Data/diskonly", kFileOpenRead));
    EXPECT_EQ(accessor.GetEntry().m_FileHandler, &m_Disk);
    EXPECT_EQ(m_Archive.Calls("Open"), std::vector<std::string>{"Data/diskonly"}); // asked first, refused
    char bytes[8] = {};
    uint64_t read = 0;
    EXPECT_TRUE(accessor.Read(sizeof(bytes), bytes, &read));
    EXPECT_EQ(std::string(bytes, read), "disk");
    EXPECT_TRUE(accessor.Close());
    EXPECT_EQ(m_Disk.Calls("Close"), std::vector<std::string>{"Data/diskonly"});

    // Nothing opens a missing path; the chain itself accepts the close.
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("Data/missing", kFileOpenRead));
    EXPECT_TRUE(missing.Close());
}

TEST_F(ChainHandlerTest, WritesAndTrashGoToTheFirstHandlerThatAccepts)
{
    FileEntry diskOnly("Data/diskonly");
    EXPECT_TRUE(m_Chain.MoveToTrash(diskOnly)); // the archive refuses, the disk deletes
    EXPECT_EQ(m_Archive.Calls("Delete"), std::vector<std::string>{"Data/diskonly"});
    EXPECT_FALSE(m_Disk.HasNode("Data/diskonly"));
    EXPECT_FALSE(m_Chain.Touch(diskOnly));

    EngineString absolute;
    m_Chain.ToAbsolutePath(absolute, "Data/x");
    EXPECT_EQ(absolute, "Data/x");
    EXPECT_STREQ(m_Chain.GetFileName("Data/dir\\name"), "name");
}
} // namespace
