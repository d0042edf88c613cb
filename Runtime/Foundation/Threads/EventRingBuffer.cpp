#include "Runtime/Foundation/Threads/EventRingBuffer.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace {
constexpr uint32_t kMinimumRingSize = 64;
// Lengths stay below 2^30, which leaves the top two bits of a length word for the record's state.
constexpr uint32_t kLargestRingSize = 1u << 30;
constexpr size_t kRingAlignment = 16;
// State bits of a length word: reserved but not committed yet, then committed.
constexpr uint32_t kPendingBit = 0x80000000u;
constexpr uint32_t kCommittedBit = 0x40000000u;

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
}

EventRingBuffer::~EventRingBuffer()
{
    FreeWithLabel(m_Start.load(std::memory_order_acquire), kMemThread);
}

uint8_t* EventRingBuffer::StartOrAllocate()
{
    if (uint8_t* start = Start())
        return start;
    auto* fresh = static_cast<uint8_t*>(AllocateWithLabel(m_Size, kMemThread, kRingAlignment, "", __LINE__));
    if (!fresh) {
        m_AllocationFailed.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    std::memset(fresh, 0, m_Size);
    uint8_t* current = nullptr;
    if (m_Start.compare_exchange_strong(current, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    // Another writer's buffer went in first.
    FreeWithLabel(fresh, kMemThread);
    return current;
}

uint8_t* EventRingBuffer::Reserve(uint32_t n)
{
    if (n > GetLargestRecord())
        return nullptr;
    uint8_t* const start = StartOrAllocate();
    if (!start)
        return nullptr;
    const uint32_t span = RecordSpan(n);
    uint64_t w = m_Reserve.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t r = m_Read.load(std::memory_order_acquire);
        if (w < r) { // read before the reader passed it: take the current reserve position
            w = m_Reserve.load(std::memory_order_relaxed);
            continue;
        }
        // A record never reaches the read position, so the ring is never completely full.
        if (w + span - r >= m_Size)
            return nullptr;
        if (m_Reserve.compare_exchange_weak(w, w + span, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    uint8_t* record = start + OffsetOf(w);
    __atomic_store_n(reinterpret_cast<uint32_t*>(record), n | kPendingBit, __ATOMIC_RELAXED);
    return record;
}

void EventRingBuffer::CopyIn(uint32_t position, const void* source, uint32_t count)
{
    uint8_t* const start = Start();
    position &= m_Size - 1;
    const uint32_t first = PartBeforeEnd(position, count);
    std::memcpy(start + position, source, first);
    std::memcpy(start, static_cast<const uint8_t*>(source) + first, count - first);
}

void EventRingBuffer::CopyOut(void* destination, uint32_t position, uint32_t count) const
{
    const uint8_t* const start = Start();
    position &= m_Size - 1;
    const uint32_t first = PartBeforeEnd(position, count);
    std::memcpy(destination, start + position, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, start, count - first);
}

void EventRingBuffer::Clear(uint32_t position, uint32_t count)
{
    uint8_t* const start = Start();
    position &= m_Size - 1;
    const uint32_t first = PartBeforeEnd(position, count);
    std::memset(start + position, 0, first);
    std::memset(start, 0, count - first);
}

void EventRingBuffer::Write(uint8_t* record, const void* source, uint32_t offset, uint32_t count)
{
    CopyIn(PositionOf(record) + 4 + offset, source, count);
}

void EventRingBuffer::Commit(uint8_t* record, const void* source, uint32_t offset, uint32_t count)
{
    if (source && count > 0)
        Write(record, source, offset, count);
    uint32_t* lengthWord = reinterpret_cast<uint32_t*>(record);
    const uint32_t n = __atomic_load_n(lengthWord, __ATOMIC_RELAXED) & ~kPendingBit;
    __atomic_store_n(lengthWord, n | kCommittedBit, __ATOMIC_RELEASE);
}

bool EventRingBuffer::Read(void* destination)
{
    const uint8_t* const start = Start();
    if (!start) // nothing was ever reserved
        return false;
    const uint64_t position = m_Read.load(std::memory_order_relaxed);
    const uint32_t r = OffsetOf(position);
    // 0: nothing reserved here, or its writer has not stored the length yet.
    const uint32_t word = __atomic_load_n(reinterpret_cast<const uint32_t*>(start + r), __ATOMIC_ACQUIRE);
    if ((word & kCommittedBit) == 0)
        return false;
    const uint32_t n = word & ~kCommittedBit;
    const uint32_t span = RecordSpan(n);
    CopyOut(destination, r + 4, span - 4);
    Clear(r, span);
    m_Read.store(position + span, std::memory_order_release);
    return true;
}
