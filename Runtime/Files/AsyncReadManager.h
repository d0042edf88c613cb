#pragma once

#include "Runtime/Files/File.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>
#include <cstdint>

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInFlight = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3, // waiting on a command never queued returns at once
};

enum AsyncReadKind : int32_t
{
    kAsyncReadKindRead = 0,
    kAsyncReadKindCloseFile = 1,   // closes the cached file of the command's path
    kAsyncReadKindCloseAll = 2,    // closes every cached file
    kAsyncReadKindCloseFolder = 3, // closes the cached files whose paths start with the command's path
};

// One request to the read thread. The caller owns it and keeps it alive until it has completed; it must not
// be requested again while in flight. Positions and sizes are 64-bit, so reads past 4 GiB do not wrap.
struct AsyncReadCommand
{
    AsyncReadCommand() = default;
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    AsyncReadStatus GetStatus() const { return status.load(std::memory_order_acquire); }
    bool IsInFlight() const { return GetStatus() == kAsyncReadInFlight; }

    EngineString path;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    std::atomic<AsyncReadStatus> status{kAsyncReadNotQueued};
    AsyncReadKind kind = kAsyncReadKindRead;
    bool waiting = false;             // guarded by the manager's lock
    std::atomic<bool> started{false}; // set once the thread has taken the command
    Semaphore event;                  // signalled on completion while a caller waits
};

// The thread "AsyncReadManager" reads files for other threads. It keeps up to five files open between
// commands, reusing the least recently used slot, so that streams of reads into a few files do not reopen
// them. The lock is held only to move commands and change statuses, never during a read.
class AsyncReadManager
{
public:
    static constexpr int kCachedFileCount = 5;

    AsyncReadManager();
    // Stops the thread and closes the cached files.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadCommand& command);
    // Returns once the command is no longer in flight.
    void WaitForCompletion(AsyncReadCommand& command);
    // Takes back a command the thread has not started yet; it is then no longer queued (status 3). False when
    // the thread has it or it was never queued.
    bool TryCancel(AsyncReadCommand& command);
    // Closes the cached file of the path and returns when it is closed.
    void CloseCachedFile(const char* path);
    // The same for every cached file whose path starts with the folder's (an unmounted archive's).
    void CloseCachedFilesUnder(const char* folder);

private:
    struct CachedFile
    {
        File file;
        EngineString path;
        uint32_t lastUse = 0;
    };

    static void* ThreadEntry(void* manager);
    void RunThread();
    AsyncReadStatus Execute(AsyncReadCommand& command);
    // The open file for the path, opening it in the least recently used slot; null when it cannot be opened.
    File* GetCachedFile(const EngineString& path);
    void CloseSlot(CachedFile& slot);
    // Closes the slots a close command of the kind names (the thread's part, or the caller's while it idles).
    void CloseSlotsFor(AsyncReadKind kind, const EngineString& path);
    // A close command run on the calling thread while the thread runs none (it touches no slot until it takes a
    // command under the lock): no wake-up and no wait. Otherwise queued, and waited for.
    void CloseCached(AsyncReadKind kind, const char* path);
    void Complete(AsyncReadCommand& command, AsyncReadStatus status);
    // Moves the pending commands into the worker's array; false when there were none.
    bool TakePending(dynamic_array<AsyncReadCommand*>& taken);
    // Watches the queue briefly, then sleeps until a request signals.
    void SleepUnlessQueued();

    // A waiter first watches the status for a few microseconds: a command the thread is running on a warm
    // file ends sooner than a sleeping thread wakes.
    static constexpr int kSpinChecks = 200;
    // The thread watches the queue as long before sleeping: a caller streaming blocks queues the next one
    // sooner than a sleeping thread wakes.
    static constexpr int kIdleSpinChecks = 200;

    Mutex m_Lock;
    dynamic_array<AsyncReadCommand*> m_Pending;
    std::atomic<bool> m_HasPending{false}; // a hint for the idle watch; m_Pending under the lock decides
    bool m_ThreadAsleep = false;           // guarded by the lock; the next request signals
    bool m_ThreadRunsCommands = false;     // guarded by the lock; from taking commands until none is left
    Semaphore m_CommandsQueued;
    Thread m_Thread;
    CachedFile m_CachedFiles[kCachedFileCount];
    uint32_t m_UseCounter = 0;
};

// The process-wide manager, created on first use until engine initialisation creates it. Destroy it before
// the file system: its cached files are bound to the file system's handlers.
AsyncReadManager& GetAsyncReadManager();
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
void AsyncReadRequest(AsyncReadCommand& command);
// CloseCachedFilesUnder on the manager when there is one; none is made for it.
void CloseAsyncCachedFilesUnder(const char* folder);
