#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Files/Tests/Support/AccessorFiles.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace file_move_tests {
// The local handler with its renames and copies counted; a recursive delete of a name ending with ".tmp" (or of
// the folder named failDeleteOf) removes one child and then fails, as a disk error part-way would. Folders may be
// refused a rename, as handlers that cannot rename them do.
class CountingLocalHandler : public LocalFileSystemHandler
{
public:
    bool Move(FileEntry& entry, FileEntry& destination) override
    {
        ++moves;
        if (refuseFolderRenames && IsDirectory(entry)) {
            entry.m_LastError = kFileSystemErrorNotSupported;
            return false;
        }
        return LocalFileSystemHandler::Move(entry, destination);
    }
    bool Copy(FileEntry& entry, FileEntry& destination) override
    {
        ++copies;
        return LocalFileSystemHandler::Copy(entry, destination);
    }
    bool Delete(FileEntry& entry, bool recursive) override
    {
        const std::string path = entry.GetPath();
        const bool failing = (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) ||
                             (!failDeleteOf.empty() && path == failDeleteOf);
        if (!recursive || !failing)
            return LocalFileSystemHandler::Delete(entry, recursive);
        FileEntryInfoList children(kMemFile);
        Enumerate(entry, children, false, 0);
        if (!children.empty()) {
            FileEntry first(children[0].path);
            LocalFileSystemHandler::Delete(first, true);
        }
        entry.m_LastError = kFileSystemErrorAccessDenied;
        return false;
    }

    int moves = 0;
    int copies = 0;
    std::string failDeleteOf;
    bool refuseFolderRenames = false;
};

class FileMoveTest : public testing::Test
{
protected:
    FileMoveTest()
    {
        m_Local = NewWithLabel<CountingLocalHandler>(kMemFile);
        CreateFileSystem(m_Local, NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        GetFileSystem()->MountMemoryFileSystem();
    }
    ~FileMoveTest() override { DestroyFileSystem(); }

    static bool Exists(const EngineString& path) { return FileEntry(path.c_str()).Exists(); }

    TemporaryFolder m_Folder;
    CountingLocalHandler* m_Local;
};

TEST_F(FileMoveTest, WithinOneDiskAMoveIsOneRename)
{
    mkdir((m_Folder / "from").c_str(), 0755);
    WriteTextFile(m_Folder / "from/a.txt", "a");
    FileEntry source((m_Folder / "from").c_str());
    FileEntry destination((m_Folder / "to").c_str());
    EXPECT_TRUE(source.MoveTo(destination, 0));
    EXPECT_EQ(m_Local->moves, 1);
    EXPECT_EQ(m_Local->copies, 0);
    EXPECT_EQ(ReadWholeFile(m_Folder / "to/a.txt"), "a");
    EXPECT_FALSE(Exists(m_Folder / "from"));
}

TEST_F(FileMoveTest, FromMemoryToDiskCopiesThenDeletes)
{
    const std::string bytes(70000, 'm'); // more than one copy buffer
    ASSERT_TRUE(WriteThroughFileSystem("mem:/bundle", bytes));
    FileEntry source("mem:/bundle");
    FileEntry destination((m_Folder / "bundle").c_str());
    EXPECT_TRUE(source.MoveTo(destination, 0));
    EXPECT_EQ(ReadWholeFile(m_Folder / "bundle"), bytes);
    EXPECT_FALSE(Exists("mem:/bundle"));
    // A folder too: its tree is copied, then the memory folder goes (memory folders do not rename).
    ASSERT_TRUE(FileEntry("mem:/tree").CreateAsDirectory());
    ASSERT_TRUE(FileEntry("mem:/tree/sub").CreateAsDirectory());
    ASSERT_TRUE(WriteThroughFileSystem("mem:/tree/sub/leaf", "leaf"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/tree/top", "top"));
    FileEntry tree("mem:/tree");
    FileEntry treeOnDisk((m_Folder / "tree").c_str());
    EXPECT_TRUE(tree.MoveTo(treeOnDisk, 0));
    EXPECT_EQ(ReadWholeFile(m_Folder / "tree/sub/leaf"), "leaf");
    EXPECT_EQ(ReadWholeFile(m_Folder / "tree/top"), "top");
    EXPECT_FALSE(Exists("mem:/tree"));
    EXPECT_FALSE(Exists("mem:/tree.tmp"));
}

TEST_F(FileMoveTest, AnEmptyFileCopiesToAnEmptyFile)
{
    FileEntry empty("mem:/empty");
    ASSERT_TRUE(empty.CreateAsFile());
    FileEntry copy((m_Folder / "empty").c_str());
    EXPECT_TRUE(empty.CopyTo(copy, 0));
    EXPECT_TRUE(Exists(m_Folder / "empty"));
    EXPECT_EQ(ReadWholeFile(m_Folder / "empty"), "");
    // Flag 4 answers for an existing source without copying.
    ASSERT_TRUE(WriteThroughFileSystem("mem:/full", "full"));
    FileEntry full("mem:/full");
    FileEntry notCopied((m_Folder / "not-copied").c_str());
    EXPECT_TRUE(full.CopyTo(notCopied, kCopySucceedWhenSourceExists));
    EXPECT_FALSE(Exists(m_Folder / "not-copied"));
}

TEST_F(FileMoveTest, WithABackupAFailingCopyLeavesTheDestinationAsItWas)
{
    WriteTextFile(m_Folder / "dest", "old bytes");
    ASSERT_TRUE(WriteThroughFileSystem("mem:/new", "new bytes"));
    // The source is being written: it cannot be read, so the copy fails.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/new", kFileOpenAppend));
    FileEntry source("mem:/new");
    FileEntry destination((m_Folder / "dest").c_str());
    EXPECT_FALSE(source.MoveTo(destination, kMoveKeepBackup));
    EXPECT_EQ(ReadWholeFile(m_Folder / "dest"), "old bytes");
    EXPECT_FALSE(Exists(m_Folder / "dest.bak"));
    writer.Close();
    EXPECT_EQ(ReadThroughFileSystem("mem:/new"), "new bytes");
    // Once the copy works, the backup goes.
    EXPECT_TRUE(source.MoveTo(destination, kMoveKeepBackup));
    EXPECT_EQ(ReadWholeFile(m_Folder / "dest"), "new bytes");
    EXPECT_FALSE(Exists(m_Folder / "dest.bak"));
}

// A folder whose delete fails part-way (on the disk the move leaves from) is whole again afterwards, and the
// copy at the destination is gone: whether it was renamed aside first or, where folders do not rename, deleted
// in place.
TEST_F(FileMoveTest, AFolderWhoseDeleteFailsPartWayIsWholeAfterTheRollback)
{
    for (bool aside : {true, false}) {
        SCOPED_TRACE(aside ? "moved aside first" : "deleted in place");
        const EngineString folder = m_Folder / (aside ? "aside" : "inplace");
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/sub").c_str(), 0755);
        WriteTextFile(folder + "/a.txt", "a");
        WriteTextFile(folder + "/sub/b.txt", "b");
        m_Local->refuseFolderRenames = !aside;
        m_Local->failDeleteOf = aside ? "" : folder.c_str();
        FileEntry source(folder.c_str());
        const EngineString target = aside ? "mem:/aside" : "mem:/inplace";
        FileEntry destination(target.c_str());
        ReportCapture capture;
        EXPECT_FALSE(source.MoveWithCopyFallback(destination, 0));
        EXPECT_EQ(ReadWholeFile(folder + "/a.txt"), "a");
        EXPECT_EQ(ReadWholeFile(folder + "/sub/b.txt"), "b");
        EXPECT_FALSE(Exists(folder + ".tmp"));
        EXPECT_FALSE(Exists(target));
        EXPECT_EQ(source.GetLastError(), kFileSystemErrorAccessDenied);
        EXPECT_FALSE(capture.Contains("Error while rolling data back"));
    }
}

TEST_F(FileMoveTest, AFailingCopyRemovesWhatItCopiedAndKeepsTheSource)
{
    ASSERT_TRUE(FileEntry("mem:/src").CreateAsDirectory());
    ASSERT_TRUE(WriteThroughFileSystem("mem:/src/a", "a"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/src/z", "z"));
    // "z" is being written: it cannot be read, so the copy fails after "a".
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/src/z", kFileOpenAppend));
    FileEntry source("mem:/src");
    FileEntry destination((m_Folder / "dst").c_str());
    EXPECT_FALSE(source.MoveTo(destination, 0));
    EXPECT_FALSE(Exists(m_Folder / "dst"));
    writer.Close();
    EXPECT_EQ(ReadThroughFileSystem("mem:/src/a"), "a");
    EXPECT_EQ(ReadThroughFileSystem("mem:/src/z"), "z");
}
} // namespace file_move_tests
