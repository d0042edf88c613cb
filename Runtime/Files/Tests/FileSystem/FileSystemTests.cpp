#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class FileSystemTest : public testing::Test
{
protected:
    TestFileSystemScope m_Scope;
    FileSystem& Files() { return *m_Scope.fileSystem; }
};

TEST_F(FileSystemTest, MountedHandlersAreAskedMostRecentFirstAndUnmountRemovesEveryOccurrence)
{
    TestFileSystemHandler first("First", "x:");
    TestFileSystemHandler second("Second", "x:");
    Files().Mount(&first);
    Files().Mount(&second);
    Files().Mount(&first);
    Files().Mount(nullptr);
    EXPECT_EQ(Files().GetMountedHandlerCount(), 3u);
    EXPECT_EQ(Files().FindHandler("x:/f"), &first);
    EXPECT_TRUE(second.log.empty()); // never asked: the later mount answered

    Files().Unmount(&first);
    EXPECT_EQ(Files().GetMountedHandlerCount(), 1u);
    EXPECT_EQ(FileEntry("x:/f").m_OwningHandler, &second);
    EXPECT_EQ(FileEntry("y/f").m_OwningHandler, m_Scope.local);
    Files().Unmount(&second);
    EXPECT_EQ(Files().GetMountedHandlerCount(), 0u);
}

TEST_F(FileSystemTest, TheMemoryHandlerIsMountedOnceForAnyNumberOfUsers)
{
    EXPECT_EQ(FileEntry("mem:/a").m_OwningHandler, m_Scope.local);
    EXPECT_EQ(Files().MountMemoryFileSystem(), m_Scope.memory);
    EXPECT_EQ(Files().MountMemoryFileSystem(), m_Scope.memory);
    EXPECT_EQ(Files().GetMountedHandlerCount(), 1u);
    EXPECT_EQ(FileEntry("mem:/a").m_OwningHandler, m_Scope.memory);
}

TEST_F(FileSystemTest, MovesStayWithinOneHandler)
{
    Files().MountMemoryFileSystem();
    m_Scope.memory->AddFile("mem:/a", "bytes");
    m_Scope.local->AddFile("a", "bytes");

    FileEntry memoryFile("mem:/a");
    FileEntry diskFile("disk/a");
    EXPECT_FALSE(memoryFile.Move(diskFile));
    EXPECT_EQ(memoryFile.GetLastError(), kFileSystemErrorDifferentHandlers);
    EXPECT_TRUE(m_Scope.memory->Calls("Move").empty());
    EXPECT_TRUE(m_Scope.memory->HasNode("mem:/a"));

    FileEntry source("a");
    FileEntry target("b");
    EXPECT_TRUE(source.Move(target));
    EXPECT_TRUE(m_Scope.local->HasNode("b"));
    EXPECT_FALSE(m_Scope.local->HasNode("a"));
}

TEST_F(FileSystemTest, PathOperationsGoToTheChosenHandler)
{
    m_Scope.local->AddDirectory("dir");
    m_Scope.local->AddFile("dir/a", "1");
    m_Scope.local->AddFile("dir/.hidden", "2");
    FileEntryInfoList found;
    EXPECT_TRUE(Files().Enumerate("dir", found, false, kFileFilterJunkNames));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].path, "dir/a");
    EXPECT_FALSE(Files().Enumerate("none", found, false, 0));

    EXPECT_TRUE(Files().Delete("dir/a", false));
    EXPECT_FALSE(m_Scope.local->HasNode("dir/a"));
    EXPECT_EQ(Files().ToAbsolutePath("rel"), "rel");
}

TEST_F(FileSystemTest, TheCurrentDirectoryRefusesAPathItWouldHaveToCut)
{
    EXPECT_STREQ(Files().GetCurrentDirectory(), "");
    EngineString previous = "unset";
    EXPECT_TRUE(Files().SetCurrentDirectory("/games/one", &previous));
    EXPECT_EQ(previous, "");

    const std::string longest(kMaxFilePathLength, 'a');
    EXPECT_TRUE(Files().SetCurrentDirectory(longest.c_str(), &previous));
    EXPECT_EQ(previous, "/games/one");
    EXPECT_EQ(std::string(Files().GetCurrentDirectory()), longest);

    const std::string tooLong = longest + "b";
    EXPECT_FALSE(Files().SetCurrentDirectory(tooLong.c_str(), &previous));
    EXPECT_EQ(std::string(Files().GetCurrentDirectory()), longest);
}

TEST(FileSystemLifetime, EntriesMadeWithoutAFileSystemAreUnbound)
{
    ASSERT_FALSE(FileSystemExists());
    FileEntry entry("a");
    EXPECT_FALSE(entry.IsBound());
    {
        TestFileSystemScope scope;
        EXPECT_TRUE(FileSystemExists());
        EXPECT_EQ(GetFileSystem(), scope.fileSystem);
        // A second creation keeps the first and destroys the handlers it was given.
        EXPECT_EQ(CreateFileSystem(NewWithLabel<TestFileSystemHandler>(kMemFile, "Extra"), nullptr), scope.fileSystem);
        EXPECT_EQ(scope.fileSystem->GetLocalHandler(), scope.local);
    }
    EXPECT_EQ(GetFileSystem(), nullptr);
}

TEST(FileEnumerationFilter, DropsWhatEachBitNames)
{
    struct Case
    {
        const char* path;
        bool isDirectory;
        bool isHidden;
        uint32_t filter;
        bool kept;
    };
    const Case cases[] = {
        {"d/.git", true, false, 0, true},
        {"d/.git", true, false, kFileFilterJunkNames, false},
        {"d/CVS", true, false, kFileFilterJunkNames, false},
        {"d/notes~", false, false, kFileFilterJunkNames, false},
        {"d/cvsroot", false, false, kFileFilterJunkNames, true},
        {"d/A.TMP", false, false, kFileFilterJunkNames, true},
        {"d/A.TMP", false, false, kFileFilterTemporaryFiles, false},
        {"d/x.tmp", true, false, kFileFilterTemporaryFiles, true},
        {"d/f", false, true, kFileFilterHiddenFiles, false},
        {"d/f", false, true, kFileFilterHiddenDirectories, true},
        {"d/g", true, true, kFileFilterHiddenDirectories, false},
        {"d/f", false, false, kFileFilterVisibleFiles, false},
        {"d/g", true, false, kFileFilterVisibleDirectories, false},
        {"d/g", true, false, kFileFilterVisibleFiles, true},
    };
    for (const Case& c : cases) {
        FileEntryInfo info{};
        SetFileEntryInfoPath(info, c.path);
        info.isDirectory = c.isDirectory;
        info.isHidden = c.isHidden;
        EXPECT_EQ(PassesEnumerationFilter(info, c.filter), c.kept) << c.path << " filter " << c.filter;
    }
}
} // namespace
