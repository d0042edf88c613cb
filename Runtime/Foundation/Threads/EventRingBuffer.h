#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Ring of variable-length records written by any number of threads and read by one. A writer reserves room
// with a compare-exchange on the reserve position, copies its record in and commits it; the reader takes
// records in reservation order and stops at the first one not committed yet, so a later writer that commits
// first is never read before an earlier one. Writers never wait for each other: a writer preempted between
// reserving and committing only holds back the reader, not the other writers. A record is a 32-bit
// little-endian length L followed by L bytes and padding to a multiple of 4; it may continue at the buffer
// start past the buffer end (the length word's top two bits mark it reserved, then committed). A record never
// reaches the read position, so the ring is never completely full. Every byte outside the reserved records is
// zero: the reader clears what it consumed, so a length word reads 0 until its writer stores it.
// The buffer is taken (and zeroed) by the first reservation, so a ring nobody writes to costs no memory: the
// process-wide queue is made at start-up whether or not anything ever sends an event.
class EventRingBuffer
{
public:
    // The size is raised to a power of two of at least 64 bytes (at most 1 GiB). The buffer is taken with the label
    // "Thread" when the first record is reserved.
    explicit EventRingBuffer(uint32_t size);
    ~EventRingBuffer();
    EventRingBuffer(const EventRingBuffer&) = delete;
    EventRingBuffer& operator=(const EventRingBuffer&) = delete;

    // Room for a record of n bytes after its length word; the record start, or null while it does not fit (or the
    // buffer cannot be allocated).
    uint8_t* Reserve(uint32_t n);
    // Copies count bytes to the record's bytes from offset on, continuing at the buffer start past its end.
    void Write(uint8_t* record, const void* source, uint32_t offset, uint32_t count);
    // Writes (when source is given and count above 0), then publishes the record.
    void Commit(uint8_t* record, const void* source, uint32_t offset, uint32_t count);
    // Copies the next record's bytes, rounded up to a multiple of 4, into the destination and frees its room;
    // false when there is none or it is not committed yet. The destination must hold the largest record.
    bool Read(void* destination);

    // The most bytes one record may hold in this ring (its span stays below the ring size); 0 once the buffer could
    // not be allocated.
    uint32_t GetLargestRecord() const { return m_AllocationFailed.load(std::memory_order_relaxed) ? 0 : m_Size - 8; }
    // False until the first reservation has taken the buffer.
    bool HasBuffer() const { return Start() != nullptr; }
    uint32_t GetSize() const { return m_Size; }
    // Positions count every byte ever reserved or read; they never wrap, so a writer that was preempted between
    // reading them and reserving can never mistake a later lap of the ring for the one it checked.
    uint64_t GetReadPosition() const { return m_Read.load(std::memory_order_acquire); }
    uint64_t GetReservePosition() const { return m_Reserve.load(std::memory_order_acquire); }

    // Bytes a record of n bytes takes in the ring, length word and padding included.
    static uint32_t RecordSpan(uint32_t n) { return 4 + ((n + 3) & ~3u); }

private:
    uint8_t* Start() const { return m_Start.load(std::memory_order_acquire); }
    // The buffer, allocated and zeroed by the first writer to need it; null when it cannot be allocated.
    uint8_t* StartOrAllocate();
    uint32_t PositionOf(const uint8_t* record) const { return static_cast<uint32_t>(record - Start()); }
    uint32_t OffsetOf(uint64_t position) const { return static_cast<uint32_t>(position & (m_Size - 1)); }
    // Of count bytes from the position on, those before the buffer end; the rest continue at its start.
    uint32_t PartBeforeEnd(uint32_t position, uint32_t count) const
    {
        return count < m_Size - position ? count : m_Size - position;
    }
    void CopyIn(uint32_t position, const void* source, uint32_t count);
    void CopyOut(void* destination, uint32_t position, uint32_t count) const;
    void Clear(uint32_t position, uint32_t count);

    std::atomic<uint8_t*> m_Start{nullptr};
    std::atomic<bool> m_AllocationFailed{false};
    uint32_t m_Size;
    std::atomic<uint64_t> m_Read{0};
    std::atomic<uint64_t> m_Reserve{0};
};
