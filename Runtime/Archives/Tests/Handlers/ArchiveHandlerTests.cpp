#include "Runtime/Archives/ArchiveFileSystemHandler.h"
#include "Runtime/Archives/ArchiveRedirectHandler.h"
#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace archive_handler_tests {
PackedArchiveNode Node(const char* path, const std::string& bytes, uint32_t flags = 0)
{
    return PackedArchiveNode{path, std::vector<uint8_t>(bytes.begin(), bytes.end()), flags};
}

std::string ReadNode(FileAccessor& file, uint64_t size)
{
    std::string bytes(size, '\0');
    uint64_t got = 0;
    if (!file.Read(size, bytes.data(), &got))
        return "<read failed>";
    bytes.resize(got);
    return bytes;
}

class ArchiveHandlerTest : public ArchiveFixture
{
protected:
    ArchiveHandlerTest() : m_Handler(m_Folder.Path().c_str()) {}

    // Binds an entry to the handler under test, as the file system would for a path it serves.
    FileEntry Entry(const char* path)
    {
        FileEntry entry(path);
        m_Handler.Attach(entry);
        return entry;
    }
    bool Has(const char* path)
    {
        FileEntry entry = Entry(path);
        return m_Handler.Exists(entry);
    }
    std::set<std::string> List(const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntry entry = Entry(path);
        FileEntryInfoList found(kMemFile);
        std::set<std::string> paths;
        if (!m_Handler.Enumerate(entry, found, recursive, filter))
            paths.insert("<no folder>");
        for (const FileEntryInfo& info : found)
            paths.insert(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return paths;
    }

    ArchiveFileSystemHandler m_Handler;
};

TEST_F(ArchiveHandlerTest, TheFullPathAndTheNodePathFindOneNode)
{
    const EngineString archive =
        Pack({Node("globalgamemanagers", "managers"), Node("Resources", "", 1), Node("Resources/extra", "extra bytes")},
             ArchivePackOptions{});
    ASSERT_TRUE(m_Handler.MountArchiveFile(archive.c_str(), nullptr));
    for (const EngineString& path :
         {m_Folder / "globalgamemanagers", EngineString("globalgamemanagers"), EngineString("/globalgamemanagers")}) {
        SCOPED_TRACE(path);
        FileEntry entry = Entry(path.c_str());
        EXPECT_TRUE(m_Handler.Exists(entry));
        EXPECT_FALSE(m_Handler.IsDirectory(entry));
        EXPECT_EQ(m_Handler.Size(entry), 8u);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileOpenRead));
        EXPECT_EQ(file.GetEntry().m_FileHandler, &m_Handler);
        EXPECT_EQ(ReadNode(file, 100), "managers");
    }
    FileEntry folder = Entry((m_Folder / "Resources").c_str());
    EXPECT_TRUE(m_Handler.IsDirectory(folder));
    FileEntry other = Entry("Globalgamemanagers"); // keys are exact
    EXPECT_FALSE(m_Handler.Exists(other));
    EXPECT_EQ(m_Handler.Size(other), 0u);
    FileAccessor missing;
    EXPECT_FALSE(missing.Open(other, kFileOpenRead));
}

TEST_F(ArchiveHandlerTest, ReadsStopAtTheNodesEnd)
{
    const EngineString archive = Pack({Node("a", "0123456789"), Node("b", "next node")}, ArchivePackOptions{});
    ASSERT_TRUE(m_Handler.MountArchiveFile(archive.c_str(), nullptr));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("a"), kFileOpenRead));
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_FALSE(file.Seek(10, kFileSeekBegin));
    EXPECT_EQ(file.Position(), 0u);
    EXPECT_TRUE(file.Seek(9, kFileSeekBegin));
    EXPECT_TRUE(file.Seek(4, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 6u);
    EXPECT_FALSE(file.Seek(5, kFileSeekCurrent));
    EXPECT_EQ(ReadNode(file, 100), "6789"); // never into the next node
    char byte = 0;
    uint64_t got = 7;
    EXPECT_FALSE(file.ReadAt(11, 1, &byte, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(file.ReadAt(10, 1, &byte, &got));
    EXPECT_EQ(got, 0u);
    uint64_t written = 3;
    EXPECT_FALSE(file.Write(1, "x", &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(file.SetLength(2));
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(Entry("a"), kFileOpenWrite));
}

TEST_F(ArchiveHandlerTest, NothingWritesAndMoveIsNotSupported)
{
    const EngineString archive = Pack({Node("a", "a")}, ArchivePackOptions{});
    ASSERT_TRUE(m_Handler.MountArchiveFile(archive.c_str(), nullptr));
    FileEntry entry = Entry("a");
    FileEntry other = Entry("b");
    EXPECT_FALSE(m_Handler.CreateAsFile(other));
    EXPECT_FALSE(m_Handler.CreateAsDirectory(other));
    EXPECT_FALSE(m_Handler.Delete(entry, true));
    EXPECT_FALSE(m_Handler.MoveToTrash(entry));
    EXPECT_FALSE(m_Handler.Copy(entry, other));
    EXPECT_FALSE(m_Handler.SetAttributes(entry, 0, 1));
    EXPECT_FALSE(m_Handler.Touch(entry));
    EXPECT_FALSE(m_Handler.Move(entry, other));
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorNotSupported);
    EXPECT_TRUE(m_Handler.Exists(entry));
    EXPECT_EQ(std::string(m_Handler.GetName()), "Archive");
}

TEST_F(ArchiveHandlerTest, OneArchivePathMountsOnceAndTheLaterArchiveAnswersASharedKey)
{
    const EngineString first =
        Pack({Node("shared", "first"), Node("only-first", "1")}, ArchivePackOptions{}, "1.orbel");
    const EngineString second = Pack({Node("shared", "second!")}, ArchivePackOptions{}, "2.orbel");
    ASSERT_TRUE(m_Handler.MountArchiveFile(first.c_str(), nullptr));
    EXPECT_FALSE(m_Handler.MountArchiveFile(first.c_str(), nullptr));
    ASSERT_TRUE(m_Handler.MountArchiveFile(second.c_str(), nullptr));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("shared"), kFileOpenRead));
    EXPECT_EQ(ReadNode(file, 100), "second!");
    EXPECT_EQ(List("", false), (std::set<std::string>{"only-first", "shared"})); // one reader for the first
    // Not an archive: refused, nothing entered.
    WriteTextFile(m_Folder / "not.orbel", "plain text, no container");
    ReportCapture capture;
    EXPECT_FALSE(m_Handler.MountArchiveFile((m_Folder / "not.orbel").c_str(), nullptr));
    EXPECT_FALSE(m_Handler.MountArchiveFile((m_Folder / "missing.orbel").c_str(), nullptr));
}

TEST_F(ArchiveHandlerTest, EnumerateListsDirectChildrenUnlessRecursive)
{
    const EngineString archive = Pack({Node("a", "", 1), Node("a/b", "", 1), Node("a/b/c", "c"), Node("a/d.tmp", "d"),
                                       Node("a-e", "e"), Node("ab", "f")},
                                      ArchivePackOptions{});
    ASSERT_TRUE(m_Handler.MountArchiveFile(archive.c_str(), nullptr));
    EXPECT_EQ(List("a", false), (std::set<std::string>{"a/b/", "a/d.tmp"}));
    EXPECT_EQ(List("a/", true), (std::set<std::string>{"a/b/", "a/b/c", "a/d.tmp"}));
    const std::string prefix = m_Folder.Path().c_str();
    EXPECT_EQ(List((m_Folder / "a").c_str(), false), (std::set<std::string>{prefix + "/a/b/", prefix + "/a/d.tmp"}));
    EXPECT_EQ(List("a", false, kFileFilterTemporaryFiles), (std::set<std::string>{"a/b/"}));
    EXPECT_EQ(List("", false), (std::set<std::string>{"a/", "a-e", "ab"}));
    EXPECT_EQ(List("none", false), (std::set<std::string>{"<no folder>"}));
}

TEST_F(ArchiveHandlerTest, AMountPrefixGoesBeforeEveryNodePathAndRemovingLeavesOtherArchivesKeys)
{
    const EngineString first = Pack({Node("x", "first")}, ArchivePackOptions{}, "1.orbel");
    const EngineString second = Pack({Node("x", "second"), Node("y", "y")}, ArchivePackOptions{}, "2.orbel");
    ArchiveStorageReader* one = OpenReader(first);
    ArchiveStorageReader* two = OpenReader(second);
    one->SetMountPrefix("bundle/");
    ASSERT_TRUE(m_Handler.AddArchive(*one));
    ASSERT_TRUE(m_Handler.AddArchive(*two));
    EXPECT_TRUE(Has("bundle/x"));
    EXPECT_TRUE(m_Handler.HasArchives());
    m_Handler.RemoveArchive(*one);
    EXPECT_FALSE(Has("bundle/x"));
    FileAccessor file;
    ASSERT_TRUE(file.Open(Entry("x"), kFileOpenRead));
    EXPECT_EQ(ReadNode(file, 100), "second");
    file.Close();
    m_Handler.RemoveArchive(*two);
    EXPECT_FALSE(m_Handler.HasArchives());
    EXPECT_FALSE(Has("y"));
}

// The redirect handler takes "archive:/" only while it holds an archive.
TEST_F(ArchiveHandlerTest, RedirectClaimsArchivePathsOnlyWhileItHoldsAnArchive)
{
    const EngineString archive = Pack({Node("CAB-1", "bundle bytes")}, ArchivePackOptions{});
    ArchiveStorageReader* reader = OpenReader(archive);
    ArchiveRedirectHandler& redirect = GetArchiveRedirectHandler();
    FileSystem* files = GetFileSystem();
    EXPECT_EQ(files->FindHandler("archive:/CAB-1"), files->GetDefaultHandler());
    EXPECT_FALSE(FileEntry("archive:/CAB-1").Exists());

    ASSERT_TRUE(redirect.MountArchive(*reader));
    EXPECT_EQ(files->FindHandler("archive:/CAB-1"), &redirect);
    EXPECT_EQ(files->FindHandler("archive/CAB-1"), files->GetDefaultHandler());
    {
        // Entries bound to the inner handler go before it does.
        FileEntry entry("archive:/CAB-1");
        EXPECT_EQ(entry.m_OwningHandler, redirect.GetInnerHandler());
        EXPECT_TRUE(entry.Exists());
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileOpenRead));
        EXPECT_EQ(ReadNode(file, 100), "bundle bytes");
        EXPECT_FALSE(FileEntry("archive:/other").Exists());
    }

    redirect.UnmountArchive(*reader);
    EXPECT_FALSE(redirect.IsMounted());
    EXPECT_EQ(files->FindHandler("archive:/CAB-1"), files->GetDefaultHandler());
    EXPECT_EQ(FileEntry("archive:/CAB-1").m_OwningHandler, files->GetDefaultHandler());
    EXPECT_EQ(files->GetMountedHandlerCount(), 0u);
    // Mounted again, then torn down with the handler: the stack is left empty.
    ASSERT_TRUE(redirect.MountArchive(*reader));
    DestroyArchiveRedirectHandler();
    EXPECT_EQ(files->GetMountedHandlerCount(), 0u);
}

// The read thread keeps the files it read open; unmounting an archive closes those of its nodes, so that the next
// archive mounted with the same names is read, not the first one through the file the thread kept.
TEST_F(ArchiveHandlerTest, AnUnmountedArchiveLeavesNothingOpenWithTheReadThread)
{
    const auto readThroughThread = [](const char* path) {
        std::string bytes(32, '\0');
        AsyncReadCommand command;
        command.path = path;
        command.size = 6;
        command.buffer = bytes.data();
        AsyncReadRequest(command);
        GetAsyncReadManager().WaitForCompletion(command);
        bytes.resize(command.GetStatus() == kAsyncReadDone ? command.size : 0);
        return bytes;
    };
    ArchiveRedirectHandler& redirect = GetArchiveRedirectHandler();
    ArchiveStorageReader* first = OpenReader(Pack({Node("CAB-1", "first!")}, ArchivePackOptions{}, "1.orbel"));
    ArchiveStorageReader* second = OpenReader(Pack({Node("CAB-1", "second")}, ArchivePackOptions{}, "2.orbel"));
    first->SetMountPrefix("CAB-1/");
    second->SetMountPrefix("CAB-1/");
    ASSERT_TRUE(redirect.MountArchive(*first));
    EXPECT_EQ(readThroughThread("archive:/CAB-1/CAB-1"), "first!");
    redirect.UnmountArchive(*first);
    ASSERT_TRUE(redirect.MountArchive(*second));
    EXPECT_EQ(readThroughThread("archive:/CAB-1/CAB-1"), "second");
    redirect.UnmountArchive(*second);
    DestroyArchiveRedirectHandler();
    DestroyAsyncReadManager();
}

TEST_F(ArchiveHandlerTest, RedirectAnswersNothingItself)
{
    ArchiveRedirectHandler redirect("archive:/");
    FileEntry entry;
    std::strcpy(entry.m_Path, "archive:/x");
    EXPECT_TRUE(redirect.IsOwner("archive:/x"));
    EXPECT_FALSE(redirect.IsOwner("archive:x"));
    EngineString absolute;
    redirect.ToAbsolutePath(absolute, "x");
    EXPECT_EQ(absolute, "archive:/x");
    redirect.ToAbsolutePath(absolute, "archive:/y");
    EXPECT_EQ(absolute, "archive:/y");
    EXPECT_FALSE(redirect.Exists(entry));
    EXPECT_FALSE(redirect.IsHidden(entry));
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorNotSupported);
    EXPECT_TRUE(redirect.MoveToTrash(entry));
    EXPECT_EQ(std::string(redirect.GetName()), "ArchiveRedirect");
}
} // namespace archive_handler_tests
