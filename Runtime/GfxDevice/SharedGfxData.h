#pragma once

#include <atomic>

// Data shared between the main thread and the device (vertex data, texture data, job data): the last
// reference dropped destroys it with the memory label it was made with.
class SharedGfxData
{
public:
    SharedGfxData() = default;
    virtual ~SharedGfxData() = default;
    SharedGfxData(const SharedGfxData&) = delete;
    SharedGfxData& operator=(const SharedGfxData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True for the call that brought the count to zero; only that caller may destroy the data.
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // Acquire: a holder that sees 1 may then write what the others' releases were reading.
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_RefCount{1};
};
