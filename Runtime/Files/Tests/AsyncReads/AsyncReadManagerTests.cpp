#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The read thread over files held in memory, so that every open it makes shows in the handler's log.
class AsyncReads : public testing::Test
{
protected:
    AsyncReads() { CreateAsyncReadManager(); }
    ~AsyncReads() override { DestroyAsyncReadManager(); } // before the file system: it holds open files

    AsyncReadStatus ReadInto(const std::string& path, uint64_t position, uint64_t size, std::string& out)
    {
        out.assign(size, '\0');
        AsyncReadCommand command;
        command.path = path.c_str();
        command.position = position;
        command.size = size;
        command.buffer = out.data();
        AsyncReadRequest(command);
        GetAsyncReadManager().WaitForCompletion(command);
        return command.GetStatus();
    }
    AsyncReadStatus RunKind(AsyncReadKind kind, const char* path = "")
    {
        AsyncReadCommand command;
        command.kind = kind;
        command.path = path;
        AsyncReadRequest(command);
        GetAsyncReadManager().WaitForCompletion(command);
        return command.GetStatus();
    }

    TestFileSystemScope m_Scope;
};

TEST_F(AsyncReads, SixFilesThroughFiveSlotsReopenTheLeastRecentlyUsed)
{
    for (int i = 0; i < 6; ++i)
        m_Scope.local->AddFile("f" + std::to_string(i), "file" + std::to_string(i));
    std::string bytes;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ReadInto("f" + std::to_string(i), 0, 5, bytes), kAsyncReadDone);
        EXPECT_EQ(bytes, "file" + std::to_string(i));
    }
    ASSERT_EQ(ReadInto("f0", 1, 3, bytes), kAsyncReadDone); // f0 went for f5; it comes back in f1's slot
    EXPECT_EQ(bytes, "ile");
    ASSERT_EQ(ReadInto("f2", 0, 5, bytes), kAsyncReadDone); // still open
    EXPECT_EQ(m_Scope.local->Calls("Open"), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f0"}));
}

TEST_F(AsyncReads, CloseCommandsEmptyTheirSlots)
{
    m_Scope.local->AddFile("a", "aaaa");
    std::string bytes;
    EXPECT_EQ(RunKind(kAsyncReadKindCloseFile, "never-opened"), kAsyncReadDone);
    ASSERT_EQ(ReadInto("a", 0, 4, bytes), kAsyncReadDone);
    GetAsyncReadManager().CloseCachedFile("a");
    ASSERT_EQ(ReadInto("a", 0, 4, bytes), kAsyncReadDone);
    EXPECT_EQ(RunKind(kAsyncReadKindCloseAll), kAsyncReadDone);
    ASSERT_EQ(ReadInto("a", 0, 4, bytes), kAsyncReadDone);
    EXPECT_EQ(m_Scope.local->Calls("Open").size(), 3u);
    EXPECT_EQ(m_Scope.local->Calls("Close").size(), 2u);
    EXPECT_EQ(RunKind(static_cast<AsyncReadKind>(9)), kAsyncReadFailed);

    // A folder's files close, a path that only begins like it stays open; queued or run while the thread idles.
    for (const char* path : {"box/1", "box/2", "boxes", "b"})
        m_Scope.local->AddFile(path, "bbbb");
    for (const char* path : {"box/1", "box/2", "boxes", "b"})
        ASSERT_EQ(ReadInto(path, 0, 4, bytes), kAsyncReadDone);
    GetAsyncReadManager().CloseCachedFilesUnder("box/");
    EXPECT_EQ(RunKind(kAsyncReadKindCloseFolder, "b"), kAsyncReadDone);
    const std::vector<std::string> closed = m_Scope.local->Calls("Close");
    EXPECT_EQ(std::vector<std::string>(closed.begin() + 2, closed.end()),
              (std::vector<std::string>{"box/1", "box/2", "boxes", "b"}));
}

TEST_F(AsyncReads, WaitingOnACommandThatIsNotInFlightReturnsAtOnce)
{
    AsyncReadCommand never;
    GetAsyncReadManager().WaitForCompletion(never); // would block forever on the event
    EXPECT_EQ(never.GetStatus(), kAsyncReadNotQueued);
    m_Scope.local->AddFile("a", "a");
    AsyncReadCommand done;
    done.path = "a";
    char byte = 0;
    done.buffer = &byte;
    done.size = 1;
    AsyncReadRequest(done);
    GetAsyncReadManager().WaitForCompletion(done);
    GetAsyncReadManager().WaitForCompletion(done);
    EXPECT_EQ(done.GetStatus(), kAsyncReadDone);
    EXPECT_EQ(byte, 'a');
}

TEST_F(AsyncReads, MissingFilesAndShortReadsFail)
{
    std::string bytes;
    ReportCapture capture;
    EXPECT_EQ(ReadInto("missing", 0, 4, bytes), kAsyncReadFailed);
    EXPECT_TRUE(capture.Contains("Could not open file missing for read")) << capture.Finish();

    m_Scope.local->AddFile("short", "ab");
    ReportCapture quiet;
    EXPECT_EQ(ReadInto("short", 0, 4, bytes), kAsyncReadFailed);
    EXPECT_EQ(ReadInto("short", 0, 2, bytes), kAsyncReadDone);
    EXPECT_EQ(quiet.Finish(), "");
}

TEST_F(AsyncReads, ManyCommandsFromSeveralThreadsAllComplete)
{
    m_Scope.local->AddFile("a", "0123456789");
    constexpr int kThreads = 4;
    constexpr int kReads = 50;
    struct Worker
    {
        Thread thread;
        int good = 0;
    } workers[kThreads];
    for (Worker& worker : workers) {
        worker.thread.Run(
            [](void* data) -> void* {
                Worker& self = *static_cast<Worker*>(data);
                for (int i = 0; i < kReads; ++i) {
                    char digit = 0;
                    AsyncReadCommand command;
                    command.path = "a";
                    command.position = static_cast<uint64_t>(i % 10);
                    command.size = 1;
                    command.buffer = &digit;
                    AsyncReadRequest(command);
                    GetAsyncReadManager().WaitForCompletion(command);
                    self.good += command.GetStatus() == kAsyncReadDone && digit == '0' + i % 10;
                }
                return nullptr;
            },
            &worker);
    }
    for (Worker& worker : workers) {
        worker.thread.WaitForExit(false);
        EXPECT_EQ(worker.good, kReads);
    }
}

// Positions and sizes are 64-bit: a read past 4 GiB of a real (sparse) file reaches its bytes.
TEST(AsyncReadsOnDisk, PositionsPastFourGigabytesDoNotWrap)
{
    LocalFileSystemScope<> scope;
    TemporaryFolder folder;
    const uint64_t position = (uint64_t(4) << 30) + 16;
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open((folder / "sparse").c_str(), kFileOpenWrite));
        uint64_t written = 0;
        ASSERT_TRUE(file.WriteAt(position, 4, "deep", &written));
    }
    char bytes[4] = {};
    AsyncReadCommand command;
    command.path = (folder / "sparse").c_str();
    command.position = position;
    command.size = 4;
    command.buffer = bytes;
    AsyncReadRequest(command);
    GetAsyncReadManager().WaitForCompletion(command);
    EXPECT_EQ(command.GetStatus(), kAsyncReadDone);
    EXPECT_EQ(std::string(bytes, 4), "deep");
    DestroyAsyncReadManager();
}
} // namespace
