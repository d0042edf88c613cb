#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {
// Counts the opens that reach the disk.
class CountingLocalHandler : public LocalFileSystemHandler
{
public:
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override
    {
        ++opens;
        return LocalFileSystemHandler::Open(entry, mode, flags);
    }
    int opens = 0;
};

class FileUtility : public testing::Test
{
protected:
    LocalFileSystemScope<CountingLocalHandler> m_Scope;
    TemporaryFolder m_Folder;
    EngineString Path(const char* name) { return m_Folder / name; }
};

TEST_F(FileUtility, FileKeepsItsOwnPosition)
{
    File file;
    ASSERT_TRUE(file.Open(Path("f").c_str(), kFileOpenReadWrite));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 6u);
    char buffer[4] = {};
    EXPECT_EQ(file.ReadAt(1, 3, buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.Read(buffer, 4), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.GetSize(), 6u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Close());

    EXPECT_FALSE(file.Open(Path("none").c_str(), kFileOpenRead));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(FileUtility, OpeningALockedFileWithRetriesMakesFiveAttempts)
{
    File holder;
    ASSERT_TRUE(holder.Open(Path("held").c_str(), kFileOpenWrite));
    m_Scope.local->opens = 0;
    File file;
    EXPECT_FALSE(file.Open(Path("held").c_str(), kFileOpenRead, kFileOpenRetryWhileLocked));
    EXPECT_EQ(m_Scope.local->opens, File::kOpenAttemptsWhileLocked);
    EXPECT_EQ(file.GetLastError(), kFileSystemErrorAccessDenied);
    m_Scope.local->opens = 0;
    EXPECT_FALSE(file.Open(Path("held").c_str(), kFileOpenRead));
    EXPECT_EQ(m_Scope.local->opens, 1);
}

TEST_F(FileUtility, TheLockOfAFileEmptiesItForItsHolder)
{
    WriteTextFile(Path("lock"), "stale");
    File file;
    ASSERT_TRUE(file.Open(Path("lock").c_str(), kFileOpenReadWrite));
    EXPECT_TRUE(file.Lock(kFileLockExclusive));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(IsFileLocked(Path("lock")));
    EXPECT_TRUE(file.Write("pid", 3));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadWholeFile(Path("lock")), "pid");
    EXPECT_FALSE(IsFileLocked(Path("lock")));
}

TEST_F(FileUtility, WholeFilesAndRanges)
{
    EngineString text("untouched");
    EXPECT_FALSE(ReadTextFile(text, Path("none")));
    EXPECT_EQ(text, "untouched");
    WriteTextFile(Path("empty"), "");
    EXPECT_TRUE(ReadTextFile(text, Path("empty")));
    EXPECT_EQ(text, "");

    EXPECT_TRUE(WriteBytesToFile("0123456789", 10, Path("f")));
    EXPECT_TRUE(WriteBytesToFile("abc", 3, Path("f"))); // truncates
    EXPECT_TRUE(ReadTextFile(text, Path("f")));
    EXPECT_EQ(text, "abc");
    char buffer[8] = {};
    EXPECT_EQ(ReadFromFile(Path("f"), buffer, 1, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_EQ(GetFileLength(Path("f")), 3u);
    EXPECT_EQ(GetFileLength(Path("none")), 0u);
}

TEST_F(FileUtility, ExistenceQueriesTellFilesFromFolders)
{
    WriteTextFile(Path("f"), "");
    struct Case
    {
        const char* name;
        bool file, folder, any;
    };
    for (Case c : {Case{"f", true, false, true}, Case{"", false, true, true}, Case{"none", false, false, false}}) {
        EngineString path = Path(c.name);
        EXPECT_EQ(IsFileCreated(path), c.file) << c.name;
        EXPECT_EQ(IsDirectoryCreated(path), c.folder) << c.name;
        EXPECT_EQ(IsFileOrDirectoryExisting(path), c.any) << c.name;
    }
    EXPECT_TRUE(DeleteFileOrDirectory(Path("f")));
    EXPECT_FALSE(IsFileCreated(Path("f")));
}

TEST_F(FileUtility, CreatingAFolderWhereAFileIsFailsSilentlyAndRealFailuresPrint)
{
    WriteTextFile(Path("f"), "");
    {
        ReportCapture capture;
        EXPECT_FALSE(CreateDirectoryIfMissing(Path("f")));
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_TRUE(CreateDirectoryIfMissing(Path("d")));
    EXPECT_TRUE(CreateDirectoryIfMissing(Path("d")));
    EXPECT_TRUE(IsDirectoryCreated(Path("d")));

    ReportCapture capture;
    EngineString deep = Path("missing/child");
    EXPECT_FALSE(CreateDirectoryIfMissing(deep));
    EXPECT_EQ(capture.Finish(), "CreateDirectory '" + std::string(deep.c_str()) +
                                    "' failed: " + std::string(GetWindowsErrorText(ENOENT).c_str()) + "\n");
    EXPECT_TRUE(CreateDirectoryRecursive(Path("x/y/z")));
    EXPECT_TRUE(IsDirectoryCreated(Path("x/y/z")));
    EXPECT_TRUE(CreateDirectoryRecursive(Path("x/y/z")));
    EXPECT_TRUE(CreateDirectoryRecursive(""));
}

TEST_F(FileUtility, FolderBelowAFileIsNotMade)
{
    WriteTextFile(Path("file"), "kept");
    EXPECT_FALSE(CreateDirectoryRecursive(Path("file/inner/deeper")));
    EXPECT_FALSE(IsFileOrDirectoryExisting(Path("file/inner")));
    EXPECT_TRUE(IsFileCreated(Path("file")));
}

TEST_F(FileUtility, MovesReplaceFilesButNotOtherFolders)
{
    WriteTextFile(Path("new.txt"), "new");
    WriteTextFile(Path("old.txt"), "old");
    EXPECT_TRUE(MoveFileOrDirectory(Path("new.txt"), Path("old.txt")));
    EngineString text;
    EXPECT_TRUE(ReadTextFile(text, Path("old.txt")));
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(IsFileOrDirectoryExisting(Path("new.txt")));
    EXPECT_FALSE(IsFileOrDirectoryExisting(Path("old.txt.bak")));

    // A folder onto another existing folder is refused and both stay.
    ASSERT_TRUE(CreateDirectoryRecursive(Path("one/inside")));
    ASSERT_TRUE(CreateDirectoryIfMissing(Path("two")));
    EXPECT_FALSE(MoveFileOrDirectory(Path("one"), Path("two")));
    EXPECT_TRUE(IsDirectoryCreated(Path("one/inside")));
    EXPECT_TRUE(IsDirectoryCreated(Path("two")));
    // A rename to other letter case is allowed.
    EXPECT_TRUE(MoveFileOrDirectory(Path("one"), Path("ONE")));
    EXPECT_TRUE(IsDirectoryCreated(Path("ONE/inside")));
    // Without the target's parent, nothing moves.
    EXPECT_FALSE(MoveFileOrDirectory(Path("ONE"), Path("missing/ONE")));
    EXPECT_TRUE(IsDirectoryCreated(Path("ONE")));
}

TEST_F(FileUtility, FailedReplacingMoveKeepsTheTarget)
{
    WriteTextFile(Path("target.txt"), "kept");
    EXPECT_FALSE(MoveFileOrDirectoryReplacing(Path("absent.txt"), Path("target.txt")));
    EngineString text;
    EXPECT_TRUE(ReadTextFile(text, Path("target.txt")));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(IsFileOrDirectoryExisting(Path("target.txt.bak")));
}

TEST_F(FileUtility, FolderContentsAreTheFilteredChildrenInOrder)
{
    WriteTextFile(Path("b"), "");
    WriteTextFile(Path("a"), "");
    WriteTextFile(Path(".junk"), "");
    EngineStringSet contents;
    EXPECT_TRUE(GetFolderContents(m_Folder.Path(), kFileFilterJunkNames, contents));
    EXPECT_EQ(contents, (EngineStringSet{EngineString(Path("a").c_str()), EngineString(Path("b").c_str())}));
    EXPECT_FALSE(GetFolderContents(Path("none"), 0, contents));
}
} // namespace

namespace {
bool IsLowerHex(const std::string& text)
{
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(FileUtility, TemporaryCacheFoldersAreTheBaseAndThirtyTwoNewHexDigits)
{
    const EngineString base = Path("bundle-");
    const EngineString first = CreateTemporaryCacheDirectory(base, kTemporaryCacheDirectoryAttempts);
    const EngineString second = CreateTemporaryCacheDirectory(base, kTemporaryCacheDirectoryAttempts);
    for (const EngineString& made : {first, second}) {
        ASSERT_EQ(made.size(), base.size() + 32) << made;
        EXPECT_EQ(made.substr(0, base.size()), base);
        EXPECT_TRUE(IsLowerHex(made.substr(base.size()).c_str())) << made;
        EXPECT_TRUE(IsDirectoryCreated(made));
    }
    EXPECT_NE(first, second);
}

TEST_F(FileUtility, TemporaryCacheFolderFailuresAreWarnedPerTryAndGiveNothing)
{
    ReportCapture capture;
    EXPECT_EQ(CreateTemporaryCacheDirectory(Path("missing/t"), 3), "");
    EXPECT_EQ(CountOf(capture.Finish(), "Failed to create temporary cache directory '"), 3u) << capture.Finish();

    // A base whose every candidate is too long for a path fails at once, whatever the attempts.
    ReportCapture longCapture;
    EXPECT_EQ(CreateTemporaryCacheDirectory(EngineString(kMaxFilePathLength - 20, 'a'), 100), "");
    EXPECT_EQ(CountOf(longCapture.Finish(), "Failed to create temporary cache directory"), 1u) << longCapture.Finish();
}
