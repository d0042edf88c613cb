#pragma once

#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// File contents held in memory: a reference-counted byte store with random-access reads and writes. Whoever
// holds a pointer holds a reference; the last Release destroys the store and frees it with its label.
class MemoryFileData
{
public:
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetMemoryLabel() const { return m_Label; }
    // A snapshot: other threads may take or drop references meanwhile.
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    // The whole content as one block, with the store's lock held until Unlock; false when the store cannot
    // give one.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;

protected:
    explicit MemoryFileData(int label) : m_Label(label) {}
    virtual ~MemoryFileData() = default;

private:
    std::atomic<int32_t> m_References{1};
    int m_Label;
};

// Makes a store with NewWithLabel under its own label: the store frees itself there.
template <typename T, typename... Args> T* CreateMemoryFileData(int label, Args&&... args);

// Grows in fixed chunks that never move; a chunk never written reads as zeros and takes no memory.
class ChunkedMemoryFileData final : public MemoryFileData
{
public:
    static constexpr size_t kDefaultChunkSize = 8192;

    ChunkedMemoryFileData(int label, size_t chunkSize = kDefaultChunkSize);
    ~ChunkedMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;

private:
    size_t m_ChunkSize;
    std::vector<uint8_t*> m_Chunks; // null: never written
    uint64_t m_Size = 0;
    void* m_LockedCopy = nullptr;
    Mutex m_Mutex;
};

// One producer writes in order while one consumer reads and releases what it has used. Bounded, the producer
// waits while it is more than kBoundedChunks chunks ahead of the consumer.
class StreamingMemoryFileData final : public MemoryFileData
{
public:
    static constexpr size_t kDefaultChunkSize = 65536;
    static constexpr uint64_t kBoundedChunks = 7;

    StreamingMemoryFileData(int label, size_t chunkSize = kDefaultChunkSize);
    // Wakes a waiting producer, which then returns.
    ~StreamingMemoryFileData() override;

    bool Lock(void** data) override { return *data = nullptr, false; }
    void Unlock(void*) override {}
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t) override {}
    uint64_t Size() override;

    // The consumer's: the bytes buffered from the position on, as far as its chunk goes (at most size), in place.
    // They stay put until the consumer releases them: the producer only ever writes past what is buffered.
    uint64_t PeekAt(uint64_t position, uint64_t size, const uint8_t** data);
    // The consumer's: frees (for reuse) every whole chunk below the position and wakes the producer.
    void ReleaseBefore(uint64_t position);
    void SetBounded(bool bounded);
    // True while the producer waits for room (what a test checks instead of timing).
    bool IsWriterWaiting();
    // Wakes a waiting producer for good: it returns with what it wrote so far.
    void Finish();

private:
    uint8_t* ChunkFor(uint64_t offsetFromBase);
    bool MustWait() const;

    size_t m_ChunkSize;
    std::deque<uint8_t*> m_Active;
    std::vector<uint8_t*> m_Free;
    uint64_t m_Base = 0;
    uint64_t m_Buffered = 0;
    bool m_Finished = false;
    bool m_Bounded = false;
    bool m_WriterWaiting = false;
    std::mutex m_Mutex;
    std::condition_variable m_Room;
};

// One contiguous buffer, owned (grows at least by doubling, freed with the label) or borrowed from the caller
// (never grows, never freed).
class BufferMemoryFileData final : public MemoryFileData
{
public:
    // An owned buffer must have been allocated with the label; a null owned buffer of the size is made zeroed.
    BufferMemoryFileData(int label, void* buffer, uint64_t size, bool owned);
    ~BufferMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;

private:
    bool Reserve(uint64_t capacity);

    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
    bool m_Owned;
    Mutex m_Mutex;
};

#include "Runtime/Foundation/Memory/MemoryManager.h"

template <typename T, typename... Args> T* CreateMemoryFileData(int label, Args&&... args)
{
    return NewWithLabel<T>(label, label, std::forward<Args>(args)...);
}
