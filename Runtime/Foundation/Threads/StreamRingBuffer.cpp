#include "Runtime/Foundation/Threads/StreamRingBuffer.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/AtomicOps.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"

#include <algorithm>
#include <cstring>

namespace {
// Cache-line alignment keeps the buffer's first items off the lines of other data.
constexpr size_t kBufferAlignment = 64;

size_t ClampToBuffer(int64_t value, size_t bufferSize)
{
    if (value < 0)
        return 0;
    return std::min(static_cast<size_t>(value), bufferSize);
}
} // namespace

StreamRingBuffer::StreamRingBuffer(Mode mode, size_t size, int label)
{
    Create(mode, size, label);
}

StreamRingBuffer::~StreamRingBuffer()
{
    Destroy();
}

void StreamRingBuffer::Create(Mode mode, size_t size, int label)
{
    Destroy();
    m_Mode = mode;
    m_Label = label;
    if (size != 0) {
        m_Buffer = static_cast<char*>(AllocateWithLabel(size, label, kBufferAlignment, "", __LINE__));
        m_BufferSize = m_Buffer ? size : 0;
    }
    ResetPositions();
}

void StreamRingBuffer::CreateReadOnly(const void* memory, size_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<char*>(const_cast<void*>(memory));
    m_BufferSize = size;
    ResetPositions();
    m_ReadLimit = size;
    m_PublishedWrite.store(size);
}

void StreamRingBuffer::ResetPositions()
{
    m_ReadOffset = 0;
    m_ReadLimit = 0;
    m_ReadBase = 0;
    m_WriteOffset = 0;
    m_WriteLimit = m_BufferSize;
    m_WriteBase = 0;
    m_PublishedRead.store(0);
    m_PublishedWrite.store(0);
}

void StreamRingBuffer::Destroy()
{
    if (m_Mode != kModeReadOnly && m_Buffer)
        FreeWithLabel(m_Buffer, m_Label);
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_Label = kMemUtility;
    ResetPositions();
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_ReaderStallTime = 0.0;
    m_WriterStallTime = 0.0;
    m_ReaderWaitCallback = m_WriterWaitCallback = nullptr;
    m_ReaderWaitUserData = m_WriterWaitUserData = nullptr;
    m_ReaderPollCallback = nullptr;
    m_ReaderPollUserData = nullptr;
}

size_t StreamRingBuffer::ComputeWriteLimit(uint64_t publishedRead) const
{
    return ClampToBuffer(static_cast<int64_t>(publishedRead - m_WriteBase + m_BufferSize), m_BufferSize);
}

size_t StreamRingBuffer::ComputeReadLimit(uint64_t publishedWrite) const
{
    return ClampToBuffer(static_cast<int64_t>(publishedWrite - m_ReadBase), m_BufferSize);
}

void StreamRingBuffer::Grow(size_t start, size_t end)
{
    size_t growth = std::max(end - start, kGrowStep);
    growth = std::max(growth, end - std::min(end, m_BufferSize));
    const size_t newSize = m_BufferSize + growth;
    void* grown = ReallocateWithLabel(m_Buffer, newSize, kBufferAlignment, m_Label, 0, "", __LINE__);
    if (!grown)
        return;
    m_Buffer = static_cast<char*>(grown);
    m_BufferSize = newSize;
    m_WriteLimit = newSize;
}

void StreamRingBuffer::WrapItem(size_t& start, size_t& end, uint64_t& base, size_t& offset) const
{
    if (end <= m_BufferSize)
        return;
    end -= start;
    start = 0;
    base += m_BufferSize;
    offset = 0;
}

void StreamRingBuffer::ReleaseIfWaiting(std::atomic<int32_t>& waiting, Semaphore& semaphore)
{
    int32_t expected = 1;
    if (waiting.load() == 1 && waiting.compare_exchange_strong(expected, 0))
        semaphore.Signal();
}

double StreamRingBuffer::BlockSide(std::atomic<int32_t>& ownWaiting, std::atomic<int32_t>& otherWaiting, Semaphore& own,
                                   Semaphore& other, const std::atomic<uint64_t>& otherPosition, uint64_t seenPosition,
                                   WaitCallback callback, void* userData)
{
    ownWaiting.fetch_add(1);
    // The other side may have moved between our last look and raising the flag: then nobody would wake us, so
    // we take the flag back ourselves (unless the other side already did and signalled).
    if (otherPosition.load() != seenPosition) {
        int32_t expected = 1;
        if (ownWaiting.compare_exchange_strong(expected, 0))
            own.Signal();
    }
    ReleaseIfWaiting(otherWaiting, other);
    if (callback)
        callback(userData, true);
    const uint64_t blockStart = GetPerformanceTicks();
    own.WaitForSignal();
    const int64_t blocked = static_cast<int64_t>(GetPerformanceTicks() - blockStart);
    if (callback)
        callback(userData, false);
    return static_cast<double>(TicksToNanoseconds(blocked)) * 1e-9;
}

void StreamRingBuffer::WaitForWriteSpace(size_t& start, size_t& end)
{
    if (m_Mode == kModeGrowable) {
        Grow(start, end);
        return;
    }
    // Everything before this item is written (an item is filled before the next is reserved).
    const uint64_t written = m_WriteBase + m_WriteOffset;
    WrapItem(start, end, m_WriteBase, m_WriteOffset);
    int polls = 0;
    bool blocked = false;
    for (;;) {
        const uint64_t publishedRead = m_PublishedRead.load();
        m_WriteLimit = ComputeWriteLimit(publishedRead);
        if (end <= m_WriteLimit)
            return;
        if (!blocked && ++polls < kSpinCount) {
            CpuPause();
            continue;
        }
        // The reader may be waiting for what is not yet published, and only it can make room: publish before
        // sleeping (blocking below wakes it).
        if (!blocked && m_PublishedWrite.load() < written)
            m_PublishedWrite.store(written);
        blocked = true;
        m_WriterStallTime += BlockSide(m_WriterWaiting, m_ReaderWaiting, m_WriterSemaphore, m_ReaderSemaphore,
                                       m_PublishedRead, publishedRead, m_WriterWaitCallback, m_WriterWaitUserData);
    }
}

bool StreamRingBuffer::ShouldTakeNow(uint64_t publishedWrite, size_t start, uint64_t& batchStart) const
{
    // A reader that has caught up would otherwise take each command as it is published, reading the line the
    // writer is still filling and the position it has just stored: both lines then cross between the cores at
    // every command, which slows a writer near the reader's speed enough to keep it caught. It waits instead
    // for a batch to be ahead, or for a short while, or for a writer that waits for room.
    if (m_Mode != kModeThreaded || publishedWrite - (m_ReadBase + start) >= kReadBatchBytes ||
        m_WriterWaiting.load(std::memory_order_relaxed) != 0)
        return true;
    const uint64_t now = GetPerformanceTicks();
    if (batchStart == 0) {
        batchStart = now;
        return false;
    }
    return TicksToNanoseconds(static_cast<int64_t>(now - batchStart)) >= kReadBatchWaitNanoseconds;
}

void StreamRingBuffer::WaitForReadData(size_t& start, size_t& end)
{
    WrapItem(start, end, m_ReadBase, m_ReadOffset);
    int polls = 0;
    bool blocked = false;
    uint64_t batchStart = 0;
    for (;;) {
        const uint64_t publishedWrite = m_PublishedWrite.load();
        m_ReadLimit = ComputeReadLimit(publishedWrite);
        if (end <= m_ReadLimit && (blocked || ShouldTakeNow(publishedWrite, start, batchStart)))
            return;
        if (!blocked) {
            if (m_ReaderPollCallback && m_ReaderPollCallback(m_ReaderPollUserData))
                polls = 0;
            else
                CpuPause();
            if (++polls < kSpinCount)
                continue;
        }
        // Never sleep on what is already there: nobody might publish again to wake us.
        if (end <= m_ReadLimit)
            return;
        blocked = true;
        m_ReaderStallTime += BlockSide(m_ReaderWaiting, m_WriterWaiting, m_ReaderSemaphore, m_WriterSemaphore,
                                       m_PublishedWrite, publishedWrite, m_ReaderWaitCallback, m_ReaderWaitUserData);
    }
}

void StreamRingBuffer::SubmitWrite()
{
    // Sequentially consistent: the store is ordered before the look at the reader's flag, which pairs with
    // the reader raising its flag before it looks at this position once more.
    m_PublishedWrite.store(m_WriteBase + m_WriteOffset);
    if (m_Mode == kModeThreaded)
        ReleaseIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

void StreamRingBuffer::ReleaseRead()
{
    m_PublishedRead.store(m_ReadBase + m_ReadOffset);
    if (m_Mode == kModeThreaded)
        ReleaseIfWaiting(m_WriterWaiting, m_WriterSemaphore);
}

void StreamRingBuffer::WakeReader()
{
    if (m_Mode == kModeThreaded)
        ReleaseIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

bool StreamRingBuffer::HasDataToRead() const
{
    return m_PublishedWrite.load() > m_ReadBase + m_ReadOffset;
}

size_t StreamRingBuffer::GetDataSize() const
{
    return m_Mode == kModeGrowable ? m_WriteOffset : m_BufferSize;
}

void StreamRingBuffer::WriteLarge(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    WriteValue<uint32_t>(static_cast<uint32_t>(size));
    const size_t granularity = std::max<size_t>(alignment, 4);
    const char* source = static_cast<const char*>(data);
    for (size_t offset = 0; offset < size;) {
        const size_t length = std::min(chunkSize, size - offset);
        StreamItemPlace place = PlaceStreamItem(m_WriteOffset, length, alignment, granularity);
        if (place.end > m_WriteLimit)
            WaitForWriteSpace(place.start, place.end);
        std::memcpy(m_Buffer + place.start, source + offset, length);
        m_WriteOffset = place.end;
        WriteValue<uint32_t>(kLargeBlockMarker);
        SubmitWrite();
        offset += length;
    }
    SubmitWrite();
}

void StreamRingBuffer::ReadLarge(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    ReadValue<uint32_t>();
    const size_t granularity = std::max<size_t>(alignment, 4);
    char* target = static_cast<char*>(destination);
    for (size_t offset = 0; offset < size;) {
        const size_t length = std::min(chunkSize, size - offset);
        StreamItemPlace place = PlaceStreamItem(m_ReadOffset, length, alignment, granularity);
        if (place.end > m_ReadLimit)
            WaitForReadData(place.start, place.end);
        if (target)
            std::memcpy(target + offset, m_Buffer + place.start, length);
        m_ReadOffset = place.end;
        ReadValue<uint32_t>();
        ReleaseRead();
        offset += length;
    }
}

void StreamRingBuffer::SetReaderWaitCallback(WaitCallback callback, void* userData)
{
    m_ReaderWaitCallback = callback;
    m_ReaderWaitUserData = userData;
}

void StreamRingBuffer::SetWriterWaitCallback(WaitCallback callback, void* userData)
{
    m_WriterWaitCallback = callback;
    m_WriterWaitUserData = userData;
}

void StreamRingBuffer::SetReaderPollCallback(PollCallback callback, void* userData)
{
    m_ReaderPollCallback = callback;
    m_ReaderPollUserData = userData;
}
