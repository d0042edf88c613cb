#pragma once

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A typed stream of bytes from one writing thread to one reading thread (threaded mode), or recorded into
// growable memory and replayed from a fixed block. Both sides must walk the same sequence of item sizes and
// alignments: the stream adds no framing besides what the large-block calls write, and an item never
// straddles the end of the ring. Values take their size rounded up to 4 bytes; an item aligned above 4 starts
// at an offset rounded up to its alignment. A threaded reader that has caught up waits a moment for more than the
// newest item, so that it does not trail the writer line by line.
class StreamRingBuffer
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0, // one writer and one reader thread, blocking on semaphores
        kModeReadOnly = 1, // one thread reads back a given block (not owned)
        kModeGrowable = 2, // one thread records into memory that grows
    };

    using WaitCallback = void (*)(void* userData, bool waiting);
    using PollCallback = bool (*)(void* userData);

    static constexpr size_t kGrowStep = 8192;
    static constexpr int kSpinCount = 10000;
    static constexpr uint32_t kLargeBlockMarker = 1234;

    StreamRingBuffer() = default;
    // The buffer takes the label (the threaded users pass their own).
    StreamRingBuffer(Mode mode, size_t size, int label = kMemUtility);
    ~StreamRingBuffer();
    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    void Create(Mode mode, size_t size, int label = kMemUtility);
    // Reads back memory the caller keeps; everything in it counts as written.
    void CreateReadOnly(const void* memory, size_t size);
    void ResetPositions();
    void Destroy();

    // Writer side.
    template <typename T> void WriteValue(const T& value) { *WriteArray<T>(1) = value; }
    // Reserves room for count values and returns it; the reader sees it after SubmitWrite, or once the writer has to
    // wait for room (it publishes what it has reserved before, so fill an item before reserving the next).
    template <typename T> T* WriteArray(size_t count)
    {
        return static_cast<T*>(ReserveWrite(sizeof(T) * count, alignof(T)));
    }
    void* ReserveWrite(size_t size, size_t alignment);
    void WaitForWriteSpace(size_t& start, size_t& end);
    void SubmitWrite();
    void WriteLarge(const void* data, size_t size, size_t alignment, size_t chunkSize);
    void WakeReader();

    // Reader side.
    template <typename T> T ReadValue() { return *ReadArray<T>(1); }
    template <typename T> const T* ReadArray(size_t count)
    {
        return static_cast<const T*>(ReserveRead(sizeof(T) * count, alignof(T)));
    }
    const void* ReserveRead(size_t size, size_t alignment);
    void WaitForReadData(size_t& start, size_t& end);
    void ReleaseRead();
    // A null destination skips the data.
    void ReadLarge(void* destination, size_t size, size_t alignment, size_t chunkSize);
    bool HasDataToRead() const;

    // Mode 2: the bytes recorded; otherwise the buffer size.
    size_t GetDataSize() const;
    size_t GetHalfSize() const { return m_BufferSize / 2; }
    size_t GetBufferSize() const { return m_BufferSize; }
    const void* GetBuffer() const { return m_Buffer; }
    Mode GetMode() const { return m_Mode; }
    double GetReaderStallTime() const { return m_ReaderStallTime; }
    double GetWriterStallTime() const { return m_WriterStallTime; }

    void SetReaderWaitCallback(WaitCallback callback, void* userData);
    void SetWriterWaitCallback(WaitCallback callback, void* userData);
    void SetReaderPollCallback(PollCallback callback, void* userData);

private:
    static constexpr size_t kCacheLine = 64;
    // How far a caught-up reader lets the writer get ahead before it reads on, and how long it waits for that.
    static constexpr uint64_t kReadBatchBytes = 4096;
    static constexpr int64_t kReadBatchWaitNanoseconds = 2000;

    bool ShouldTakeNow(uint64_t publishedWrite, size_t start, uint64_t& batchStart) const;

    void Grow(size_t start, size_t end);
    // An item past the end of the buffer starts the next pass of that side.
    void WrapItem(size_t& start, size_t& end, uint64_t& base, size_t& offset) const;
    // Blocks one side until the other publishes; returns the seconds spent blocked.
    double BlockSide(std::atomic<int32_t>& ownWaiting, std::atomic<int32_t>& otherWaiting, Semaphore& own,
                     Semaphore& other, const std::atomic<uint64_t>& otherPosition, uint64_t seenPosition,
                     WaitCallback callback, void* userData);
    size_t ComputeWriteLimit(uint64_t publishedRead) const;
    size_t ComputeReadLimit(uint64_t publishedWrite) const;
    static void ReleaseIfWaiting(std::atomic<int32_t>& waiting, Semaphore& semaphore);

    // Shared settings, read by both sides.
    Mode m_Mode = kModeReadOnly;
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    int m_Label = kMemUtility;
    Semaphore m_WriterSemaphore;
    Semaphore m_ReaderSemaphore;
    double m_ReaderStallTime = 0.0;
    double m_WriterStallTime = 0.0;
    WaitCallback m_ReaderWaitCallback = nullptr;
    void* m_ReaderWaitUserData = nullptr;
    WaitCallback m_WriterWaitCallback = nullptr;
    void* m_WriterWaitUserData = nullptr;
    PollCallback m_ReaderPollCallback = nullptr;
    void* m_ReaderPollUserData = nullptr;

    // Each of these lines belongs to one side, so that the two threads never share a line.
    alignas(kCacheLine) std::atomic<int32_t> m_WriterWaiting{0};
    alignas(kCacheLine) std::atomic<int32_t> m_ReaderWaiting{0};
    alignas(kCacheLine) std::atomic<uint64_t> m_PublishedRead{0};
    alignas(kCacheLine) std::atomic<uint64_t> m_PublishedWrite{0};
    alignas(kCacheLine) size_t m_ReadOffset = 0;
    size_t m_ReadLimit = 0;
    uint64_t m_ReadBase = 0;
    alignas(kCacheLine) size_t m_WriteOffset = 0;
    size_t m_WriteLimit = 0;
    uint64_t m_WriteBase = 0;
};

struct StreamItemPlace
{
    size_t start;
    size_t end;
};

// Where an item goes at the offset: aligned above 4 bytes when asked, its size rounded to the granularity.
inline StreamItemPlace PlaceStreamItem(size_t offset, size_t size, size_t alignment, size_t granularity = 4)
{
    const size_t start = alignment > 4 ? (offset + alignment - 1) & ~(alignment - 1) : offset;
    return StreamItemPlace{start, start + ((size + granularity - 1) & ~(granularity - 1))};
}

inline void* StreamRingBuffer::ReserveWrite(size_t size, size_t alignment)
{
    StreamItemPlace place = PlaceStreamItem(m_WriteOffset, size, alignment);
    if (place.end > m_WriteLimit)
        WaitForWriteSpace(place.start, place.end);
    m_WriteOffset = place.end;
    return m_Buffer + place.start;
}

inline const void* StreamRingBuffer::ReserveRead(size_t size, size_t alignment)
{
    StreamItemPlace place = PlaceStreamItem(m_ReadOffset, size, alignment);
    if (place.end > m_ReadLimit)
        WaitForReadData(place.start, place.end);
    m_ReadOffset = place.end;
    return m_Buffer + place.start;
}
