#pragma once

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Network/Transport/EventQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

// Pools of equal blocks shared by the main and the network thread. One thread takes blocks (the first to take);
// it gives them back straight into the block pool, and one other thread gives them back through a
// single-producer queue that the taking thread empties when it reaches the limit: neither side does a
// read-modify-write per block. At most `limit` blocks are out at a time.
namespace onet {

class BufferPool
{
public:
    BufferPool(const char* name, uint32_t blockSize, uint32_t limit);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // Taking thread only: a block, or null at the limit. Below the limit, once the taker is known, inline.
    void* Take()
    {
        if (m_InUse < m_Limit && m_Taker.load(std::memory_order_relaxed)) {
            void* block = m_Blocks.Allocate();
            if (block)
                ++m_InUse;
            return block;
        }
        return TakeSlowly();
    }
    // The taking thread or the one other thread.
    void Give(void* block);
    // Gives `count` blocks, `first` to `last`, linked through a pointer in their first bytes.
    void GiveChain(void* first, void* last, uint32_t count);

    uint32_t GetLimit() const { return m_Limit; }
    // Taking thread only: the blocks out, after taking back what was given.
    uint32_t CountInUse();
    uint32_t GetBlockSize() const { return m_BlockSize; }

    // (max(limit, 1024) x block size / 4096 + 1) x 4096.
    static uint32_t BubbleSizeFor(uint32_t blockSize, uint32_t limit);

private:
    void* TakeSlowly();
    void TakeBackReturned();

    BlockPool m_Blocks;
    uint32_t m_BlockSize;
    uint32_t m_Limit;
    // Taken and not yet taken back; the taking thread's alone.
    uint32_t m_InUse = 0;
    // The address of the taking thread's marker (a thread-local), null before the first take.
    std::atomic<const void*> m_Taker{nullptr};
    EventQueue<void> m_Returned;
};

// One datagram: bookkeeping, then `capacity` data bytes. The last Release gives it back to its pool.
struct PacketBuffer
{
    std::atomic<int32_t> references;
    BufferPool* pool;
    uint16_t capacity;
    uint16_t length;
    socklen_t addressLength;
    sockaddr_storage address;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release(int32_t count = 1);
};

// The bookkeeping each packet buffer carries beyond its data bytes.
constexpr uint32_t kPacketBufferOverhead = sizeof(PacketBuffer);

// A buffer with one reference and no data, or null when the pool is at its limit.
PacketBuffer* TakePacketBuffer(BufferPool& pool);

// A received message or connection event, from a host's event pools.
struct TransportEvent
{
    TransportEvent* link;
    PacketBuffer* buffer;
    const uint8_t* data;
    uint32_t salt;
    uint16_t length;
    uint16_t hostId;
    uint16_t connectionId;
    uint8_t fragmentGroup;
    uint8_t fragmentCount;
    uint8_t fragmentIndex;
    uint8_t channelId;
    bool combined;
};

constexpr uint8_t kConnectionEventChannel = 255;

} // namespace onet
