#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
class LocalHandler : public testing::Test
{
protected:
    LocalFileSystemScope<> m_Scope;
    TemporaryFolder m_Folder;
    LocalFileSystemHandler& Local() { return *m_Scope.local; }
    EngineString Path(const char* name) { return m_Folder / name; }

    std::vector<EngineString> List(const EngineString& folder, uint32_t filter, bool recursive = false)
    {
        FileEntry entry(folder.c_str());
        FileEntryInfoList records(kMemFile);
        EXPECT_TRUE(Local().Enumerate(entry, records, recursive, filter));
        std::vector<EngineString> paths;
        for (const FileEntryInfo& record : records)
            paths.push_back(record.path);
        return paths;
    }
};

TEST_F(LocalHandler, AbsolutePathsNeedTwoCharactersAndADriveOrALeadingSeparator)
{
    struct Case
    {
        const char* path;
        bool absolute;
    };
    for (Case c : {Case{"C:", true}, Case{"C:/x", true}, Case{"/", false}, Case{"name", false}, Case{"/a", true},
                   Case{"//server", true}, Case{"\\a", true}, Case{"", false}}) {
        EXPECT_EQ(Local().IsAbsolutePath(c.path), c.absolute) << c.path;
    }
}

TEST_F(LocalHandler, ParentDirectoriesAndFileNames)
{
    EngineString parent("untouched");
    EXPECT_TRUE(Local().GetParentDirectory("a/b/", parent));
    EXPECT_EQ(parent, "a");
    EXPECT_TRUE(Local().GetParentDirectory("a\\b\\c", parent));
    EXPECT_EQ(parent, "a/b");
    EXPECT_TRUE(Local().GetParentDirectory("/a", parent));
    EXPECT_EQ(parent, "");
    parent = "untouched";
    EXPECT_FALSE(Local().GetParentDirectory("name", parent));
    EXPECT_EQ(parent, "untouched");
    EXPECT_STREQ(Local().GetFileName("a\\b"), "b");
    EXPECT_STREQ(Local().GetFileName("name"), "name");
}

TEST_F(LocalHandler, EnumerationWithOrWithoutATrailingSlashGivesTheSameRecords)
{
    WriteTextFile(Path("b.txt"), "b");
    ASSERT_EQ(mkdir(Path("a").c_str(), 0777), 0);
    std::vector<EngineString> expected = {Path("a"), Path("b.txt")};
    EXPECT_EQ(List(m_Folder.Path(), 0), expected);
    EXPECT_EQ(List(m_Folder.Path() + "/", 0), expected);

    FileEntry missing(Path("none").c_str());
    FileEntryInfoList records(kMemFile);
    EXPECT_FALSE(Local().Enumerate(missing, records, false, 0));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalHandler, FiltersDropJunkNamesAndTemporaryFilesButNeverTemporaryFolders)
{
    ASSERT_EQ(mkdir(Path(".x").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Path("CVS").c_str(), 0777), 0);
    WriteTextFile(Path("notes~"), "");
    WriteTextFile(Path("A.TMP"), "");
    EXPECT_EQ(List(m_Folder.Path(), kFileFilterJunkNames), std::vector<EngineString>{Path("A.TMP")});
    EXPECT_TRUE(List(m_Folder.Path(), kFileFilterJunkNames | kFileFilterTemporaryFiles).empty());

    ASSERT_EQ(mkdir(Path("x.tmp").c_str(), 0777), 0);
    std::vector<EngineString> kept = List(m_Folder.Path(), kFileFilterTemporaryFiles);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Path("x.tmp")), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Path("A.TMP")), 0);
    // A leading dot is what hidden means.
    EXPECT_EQ(List(m_Folder.Path(), kFileFilterHiddenDirectories | kFileFilterHiddenFiles).size(), 4u);
}

TEST_F(LocalHandler, ALockedFileMakesItsFolderLocked)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Path("d/inner").c_str(), 0777), 0);
    WriteTextFile(Path("d/free"), "");
    FileEntry folder(Path("d").c_str());
    EXPECT_FALSE(Local().IsLocked(folder));
    FileAccessor holder;
    ASSERT_TRUE(holder.Open(Path("d/inner/held").c_str(), kFileOpenWrite));
    EXPECT_TRUE(Local().IsLocked(folder));
    FileEntry missing(Path("none").c_str());
    EXPECT_FALSE(Local().IsLocked(missing));
}

// A pipe is never opened (the open would wait for a writer) and a link inside is not followed (one to a parent would
// never end the walk): the question answers at once, for the folder and for a file held behind a link.
TEST_F(LocalHandler, TheLockWalkSkipsPipesAndLinks)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo(Path("d/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink(Path("d").c_str(), Path("d/loop").c_str()), 0);
    ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("d/away").c_str()), 0);
    FileAccessor holder;
    ASSERT_TRUE(holder.Open(Path("elsewhere/held").c_str(), kFileOpenWrite));
    FileEntry folder(Path("d").c_str());
    EXPECT_FALSE(Local().IsLocked(folder));
    FileEntry pipe(Path("d/pipe").c_str());
    EXPECT_FALSE(Local().IsLocked(pipe));
    // Asked about by its own path, a linked folder is the folder it names.
    FileEntry away(Path("d/away").c_str());
    EXPECT_TRUE(Local().IsLocked(away));
}

TEST_F(LocalHandler, AFailedFreeSpaceQueryPrintsTheErrorAndThePath)
{
    uint64_t freeBytes = 0;
    EXPECT_TRUE(Local().GetFreeDiskSpace(m_Folder.Path().c_str(), freeBytes));
    EXPECT_GT(freeBytes, 0u);
    ReportCapture capture;
    EngineString missing = Path("none");
    EXPECT_FALSE(Local().GetFreeDiskSpace(missing.c_str(), freeBytes));
    std::string expected = "GetDiskFreeSpaceEx failed with err '" + std::string(GetWindowsErrorText(ENOENT).c_str()) +
                           "'; path was " + missing.c_str() + "\n";
    EXPECT_EQ(capture.Finish(), expected);
}

TEST_F(LocalHandler, DeletingAFolderRemovesLinksWithoutGoingThroughThem)
{
    TemporaryFolder outside;
    WriteTextFile(outside / "precious", "keep");
    ASSERT_EQ(mkdir(Path("d").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Path("d/sub").c_str(), 0777), 0);
    WriteTextFile(Path("d/sub/file"), "x");
    ASSERT_EQ(symlink(outside.Path().c_str(), Path("d/link").c_str()), 0);

    // A recursive listing does not enter the link either.
    std::vector<EngineString> listed = List(Path("d"), 0, true);
    EXPECT_EQ(listed, (std::vector<EngineString>{Path("d/link"), Path("d/sub"), Path("d/sub/file")}));

    FileEntry folder(Path("d").c_str());
    EXPECT_TRUE(Local().Delete(folder, true));
    struct stat info;
    EXPECT_NE(lstat(Path("d").c_str(), &info), 0);
    EXPECT_EQ(ReadWholeFile(outside / "precious"), "keep");
}

// Inside a folder whose path is (nearly) as long as a record holds, a child's path would be cut back to a folder
// above it: a walk over such records would list, lock-test or delete that folder again without end. The child is
// left out instead, and what lies below stays.
TEST_F(LocalHandler, ChildrenTooDeepForARecordAreLeftOutSoWalksEnd)
{
    for (size_t length : {kMaxFilePathLength - 2, kMaxFilePathLength - 1, kMaxFilePathLength}) {
        SCOPED_TRACE(length);
        const EngineString base = Path(std::to_string(length).c_str());
        ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
        const EngineString deepest = MakeNestedFolders(base, length);
        ASSERT_EQ(mkdir((deepest + "/x").c_str(), 0777), 0);
        WriteTextFile(deepest + "/x/f", "abc");

        const std::vector<EngineString> listed = List(base, 0, true);
        ASSERT_FALSE(listed.empty());
        // Only the paths that fit, each once: the deepest folder itself, and for the shortest its folder "x".
        EXPECT_EQ(listed.back(), length + 2 <= kMaxFilePathLength ? deepest + "/x" : deepest);
        for (size_t index = 1; index < listed.size(); ++index)
            EXPECT_LT(listed[index - 1].size(), listed[index].size());

        FileEntry top(base.c_str());
        EXPECT_FALSE(Local().IsLocked(top));
        EXPECT_FALSE(Local().Delete(top, true));
        EXPECT_EQ(ReadWholeFile(deepest + "/x/f"), "abc");
    }
}

TEST_F(LocalHandler, DeletingAFolderWithoutRecursionNeedsItEmpty)
{
    ASSERT_EQ(mkdir(Path("d").c_str(), 0777), 0);
    WriteTextFile(Path("d/f"), "");
    FileEntry folder(Path("d").c_str());
    EXPECT_FALSE(Local().Delete(folder, false));
    EXPECT_EQ(folder.GetLastError(), kFileSystemErrorFailure); // ENOTEMPTY
    FileEntry missing(Path("none").c_str());
    EXPECT_FALSE(Local().Delete(missing, true));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_TRUE(Local().MoveToTrash(folder));
    EXPECT_FALSE(Local().MoveToTrash(folder));
}

TEST_F(LocalHandler, ReadsOfAMissingPathFindItsOnlyMatchInAnotherCase)
{
    ASSERT_EQ(mkdir(Path("Data").c_str(), 0777), 0);
    WriteTextFile(Path("Data/Level0"), "level");
    EngineString folded = Path("DATA/level0");
    FileEntry entry(folded.c_str());
    EXPECT_TRUE(Local().Exists(entry));
    EXPECT_EQ(Local().Size(entry), 5u);
    FileEntry folder(Path("data").c_str());
    EXPECT_TRUE(Local().IsDirectory(folder));
    FileAccessor reader;
    EXPECT_TRUE(reader.Open(folded.c_str(), kFileOpenRead));
    reader.Close();

    // Writes, moves and deletes never fold.
    FileEntry toDelete(folded.c_str());
    EXPECT_FALSE(Local().Delete(toDelete, false));
    FileAccessor writer;
    ASSERT_FALSE(writer.Open(folded.c_str(), kFileOpenWrite)); // "DATA" itself does not exist
    EXPECT_EQ(ReadWholeFile(Path("Data/Level0")), "level");

    // Two entries that match without case: neither is taken.
    WriteTextFile(Path("Data/LEVEL0"), "other");
    FileEntry ambiguous(Path("data/level0").c_str());
    EXPECT_FALSE(Local().Exists(ambiguous));
    EXPECT_EQ(ambiguous.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalHandler, RelativePathsStartAtTheFileSystemsCurrentDirectory)
{
    WriteTextFile(Path("f"), "x");
    ASSERT_TRUE(m_Scope.local != nullptr);
    GetFileSystem()->SetCurrentDirectory(m_Folder.Path().c_str());
    EngineString absolute;
    Local().ToAbsolutePath(absolute, "f");
    EXPECT_EQ(absolute, Path("f"));
    FileEntry entry("f");
    EXPECT_TRUE(Local().Exists(entry));
    EXPECT_EQ(GetFileSystem()->ToAbsolutePath("/abs"), "/abs");
}

TEST_F(LocalHandler, CreatingCopyingAndMovingFollowTheContract)
{
    FileEntry file(Path("f").c_str());
    EXPECT_TRUE(Local().CreateAsFile(file));
    EXPECT_FALSE(Local().CreateAsFile(file)); // lock files rely on it
    FileEntry folder(Path("d").c_str());
    EXPECT_TRUE(Local().CreateAsDirectory(folder));
    EXPECT_TRUE(Local().CreateAsDirectory(folder));
    EXPECT_FALSE(Local().CreateAsDirectory(file));

    WriteTextFile(Path("source"), "bytes");
    FileEntry source(Path("source").c_str());
    FileEntry copy(Path("copy").c_str());
    EXPECT_TRUE(Local().Copy(source, copy));
    EXPECT_EQ(ReadWholeFile(Path("copy")), "bytes");
    WriteTextFile(Path("source"), "newer");
    EXPECT_FALSE(Local().Copy(source, copy)); // never over an existing file
    EXPECT_EQ(ReadWholeFile(Path("copy")), "bytes");

    EXPECT_TRUE(Local().Move(source, copy)); // replaces
    EXPECT_EQ(ReadWholeFile(Path("copy")), "newer");
    EXPECT_FALSE(Local().Move(source, copy));
    EXPECT_EQ(source.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_EQ(copy.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalHandler, HiddenIsALeadingDotAndCannotBeSet)
{
    WriteTextFile(Path(".hidden"), "");
    WriteTextFile(Path("shown"), "");
    FileEntry hidden(Path(".hidden").c_str());
    FileEntry shown(Path("shown").c_str());
    EXPECT_TRUE(Local().IsHidden(hidden));
    EXPECT_FALSE(Local().IsHidden(shown));
    EXPECT_TRUE(Local().SetAttributes(shown, 0, kFileAttributeTemporary | kFileAttributeNotContentIndexed));
    EXPECT_FALSE(Local().SetAttributes(shown, 0, kFileAttributeHidden));
    EXPECT_EQ(shown.GetLastError(), kFileSystemErrorNotSupported);
    EXPECT_FALSE(Local().SetAttributes(hidden, kFileAttributeHidden, 0));
    EXPECT_TRUE(Local().SetAttributes(hidden, 0, kFileAttributeHidden)); // already so
}

TEST_F(LocalHandler, TouchMovesTheModificationTimeToNow)
{
    WriteTextFile(Path("f"), "");
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("f").c_str(), old, 0), 0);
    FileEntry entry(Path("f").c_str());
    EXPECT_EQ(Local().GetModificationTime(entry).secondsLow, 1000u);
    EXPECT_TRUE(Local().Touch(entry));
    EXPECT_GT(Local().GetModificationTime(entry).secondsLow, 1000u);
    FileEntry missing(Path("none").c_str());
    EXPECT_FALSE(Local().Touch(missing));
    EXPECT_TRUE(Local().GetModificationTime(missing).IsZero());
}

// The configuration folder itself may not exist yet (a fresh account has no ~/.config): it is made too.
TEST_F(LocalHandler, TheUserDataFolderIsMadeOnceBelowTheConfigurationFolder)
{
    ScopedEnvironment config("XDG_CONFIG_HOME", Path("config"));
    EngineString folder = Local().GetUserDataFolder();
    EXPECT_EQ(folder, Path("config/Orbel"));
    struct stat info;
    EXPECT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(Local().GetCachesFolder(), Path("config/Orbel/Caches"));
    EXPECT_EQ(stat(Path("config/Orbel/Caches").c_str(), &info), 0);
    ScopedEnvironment moved("XDG_CONFIG_HOME", Path("elsewhere"));
    EXPECT_EQ(Local().GetUserDataFolder(), folder); // kept for the process
    EXPECT_FALSE(Local().GetExecutablePath().empty());
    EXPECT_EQ(Local().GetExecutableDirectory(), GetParentPathName(Local().GetExecutablePath()));
}
} // namespace
