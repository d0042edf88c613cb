#include "Runtime/Files/Tests/Support/TestFileSystemHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {
// Answers "x:" paths without writing a log, so only the file system's own list is shared between threads.
class QuietHandler : public TestFileSystemHandler
{
public:
    QuietHandler() : TestFileSystemHandler("Quiet", "x:") {}
    bool IsOwner(const char* path) override { return std::strncmp(path, "x:", 2) == 0; }
    bool IsAbsolutePath(const char* path) override { return IsOwner(path); }
};

// A bundle load mounts and unmounts handlers while other threads open files: the list may grow (and move) under
// a reader, which must still see a whole list.
TEST(MountedHandlerThreads, PathsResolveWhileAnotherThreadMountsAndUnmounts)
{
    TestFileSystemScope scope;
    FileSystem& files = *scope.fileSystem;
    std::vector<QuietHandler> handlers(64);
    std::atomic<bool> done{false};
    std::thread mounting([&] {
        for (int round = 0; round < 200; ++round) {
            for (QuietHandler& handler : handlers)
                files.Mount(&handler);
            for (QuietHandler& handler : handlers)
                files.Unmount(&handler);
        }
        done = true;
    });
    int wrong = 0;
    while (!done.load()) {
        FileSystemHandler* handler = files.FindHandler("x:/f");
        const bool known = handler == scope.local ||
                           (handler >= &handlers.front() && handler <= &handlers.back());
        wrong += known ? 0 : 1;
        wrong += files.IsAbsolutePath("y/f") ? 1 : 0;
        wrong += files.ToAbsolutePath("x:/g") == "x:/g" || handler == scope.local ? 0 : 1;
    }
    mounting.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(files.GetMountedHandlerCount(), 0u);
}
} // namespace
