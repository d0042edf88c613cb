#pragma once

#include "Runtime/Foundation/Containers/BlockPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

// Pools of equal blocks shared by the main and the network thread. One thread takes blocks; any thread may give
// them back: a returned block goes onto a lock-free stack that the taking thread empties into the block pool
// before it takes again. At most `limit` blocks are out at a time.
namespace onet {

class BufferPool
{
public:
    BufferPool(const char* name, uint32_t blockSize, uint32_t limit);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // Taking thread only: a block, or null at the limit.
    void* Take();
    // Any thread.
    void Give(void* block);

    uint32_t GetLimit() const { return m_Limit; }
    uint32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }
    uint32_t GetBlockSize() const { return m_BlockSize; }

    // (max(limit, 1024) x block size / 4096 + 1) x 4096.
    static uint32_t BubbleSizeFor(uint32_t blockSize, uint32_t limit);

private:
    struct Returned
    {
        Returned* next;
    };
    void TakeBackReturned();

    BlockPool m_Blocks;
    uint32_t m_BlockSize;
    uint32_t m_Limit;
    std::atomic<uint32_t> m_InUse{0};
    std::atomic<Returned*> m_Returned{nullptr};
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
    void Release();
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
