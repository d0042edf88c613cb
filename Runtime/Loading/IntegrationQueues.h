#pragma once

#include "Runtime/Loading/LoadingServices.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class Object;

// Single producer (the loading thread), single consumer (the main thread), never blocking either: a chain of
// fixed chunks; the producer appends a chunk when its chunk is full, the consumer frees a chunk it has read
// through once the next one exists.
template <typename T, size_t kItemsPerChunk> class ChunkedItemQueue
{
public:
    ChunkedItemQueue() : m_Read(new Chunk), m_Write(m_Read) {}
    ~ChunkedItemQueue() { FreeAll(); }
    ChunkedItemQueue(const ChunkedItemQueue&) = delete;
    ChunkedItemQueue& operator=(const ChunkedItemQueue&) = delete;

    // Producer.
    void Push(const T& item)
    {
        size_t written = m_Write->written.load(std::memory_order_relaxed);
        if (written == kItemsPerChunk) {
            Chunk* next = new Chunk;
            m_Write->next.store(next, std::memory_order_release);
            m_Write = next;
            written = 0;
        }
        m_Write->items[written] = item;
        m_Write->written.store(written + 1, std::memory_order_release);
    }

    // Consumer: the oldest item, left in the queue until Pop.
    bool Peek(T& item)
    {
        for (;;) {
            const size_t written = m_Read->written.load(std::memory_order_acquire);
            if (m_Read->read < written) {
                item = m_Read->items[m_Read->read];
                return true;
            }
            if (m_Read->read < kItemsPerChunk)
                return false;
            Chunk* next = m_Read->next.load(std::memory_order_acquire);
            if (!next)
                return false;
            delete m_Read;
            m_Read = next;
        }
    }
    void Pop() { ++m_Read->read; }
    bool IsEmpty()
    {
        T item;
        return !Peek(item);
    }

    // Only while the producer is done.
    void Clear()
    {
        FreeAll();
        m_Read = m_Write = new Chunk;
    }

private:
    struct Chunk
    {
        T items[kItemsPerChunk];
        std::atomic<size_t> written{0};
        std::atomic<Chunk*> next{nullptr};
        size_t read = 0; // consumer only
    };

    void FreeAll()
    {
        while (m_Read) {
            Chunk* next = m_Read->next.load(std::memory_order_acquire);
            delete m_Read;
            m_Read = next;
        }
        m_Write = nullptr;
    }

    Chunk* m_Read;
    Chunk* m_Write;
};

// The objects a load has read and that the main thread integrates one by one in time slices: assets as soon
// as they are read, textures with an upload in flight once the upload is done.
class IntegrationQueues
{
public:
    struct UploadItem
    {
        AsyncUploadFence fence;
        int instanceID;
    };

    // Loading thread, after each object read (a progress-tracker callback; userData is the queues).
    static void QueueObjectForIntegration(Object& object, void* userData);
    // Loading thread: every object still in the asset file manager's activation table.
    void PushActivatingIDs();

    // Main thread: integrates within the budget; never waits for the loading thread. True when both are empty.
    bool Drain(int32_t budgetMilliseconds);
    void Clear();

private:
    ChunkedItemQueue<int, 1024> m_Objects;
    ChunkedItemQueue<UploadItem, 1024> m_Uploads;
};
