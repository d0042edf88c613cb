#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GI/LightmapSettings.h"

#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

int ComputeEnlightenWorkerCount(int processorCount, int runtimeCPUUsage)
{
    const float share = std::clamp(float(runtimeCPUUsage) / 100.0f, 0.0f, 1.0f);
    const int count = int(float(processorCount) * share);
    return std::max(1, std::min(processorCount, count));
}

int ComputeEnlightenWorkerCount(int processorCount, const LightmapSettings* settings)
{
    return ComputeEnlightenWorkerCount(processorCount, settings ? settings->GetRuntimeCPUUsage() : 25);
}

EnlightenThreadGroup::EnlightenThreadGroup(int32_t threadCount) : m_ThreadCount(std::max(0, threadCount))
{
}

EnlightenThreadGroup::~EnlightenThreadGroup()
{
    DestroyThreads();
}

void* EnlightenThreadGroup::EnlightenWorkerMain(void* userData)
{
    auto& worker = *static_cast<WorkerContext*>(userData);
    worker.thread->SetPriority(kBelowNormalPriority);
    PrintToLog("  Thread -> id: %lx -> priority: %d \n", long(syscall(SYS_gettid)), int(worker.thread->GetPriority()));
    for (;;) {
        worker.start->WaitForSignal();
        if (worker.thread->IsQuitSignaled())
            break;
        if (const TaskRecord* record = worker.task) {
            for (int32_t index = record->first; index < record->count; index += record->stride)
                record->task(record->context, index);
            ++worker.tasksRun;
        }
        // The caller reads nothing of this context again before the done signal.
        worker.task = nullptr;
        delete worker.start;
        worker.start = new Semaphore();
        worker.done->Signal();
    }
    return nullptr;
}

void EnlightenThreadGroup::Start()
{
    DestroyThreads();
    m_Threads.resize_initialized(size_t(m_ThreadCount), nullptr);
    m_Contexts.resize_initialized(size_t(m_ThreadCount), nullptr);
    for (int32_t i = 0; i < m_ThreadCount; ++i) {
        m_Threads[size_t(i)] = new Thread();
        auto* context = new WorkerContext();
        context->start = new Semaphore();
        context->done = new Semaphore();
        m_Contexts[size_t(i)] = context;
    }
    PrintToLog("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int32_t i = 0; i < m_ThreadCount; ++i) {
        WorkerContext& context = *m_Contexts[size_t(i)];
        context.task = nullptr;
        context.thread = m_Threads[size_t(i)];
        delete context.start;
        context.start = new Semaphore();
        context.thread->SetName("EnlightenWorker");
        context.thread->Run(EnlightenWorkerMain, &context);
    }
    m_Started = true;
}

void EnlightenThreadGroup::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    for (size_t i = 0; i < m_Threads.size(); ++i) {
        Thread* thread = m_Threads[i];
        WorkerContext* context = m_Contexts[i];
        if (!thread || !context)
            continue;
        thread->SignalQuit();
        context->start->Signal();
        thread->WaitForExit(false);
    }
}

void EnlightenThreadGroup::DestroyThreads()
{
    Stop();
    for (size_t i = 0; i < m_Threads.size(); ++i) {
        delete m_Threads[i];
        m_Threads[i] = nullptr;
        if (WorkerContext* context = m_Contexts[i]) {
            delete context->start;
            delete context->done;
            delete context;
            m_Contexts[i] = nullptr;
        }
    }
    m_Threads.clear();
    m_Contexts.clear();
}

void EnlightenThreadGroup::Execute(void (*task)(void*, int32_t), void* context, int32_t count)
{
    const int32_t threads = m_Started ? int32_t(m_Contexts.size()) : 0;
    if (threads == 0) {
        for (int32_t i = 0; i < count; ++i)
            task(context, i);
        return;
    }
    m_Records.resize_initialized(size_t(threads), TaskRecord{});
    for (int32_t i = 0; i < threads; ++i) {
        m_Records[size_t(i)] = TaskRecord{task, context, i, threads, count};
        WorkerContext& worker = *m_Contexts[size_t(i)];
        worker.task = &m_Records[size_t(i)];
        delete worker.done;
        worker.done = new Semaphore();
        worker.start->Signal();
    }
    for (int32_t i = 0; i < threads; ++i)
        m_Contexts[size_t(i)]->done->WaitForSignal();
}
