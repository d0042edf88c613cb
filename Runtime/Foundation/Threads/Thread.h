#pragma once

#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

enum ThreadPriority : int32_t
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighestPriority = 4,
};

// One of the engine's own threads. Every thread starts through StartRoutine, which gives it its thread memory,
// its priority and its debugger name, runs the entry routine and tears the thread memory down again.
class Thread
{
public:
    using EntryRoutine = void* (*)(void* userData);

    Thread();
    // A thread still started is asked to quit and joined, so that it never outlives its record.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the routine on a new thread; a stack size of 0 takes the platform default.
    void Run(EntryRoutine entry, void* userData, size_t stackSize = 0);
    // Raises the quit flag that thread routines poll to end their loops.
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    // Optionally raises the quit flag, then joins the thread.
    void WaitForExit(bool signalQuit = true);
    // Waits for the thread's end and releases its handle; a thread may not join itself.
    void Join();

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    // The name is not copied; set it before Run.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    // The identifier of the started thread (0 before Run); waits until the new thread has published it.
    ThreadID GetThreadID() const;
    bool IsCurrentThread() const;

    // Sleeps for the seconds truncated to whole milliseconds; under one millisecond it only yields.
    static void Sleep(double seconds);
    static int64_t GetSleepMilliseconds(double seconds);

private:
    static void* StartRoutine(void* thread);
    void ApplyPriority();

    pthread_t m_Thread;
    bool m_HasThread;
    // Published by the new thread as its first step.
    std::atomic<ThreadID> m_ThreadID;
    void* m_UserData;
    EntryRoutine m_EntryRoutine;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitSignaled;
    // Atomic: the owner may change it while the start routine reads it.
    std::atomic<ThreadPriority> m_Priority;
    const char* m_Name;
};

// Names a thread for debuggers and tools (at most 15 characters are kept); failures are ignored.
void SetThreadDebuggerName(ThreadID threadID, const char* name);
