#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
constexpr size_t kInitialCommandCapacity = 16;

void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

Mutex& GetCreationLock()
{
    static Mutex lock;
    return lock;
}

std::atomic<AsyncReadManager*> g_AsyncReadManager{nullptr};
} // namespace

AsyncReadManager::AsyncReadManager() : m_Pending(kMemDynamicArray)
{
    m_Pending.reserve(kInitialCommandCapacity);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.SignalQuit();
    m_CommandsQueued.Signal();
    m_Thread.WaitForExit(false);
    for (CachedFile& slot : m_CachedFiles)
        CloseSlot(slot);
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    bool wake = false;
    {
        MutexLock lock(m_Lock);
        command.status.store(kAsyncReadInFlight, std::memory_order_release);
        command.started.store(false, std::memory_order_relaxed);
        m_Pending.push_back(&command);
        m_HasPending.store(true, std::memory_order_relaxed);
        wake = m_ThreadAsleep;
        m_ThreadAsleep = false;
    }
    if (wake)
        m_CommandsQueued.Signal();
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    for (int check = 0; check < kSpinChecks; ++check) {
        if (!command.IsInFlight())
            return;
        SpinPause();
    }
    m_Lock.Lock();
    if (!command.IsInFlight()) {
        m_Lock.Unlock();
        return;
    }
    command.waiting = true;
    m_Lock.Unlock();
    command.event.WaitForSignal();
    MutexLock lock(m_Lock);
    command.waiting = false;
}

bool AsyncReadManager::TryCancel(AsyncReadCommand& command)
{
    // A command the thread has taken cannot come back; knowing it spares the lock the thread is using.
    if (command.started.load(std::memory_order_relaxed))
        return false;
    MutexLock lock(m_Lock);
    for (size_t i = 0; i < m_Pending.size(); ++i) {
        if (m_Pending[i] == &command) {
            m_Pending.erase(m_Pending.begin() + i);
            command.status.store(kAsyncReadNotQueued, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    CloseCached(kAsyncReadKindCloseFile, path);
}

void AsyncReadManager::CloseCachedFilesUnder(const char* folder)
{
    CloseCached(kAsyncReadKindCloseFolder, folder);
}

void AsyncReadManager::CloseCached(AsyncReadKind kind, const char* path)
{
    AsyncReadCommand command;
    command.path = path ? path : "";
    command.kind = kind;
    {
        MutexLock lock(m_Lock);
        if (!m_ThreadRunsCommands) {
            CloseSlotsFor(kind, command.path);
            return;
        }
    }
    Request(command);
    WaitForCompletion(command);
}

void* AsyncReadManager::ThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->RunThread();
    return nullptr;
}

bool AsyncReadManager::TakePending(dynamic_array<AsyncReadCommand*>& taken)
{
    MutexLock lock(m_Lock);
    taken.assign(m_Pending.begin(), m_Pending.end());
    for (AsyncReadCommand* command : taken)
        command->started.store(true, std::memory_order_relaxed);
    m_Pending.clear();
    m_HasPending.store(false, std::memory_order_relaxed);
    m_ThreadRunsCommands = !taken.empty();
    return m_ThreadRunsCommands;
}

void AsyncReadManager::SleepUnlessQueued()
{
    for (int check = 0; check < kIdleSpinChecks; ++check) {
        if (m_HasPending.load(std::memory_order_relaxed))
            return;
        SpinPause();
    }
    {
        MutexLock lock(m_Lock);
        if (!m_Pending.empty())
            return;
        m_ThreadAsleep = true;
    }
    m_CommandsQueued.WaitForSignal();
}

void AsyncReadManager::RunThread()
{
    dynamic_array<AsyncReadCommand*> taken(kMemFile);
    taken.reserve(kInitialCommandCapacity);
    // Requests signal only a sleeping thread, so a stream of reads costs no wake-up per command. A command
    // taken back before the thread woke leaves it nothing to do: harmless.
    while (!m_Thread.IsQuitSignaled()) {
        while (TakePending(taken)) {
            for (AsyncReadCommand* command : taken)
                Complete(*command, Execute(*command));
            taken.clear();
        }
        SleepUnlessQueued();
    }
}

AsyncReadStatus AsyncReadManager::Execute(AsyncReadCommand& command)
{
    switch (command.kind) {
    case kAsyncReadKindRead: {
        File* file = GetCachedFile(command.path);
        if (!file)
            return kAsyncReadFailed;
        uint64_t read = file->ReadAt(command.position, command.size, command.buffer);
        return read == command.size ? kAsyncReadDone : kAsyncReadFailed;
    }
    case kAsyncReadKindCloseFile:
    case kAsyncReadKindCloseAll:
    case kAsyncReadKindCloseFolder:
        CloseSlotsFor(command.kind, command.path);
        return kAsyncReadDone;
    default:
        return kAsyncReadFailed;
    }
}

void AsyncReadManager::CloseSlotsFor(AsyncReadKind kind, const EngineString& path)
{
    for (CachedFile& slot : m_CachedFiles) {
        const bool named =
            kind == kAsyncReadKindCloseAll || (kind == kAsyncReadKindCloseFile && slot.path == path) ||
            (kind == kAsyncReadKindCloseFolder && !slot.path.empty() && slot.path.compare(0, path.size(), path) == 0);
        if (named)
            CloseSlot(slot);
    }
}

File* AsyncReadManager::GetCachedFile(const EngineString& path)
{
    ++m_UseCounter;
    for (CachedFile& slot : m_CachedFiles) {
        if (!slot.path.empty() && slot.path == path) {
            slot.lastUse = m_UseCounter;
            return &slot.file;
        }
    }
    CachedFile* oldest = &m_CachedFiles[0];
    for (CachedFile& slot : m_CachedFiles) {
        if (slot.lastUse < oldest->lastUse)
            oldest = &slot;
    }
    CloseSlot(*oldest);
    if (!oldest->file.Open(path.c_str(), kFileOpenRead)) {
        ORBEL_ERROR(FormatString("Could not open file %s for read", path.c_str()).c_str());
        return nullptr;
    }
    oldest->path = path;
    oldest->lastUse = m_UseCounter;
    return &oldest->file;
}

void AsyncReadManager::CloseSlot(CachedFile& slot)
{
    slot.file.Close();
    slot.path.clear();
    slot.lastUse = 0;
}

void AsyncReadManager::Complete(AsyncReadCommand& command, AsyncReadStatus status)
{
    // Nothing of the command is touched after its status changes unless its owner sleeps on the event: an
    // owner that sees the new status without sleeping may end the command's life at once.
    MutexLock lock(m_Lock);
    bool wake = command.waiting;
    command.status.store(status, std::memory_order_release);
    if (wake)
        command.event.Signal();
}

AsyncReadManager& GetAsyncReadManager()
{
    AsyncReadManager* manager = g_AsyncReadManager.load(std::memory_order_acquire);
    if (manager)
        return *manager;
    CreateAsyncReadManager();
    return *g_AsyncReadManager.load(std::memory_order_acquire);
}

void CreateAsyncReadManager()
{
    MutexLock lock(GetCreationLock());
    if (!g_AsyncReadManager.load(std::memory_order_relaxed))
        g_AsyncReadManager.store(NewWithLabel<AsyncReadManager>(kMemFile), std::memory_order_release);
}

void DestroyAsyncReadManager()
{
    MutexLock lock(GetCreationLock());
    DeleteWithLabel(g_AsyncReadManager.load(std::memory_order_relaxed), kMemFile);
    g_AsyncReadManager.store(nullptr, std::memory_order_release);
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    GetAsyncReadManager().Request(command);
}

void CloseAsyncCachedFilesUnder(const char* folder)
{
    MutexLock lock(GetCreationLock());
    if (AsyncReadManager* manager = g_AsyncReadManager.load(std::memory_order_acquire))
        manager->CloseCachedFilesUnder(folder);
}
