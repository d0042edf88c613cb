#pragma once

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Mono/MonoTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the script audio filters and script clip readers share (one per audio manager): two locks and two
// managed float arrays, each pinned. The filter lock is held by every script filter callback while it runs (so
// they take turns on the one filter array); the reader lock guards the reader array. The arrays are made once at
// the largest size and shown to scripts at each call's length; they are made again on the main thread when the
// kit's block size or channel count changed and after every script reload (the old domain's arrays go).
class ScriptFilterRegistry
{
public:
    static constexpr size_t kReaderBufferLength = 4096;

    ScriptFilterRegistry() = default;
    ~ScriptFilterRegistry();
    ScriptFilterRegistry(const ScriptFilterRegistry&) = delete;
    ScriptFilterRegistry& operator=(const ScriptFilterRegistry&) = delete;

    // Makes the arrays for the kit's DSP block length x max(output channels, largest input channel count) and
    // the reader's 4096 floats, when the sizes changed or `always`. Nothing with audio disabled or without a
    // managed domain. The sizes are asked of the kit before the locks are taken, and the arrays made before
    // them too: the locks are held only to swap them in.
    void Allocate(bool always);

    Mutex& GetFilterLock() { return m_FilterLock; }
    Mutex& GetReaderLock() { return m_ReaderLock; }
    // The array with its visible length set to count (under its lock); null when none was made or count is more
    // than it holds.
    MonoArray* GetFilterBuffer(size_t count);
    MonoArray* GetReaderBuffer(size_t count);
    // The array's floats (valid while its lock is held) and how many it holds.
    float* GetFilterData() const { return m_Filter.data; }
    size_t GetFilterCapacity() const { return m_Filter.capacity; }
    float* GetReaderData() const { return m_Reader.data; }

    // True the first time only: a block too large for the filter array is reported once.
    bool FirstOversizedBlock() { return !m_ReportedOversize.exchange(true); }

private:
    struct PinnedArray
    {
        MonoArray* array = nullptr;
        uint32_t handle = 0;
        float* data = nullptr;
        size_t capacity = 0;
        size_t visible = 0;
    };
    static PinnedArray Make(size_t length);
    static void Free(PinnedArray& array);
    static MonoArray* Show(PinnedArray& array, size_t count);

    Mutex m_FilterLock;
    Mutex m_ReaderLock;
    PinnedArray m_Filter;
    PinnedArray m_Reader;
    std::atomic<bool> m_ReportedOversize{false};
};
