#pragma once

#include <atomic>

class ShaderPropertySheet;

// Commands a recording device captured around one pass application, replayed with the current global values.
// Counted: the threaded device's worker holds references while it replays.
struct DisplayList
{
    DisplayList() = default;
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    virtual ~DisplayList() = default;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last holder destroys the list.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void Call(const ShaderPropertySheet* globalProperties) = 0;

private:
    std::atomic<int> m_RefCount{1};
};
