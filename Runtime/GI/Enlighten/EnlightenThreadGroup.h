#pragma once

#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

class Thread;
class Semaphore;
class LightmapSettings;

// How many "EnlightenWorker" threads the GI solve runs on: the settings' processor share (25 % without settings)
// of the processor count, at least 1 and at most the processor count.
int ComputeEnlightenWorkerCount(int processorCount, const LightmapSettings* settings);
int ComputeEnlightenWorkerCount(int processorCount, int runtimeCPUUsage);

// The kit's thread group on the engine's threads: each started thread waits on its start semaphore, runs its
// share of a task, then releases its done semaphore; semaphores alone order the hand-over.
class EnlightenThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct TaskRecord
    {
        void (*task)(void* context, int32_t index) = nullptr;
        void* context = nullptr;
        int32_t first = 0; // this thread runs first, first + stride, ... below count
        int32_t stride = 1;
        int32_t count = 0;
    };
    struct WorkerContext
    {
        Thread* thread = nullptr;
        const TaskRecord* task = nullptr;
        Semaphore* start = nullptr;
        Semaphore* done = nullptr;
        int32_t tasksRun = 0; // records run, for tests
    };

    explicit EnlightenThreadGroup(int32_t threadCount);
    ~EnlightenThreadGroup() override;
    EnlightenThreadGroup(const EnlightenThreadGroup&) = delete;
    EnlightenThreadGroup& operator=(const EnlightenThreadGroup&) = delete;

    void Start() override;
    void Stop() override;
    int32_t GetThreadCount() const override { return m_ThreadCount; }
    // Shares the tasks out over the started threads and returns when all are done; without started threads the
    // caller runs them.
    void Execute(void (*task)(void*, int32_t), void* context, int32_t count) override;

    const dynamic_array<Thread*>& GetThreads() const { return m_Threads; }
    const dynamic_array<WorkerContext*>& GetContexts() const { return m_Contexts; }

private:
    static void* EnlightenWorkerMain(void* context);
    void DestroyThreads();

    int32_t m_ThreadCount;
    bool m_Started = false;
    dynamic_array<Thread*> m_Threads{kMemDynamicArray};
    dynamic_array<WorkerContext*> m_Contexts{kMemDynamicArray};
    dynamic_array<TaskRecord> m_Records{kMemDynamicArray};
};
