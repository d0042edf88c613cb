#include "Runtime/Foundation/Threads/CurrentThread.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<ThreadID> g_MainThreadID{0};
thread_local ThreadID t_ThreadID = 0;
} // namespace

ThreadID GetCurrentThreadID()
{
    if (t_ThreadID == 0)
        t_ThreadID = static_cast<ThreadID>(syscall(SYS_gettid));
    return t_ThreadID;
}

ThreadID GetMainThreadID()
{
    return g_MainThreadID.load(std::memory_order_acquire);
}

bool IsMainThread()
{
    return GetCurrentThreadID() == GetMainThreadID();
}

void RecordMainThread()
{
    ThreadID expected = 0;
    if (!g_MainThreadID.compare_exchange_strong(expected, GetCurrentThreadID(), std::memory_order_acq_rel))
        return;
    ThreadMemoryInitialize();
}
