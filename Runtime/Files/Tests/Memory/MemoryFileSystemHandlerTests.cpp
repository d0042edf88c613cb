#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"
#include "Runtime/Files/Tests/Support/AccessorFiles.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace memory_file_system_handler_tests {
// The file system with a real memory handler in its memory slot, mounted as the player mounts it.
class MemoryHandlerTest : public testing::Test
{
protected:
    MemoryHandlerTest()
    {
        m_Memory = NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/");
        CreateFileSystem(NewWithLabel<TestFileSystemHandler>(kMemFile, "Local"), m_Memory);
        GetFileSystem()->MountMemoryFileSystem();
    }
    ~MemoryHandlerTest() override { DestroyFileSystem(); }

    std::set<std::string> List(const char* path, bool recursive)
    {
        FileEntryInfoList found(kMemFile);
        std::set<std::string> paths;
        if (!GetFileSystem()->Enumerate(path, found, recursive, 0))
            paths.insert("<no folder>");
        for (const FileEntryInfo& info : found)
            paths.insert(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return paths;
    }

    MemoryFileSystemHandler* m_Memory;
};

TEST_F(MemoryHandlerTest, PathsNameOneKeyWhateverTheirCaseAndSeparators)
{
    for (const char* path :
         {"mem:/Bundles/A.txt", "mem:/bundles/a.txt/", "mem://BUNDLES/a.TXT\\", "x/mem:/bundles/a.txt"})
        EXPECT_EQ(m_Memory->ToKey(path), "bundles/a.txt") << path;
    EXPECT_EQ(m_Memory->ToKey("mem:/"), "");
    ASSERT_TRUE(WriteThroughFileSystem("mem:/Bundles/A.txt", "bytes"));
    EXPECT_EQ(ReadThroughFileSystem("mem:/bundles/a.txt/"), "bytes");
    FileEntry entry("mem:/BUNDLES/a.txt");
    EXPECT_EQ(entry.m_OwningHandler, m_Memory);
    EXPECT_TRUE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.Size(), 5u);
}

TEST_F(MemoryHandlerTest, AFileOpenForWritingOpensForNeitherWritingNorReading)
{
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/a.txt", kFileOpenWrite));
    EXPECT_TRUE(FileEntry("mem:/a.txt").IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.Open("mem:/a.txt", kFileOpenReadWrite));
    FileAccessor reader;
    EXPECT_FALSE(reader.Open("mem:/a.txt", kFileOpenRead));
    ASSERT_TRUE(writer.WriteAll(3, "abc"));
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(FileEntry("mem:/a.txt").IsLocked());
    // Readers share; a writer may come while they read, and truncates.
    FileAccessor first;
    ASSERT_TRUE(first.Open("mem:/a.txt", kFileOpenRead));
    EXPECT_TRUE(reader.Open("mem:/a.txt", kFileOpenRead));
    EXPECT_EQ(reader.Size(), 3u);
    FileAccessor append;
    ASSERT_TRUE(append.Open("mem:/a.txt", kFileOpenAppend));
    EXPECT_EQ(append.Position(), 3u);
    EXPECT_TRUE(append.WriteAll(2, "de"));
    EXPECT_EQ(first.Size(), 5u);
}

TEST_F(MemoryHandlerTest, AFolderOpensForNothing)
{
    FileEntry folder("mem:/Folder");
    ASSERT_TRUE(folder.CreateAsDirectory());
    EXPECT_FALSE(folder.CreateAsDirectory());
    EXPECT_TRUE(folder.IsDirectory());
    FileAccessor file;
    EXPECT_FALSE(file.Open(folder, kFileOpenRead));
    EXPECT_EQ(file.GetEntry().GetLastError(), kFileSystemErrorFailure);
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(folder, kFileOpenWrite));
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("mem:/missing", kFileOpenRead));
    EXPECT_FALSE(FileEntry("mem:/missing").Exists());
}

TEST_F(MemoryHandlerTest, AFolderWithAFileGoesOnlyRecursively)
{
    ASSERT_TRUE(FileEntry("mem:/d").CreateAsDirectory());
    ASSERT_TRUE(FileEntry("mem:/d/sub").CreateAsDirectory());
    ASSERT_TRUE(WriteThroughFileSystem("mem:/d/sub/file", "x"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/d-sibling", "kept"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/d0", "kept"));
    FileEntry folder("mem:/d");
    EXPECT_FALSE(folder.Delete(false));
    EXPECT_TRUE(FileEntry("mem:/d/sub/file").Exists());
    EXPECT_TRUE(folder.Delete(true));
    for (const char* gone : {"mem:/d", "mem:/d/sub", "mem:/d/sub/file"})
        EXPECT_FALSE(FileEntry(gone).Exists()) << gone;
    EXPECT_EQ(ReadThroughFileSystem("mem:/d-sibling"), "kept");
    EXPECT_EQ(ReadThroughFileSystem("mem:/d0"), "kept");
    EXPECT_FALSE(FileEntry("mem:/").Delete(true)); // the root stays
    EXPECT_FALSE(folder.Delete(true));
    // An empty folder goes without recursion.
    ASSERT_TRUE(FileEntry("mem:/empty").CreateAsDirectory());
    EXPECT_TRUE(FileEntry("mem:/empty").Delete(false));
}

TEST_F(MemoryHandlerTest, AMoveTakesTheStoreButNeverOntoAFolder)
{
    ASSERT_TRUE(WriteThroughFileSystem("mem:/a", "moved bytes"));
    ASSERT_TRUE(FileEntry("mem:/folder").CreateAsDirectory());
    FileEntry source("mem:/a");
    FileEntry folder("mem:/folder");
    EXPECT_FALSE(m_Memory->Move(source, folder));
    EXPECT_EQ(ReadThroughFileSystem("mem:/a"), "moved bytes");
    FileEntry target("mem:/new/place");
    EXPECT_TRUE(source.Move(target));
    EXPECT_FALSE(source.Exists());
    EXPECT_EQ(ReadThroughFileSystem("mem:/new/place"), "moved bytes");
    // Onto a file: that file's bytes are replaced; never onto itself or a file being written.
    ASSERT_TRUE(WriteThroughFileSystem("mem:/b", "b"));
    FileEntry b("mem:/b");
    EXPECT_FALSE(b.Move(b));
    EXPECT_TRUE(target.Move(b));
    EXPECT_EQ(ReadThroughFileSystem("mem:/b"), "moved bytes");
    ASSERT_TRUE(WriteThroughFileSystem("mem:/c", "c"));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/b", kFileOpenAppend));
    FileEntry c("mem:/c");
    EXPECT_FALSE(c.Move(b));
    // A folder does not move here: the caller copies it.
    EXPECT_FALSE(folder.Move(target));
    EXPECT_EQ(folder.GetLastError(), kFileSystemErrorNotSupported);
}

TEST_F(MemoryHandlerTest, SizeIsTheStoresWhileOpenAndAfterClosing)
{
    const std::string bytes(20000, 'z');
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/big", kFileOpenWrite));
    ASSERT_TRUE(writer.WriteAll(bytes.size(), bytes.data()));
    EXPECT_EQ(writer.Size(), 20000u);
    EXPECT_EQ(FileEntry("mem:/big").Size(), 20000u);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(FileEntry("mem:/big").Size(), 20000u);
    EXPECT_EQ(ReadThroughFileSystem("mem:/big"), bytes);
    // Opened for writing again it starts empty.
    ASSERT_TRUE(WriteThroughFileSystem("mem:/big", "short"));
    EXPECT_EQ(FileEntry("mem:/big").Size(), 5u);
}

TEST_F(MemoryHandlerTest, EnumerateListsChildrenOrEverythingBelow)
{
    ASSERT_TRUE(FileEntry("mem:/a").CreateAsDirectory());
    ASSERT_TRUE(FileEntry("mem:/a/b").CreateAsDirectory());
    ASSERT_TRUE(WriteThroughFileSystem("mem:/a/b/c.txt", "c"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/a/d.tmp", "d"));
    ASSERT_TRUE(WriteThroughFileSystem("mem:/a-b", "x"));
    EXPECT_EQ(List("mem:/a", false), (std::set<std::string>{"mem:/a/b/", "mem:/a/d.tmp"}));
    EXPECT_EQ(List("mem:/A/", true), (std::set<std::string>{"mem:/a/b/", "mem:/a/b/c.txt", "mem:/a/d.tmp"}));
    EXPECT_EQ(List("mem:/", false), (std::set<std::string>{"mem:/a/", "mem:/a-b"}));
    EXPECT_EQ(List("mem:/none", false), (std::set<std::string>{"<no folder>"}));
    FileEntryInfoList filtered(kMemFile);
    ASSERT_TRUE(GetFileSystem()->Enumerate("mem:/a", filtered, false, kFileFilterTemporaryFiles));
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_STREQ(filtered[0].path, "mem:/a/b");
}

TEST_F(MemoryHandlerTest, CreateAsFileOnlyWhereNothingIs)
{
    FileEntry file("mem:/lock");
    EXPECT_TRUE(file.CreateAsFile());
    EXPECT_FALSE(file.CreateAsFile());
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_FALSE(file.SetAttributes(0, kFileAttributeTemporary));
    EXPECT_FALSE(file.Lock(kFileLockExclusive));
    EXPECT_EQ(m_Memory->GetModificationTime(file).GetSeconds(), 0);
    EXPECT_EQ(std::string(m_Memory->GetName()), "Memory");
    EXPECT_TRUE(m_Memory->IsAbsolutePath("mem:/lock"));
    EXPECT_FALSE(m_Memory->IsAbsolutePath("lock"));
    EngineString parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/lock", parent));
    EXPECT_EQ(parent, "mem:");
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/none/lock", parent));
}
} // namespace memory_file_system_handler_tests
