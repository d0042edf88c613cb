#include "Runtime/Foundation/Threads/Thread.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/ThreadSignalStack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The kernel keeps 15 characters of a thread name.
constexpr size_t kMaxThreadNameLength = 15;
// Far beyond any real sleep and still exact as a double and as a time_t in seconds.
constexpr double kMaxSleepMilliseconds = 1e15;

// Nice values for the engine's priorities; raising above normal needs privileges and may fail quietly.
int NiceValueForPriority(ThreadPriority priority)
{
    switch (priority) {
    case kLowestPriority:
        return 10;
    case kBelowNormalPriority:
        return 5;
    case kHighestPriority:
        return -5;
    default:
        return 0;
    }
}

void SleepMilliseconds(int64_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // Signal handlers run during the sleep (the wait is alertable); the sleep then goes on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
} // namespace

Thread::Thread()
    : m_Thread(), m_HasThread(false), m_ThreadID(0), m_UserData(nullptr), m_EntryRoutine(nullptr), m_Running(false),
      m_QuitSignaled(false), m_Priority(kNormalPriority), m_Name(nullptr)
{
}

Thread::~Thread()
{
    if (m_HasThread && !IsCurrentThread())
        WaitForExit(true);
}

void Thread::Run(EntryRoutine entry, void* userData, size_t stackSize)
{
    m_EntryRoutine = entry;
    m_UserData = userData;
    m_ThreadID.store(0, std::memory_order_seq_cst);
    m_QuitSignaled.store(false, std::memory_order_seq_cst);
    m_Running.store(true, std::memory_order_seq_cst);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size below the platform minimum is refused by the call and the default stays.
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);

    // Set before the thread exists so that its routine sees it (a join of itself must be recognised).
    m_HasThread = true;
    // Not waited for: the new thread publishes its identifier itself, and only an owner that asks for it waits
    // (GetThreadID). A start that made each of its threads run before going on paid a round trip through the
    // scheduler per thread, and far more when the cores were busy.
    int result = pthread_create(&m_Thread, &attributes, &Thread::StartRoutine, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        m_HasThread = false;
        m_Running.store(false, std::memory_order_seq_cst);
        char message[256];
        std::snprintf(message, sizeof(message), "Failed to create thread '%s': %s", m_Name ? m_Name : "",
                      std::strerror(result));
        ORBEL_ERROR(message);
    }
}

ThreadID Thread::GetThreadID() const
{
    if (!m_HasThread)
        return m_ThreadID.load(std::memory_order_acquire);
    m_ThreadID.wait(0, std::memory_order_acquire);
    return m_ThreadID.load(std::memory_order_acquire);
}

void* Thread::StartRoutine(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    thread->m_ThreadID.store(GetCurrentThreadID(), std::memory_order_seq_cst);
    thread->m_ThreadID.notify_all();

    ThreadMemoryInitialize();
    SetupThreadSignalStack();
    // Read after the identifier is published: a priority set meanwhile is applied here or by its setter, or both.
    if (thread->m_Priority.load(std::memory_order_seq_cst) != kNormalPriority)
        thread->ApplyPriority();
    if (thread->m_Name)
        SetThreadDebuggerName(GetCurrentThreadID(), thread->m_Name);

    void* result = thread->m_EntryRoutine(thread->m_UserData);

    thread->m_Running.store(false, std::memory_order_seq_cst);
    CleanupThreadSignalStack();
    ThreadMemoryCleanup();
    return result;
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true, std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    Join();
    m_Running.store(false, std::memory_order_seq_cst);
}

void Thread::Join()
{
    if (IsCurrentThread()) {
        char message[256];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
        ORBEL_ERROR(message);
        // The handle stays for the owner's own join.
        return;
    }
    if (!m_HasThread)
        return;
    pthread_join(m_Thread, nullptr);
    m_HasThread = false;
    m_Thread = pthread_t();
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == GetPriority())
        return;
    m_Priority.store(priority, std::memory_order_seq_cst);
    // A thread that has not published its identifier yet applies the priority itself when it starts.
    if (IsRunning() && m_ThreadID.load(std::memory_order_seq_cst) != 0)
        ApplyPriority();
}

bool Thread::IsCurrentThread() const
{
    // The thread publishes its identifier before anything else it does: unpublished, the caller is another thread.
    return m_HasThread && m_ThreadID.load(std::memory_order_acquire) == GetCurrentThreadID();
}

void Thread::ApplyPriority()
{
    // Linux keeps a nice value per thread; a refusal (no privilege to raise it) leaves the thread as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(m_ThreadID.load(std::memory_order_acquire)),
                NiceValueForPriority(GetPriority()));
}

int64_t Thread::GetSleepMilliseconds(double seconds)
{
    // Negative, NaN and out-of-range values must not reach the integer conversion.
    double milliseconds = seconds * 1000.0;
    if (!(milliseconds >= 1.0))
        return 0;
    if (milliseconds >= kMaxSleepMilliseconds)
        return static_cast<int64_t>(kMaxSleepMilliseconds);
    return static_cast<int64_t>(milliseconds);
}

void Thread::Sleep(double seconds)
{
    int64_t milliseconds = GetSleepMilliseconds(seconds);
    if (milliseconds <= 0)
        sched_yield();
    else
        SleepMilliseconds(milliseconds);
}

void SetThreadDebuggerName(ThreadID threadID, const char* name)
{
    if (!name)
        return;
    char shortName[kMaxThreadNameLength + 1];
    std::snprintf(shortName, sizeof(shortName), "%s", name);
    if (threadID == GetCurrentThreadID()) {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    // Another thread of this process is named through its entry in the process's task folder.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", static_cast<unsigned>(threadID));
    int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return;
    ssize_t written = write(file, shortName, std::strlen(shortName));
    (void)written;
    close(file);
}
