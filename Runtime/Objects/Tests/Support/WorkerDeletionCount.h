#pragma once

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"

#include <atomic>

// Counts the objects of a class that the deletion worker destroys while it is installed, so a test can tell its
// objects really went through the worker.
class WorkerDeletionCount
{
public:
    explicit WorkerDeletionCount(int classID) : m_ClassID(classID) { SetDeleteBatchObserver(&Observe, this); }
    ~WorkerDeletionCount() { SetDeleteBatchObserver(nullptr, nullptr); }
    WorkerDeletionCount(const WorkerDeletionCount&) = delete;
    WorkerDeletionCount& operator=(const WorkerDeletionCount&) = delete;

    int Get() const { return m_Count.load(); }

private:
    static void Observe(void* data, Object* const* slots, int count)
    {
        auto& self = *static_cast<WorkerDeletionCount*>(data);
        for (int i = 0; i < count; ++i)
            if (slots[i] && IsBatchDeleteThread() && IsDerivedFrom(*slots[i], self.m_ClassID))
                ++self.m_Count;
    }

    int m_ClassID;
    std::atomic<int> m_Count{0};
};
