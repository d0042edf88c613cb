#include "Runtime/Foundation/Threads/EventRingBuffer.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <cstring>

namespace {
constexpr uint32_t kMinimumRingSize = 64;
constexpr uint32_t kLargestRingSize = 1u << 31;
constexpr size_t kRingAlignment = 16;
// Sleeping this long is a yield: the thread sleep rounds it down to 0 milliseconds.
constexpr double kCommitWaitSeconds = 0.000001;

uint32_t RoundUpToPowerOfTwo(uint32_t size)
{
    uint32_t rounded = kMinimumRingSize;
    while (rounded < size && rounded < kLargestRingSize)
        rounded <<= 1;
    return rounded;
}
} // namespace

EventRingBuffer::EventRingBuffer(uint32_t size) : m_Size(RoundUpToPowerOfTwo(size))
{
    m_Start = static_cast<uint8_t*>(AllocateWithLabel(m_Size, kMemThread, kRingAlignment, "", __LINE__));
    m_End = m_Start ? m_Start + m_Size : nullptr;
}

EventRingBuffer::~EventRingBuffer()
{
    FreeWithLabel(m_Start, kMemThread);
}

uint8_t* EventRingBuffer::Reserve(uint32_t n)
{
    if (n > GetLargestRecord())
        return nullptr;
    const uint32_t span = RecordSpan(n);
    uint32_t w = m_Reserve.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t r = m_Read.load(std::memory_order_acquire);
        const uint32_t e = w + span;
        const uint32_t wrapped = e & (m_Size - 1);
        if ((w < r && e >= r) || (w >= r && e != wrapped && wrapped >= r))
            return nullptr;
        if (m_Reserve.compare_exchange_weak(w, wrapped, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    std::memcpy(m_Start + w, &n, sizeof(n));
    return m_Start + w;
}

void EventRingBuffer::CopyIn(uint32_t position, const void* source, uint32_t count)
{
    position &= m_Size - 1;
    const uint32_t first = count < m_Size - position ? count : m_Size - position;
    std::memcpy(m_Start + position, source, first);
    std::memcpy(m_Start, static_cast<const uint8_t*>(source) + first, count - first);
}

void EventRingBuffer::CopyOut(void* destination, uint32_t position, uint32_t count) const
{
    position &= m_Size - 1;
    const uint32_t first = count < m_Size - position ? count : m_Size - position;
    std::memcpy(destination, m_Start + position, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, m_Start, count - first);
}

void EventRingBuffer::Write(uint8_t* record, const void* source, uint32_t offset, uint32_t count)
{
    CopyIn(PositionOf(record) + 4 + offset, source, count);
}

void EventRingBuffer::Commit(uint8_t* record, const void* source, uint32_t offset, uint32_t count)
{
    if (source && count > 0)
        Write(record, source, offset, count);
    const uint32_t start = PositionOf(record);
    uint32_t n;
    std::memcpy(&n, record, sizeof(n));
    const uint32_t next = (start + RecordSpan(n)) & (m_Size - 1);
    // Records reserved earlier are published first.
    uint32_t expected = start;
    while (!m_Commit.compare_exchange_weak(expected, next, std::memory_order_release, std::memory_order_relaxed)) {
        if (expected != start)
            Thread::Sleep(kCommitWaitSeconds);
        expected = start;
    }
}

bool EventRingBuffer::Read(void* destination)
{
    const uint32_t r = m_Read.load(std::memory_order_relaxed);
    if (r == m_Commit.load(std::memory_order_acquire))
        return false;
    uint32_t n;
    std::memcpy(&n, m_Start + r, sizeof(n));
    CopyOut(destination, r + 4, (n + 3) & ~3u);
    m_Read.store((r + RecordSpan(n)) & (m_Size - 1), std::memory_order_release);
    return true;
}
