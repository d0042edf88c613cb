#include "Runtime/Network/Transport/BufferPool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace onet {

namespace {
// Its address tells threads apart without a call into the thread library.
thread_local char t_ThreadMarker;
} // namespace

uint32_t BufferPool::BubbleSizeFor(uint32_t blockSize, uint32_t limit)
{
    const uint64_t bytes = static_cast<uint64_t>(std::max<uint32_t>(limit, 1024)) * blockSize;
    return static_cast<uint32_t>((bytes / 4096 + 1) * 4096);
}

namespace {
// Blocks sit back to back in a bubble: the stride keeps each one aligned for the buffer header that starts it
// (a packet size plus the header's size is rarely a multiple of 8).
uint32_t AlignedStride(uint32_t blockSize)
{
    constexpr uint32_t alignment = alignof(std::max_align_t);
    return (blockSize + alignment - 1) / alignment * alignment;
}
} // namespace

BufferPool::BufferPool(const char* name, uint32_t blockSize, uint32_t limit)
    : m_Blocks(false, name, AlignedStride(blockSize), BubbleSizeFor(AlignedStride(blockSize), limit)),
      m_BlockSize(blockSize), m_Limit(limit), m_Returned(16)
{
}

BufferPool::~BufferPool()
{
    // Blocks still out belong to the bubbles and go with them.
    m_Blocks.ReleaseBubbles();
}

void BufferPool::TakeBackReturned()
{
    while (void* block = m_Returned.Pop()) {
        m_Blocks.Free(block);
        --m_InUse;
    }
}

uint32_t BufferPool::CountInUse()
{
    TakeBackReturned();
    return m_InUse;
}

void* BufferPool::TakeSlowly()
{
    if (!m_Taker.load(std::memory_order_relaxed))
        m_Taker.store(&t_ThreadMarker, std::memory_order_release);
    // Given-back blocks are taken back in one go at the limit, not one exchange per block.
    if (m_InUse >= m_Limit)
        TakeBackReturned();
    if (m_InUse >= m_Limit)
        return nullptr;
    void* block = m_Blocks.Allocate();
    if (block)
        ++m_InUse;
    return block;
}

void BufferPool::Give(void* block)
{
    if (!block)
        return;
    if (m_Taker.load(std::memory_order_acquire) == &t_ThreadMarker) {
        m_Blocks.Free(block);
        --m_InUse;
        return;
    }
    // A node comes from the queue's recycled ones; only a queue longer than ever before allocates one. Without
    // memory for it the block stays counted as out: the pool shrinks by one instead of corrupting its list.
    m_Returned.Push(block);
}

void BufferPool::GiveChain(void* first, void* last, uint32_t count)
{
    if (!first)
        return;
    if (m_Taker.load(std::memory_order_acquire) == &t_ThreadMarker) {
        m_Blocks.FreeChain(first, last);
        m_InUse -= count;
        return;
    }
    for (void* block = first; block;) {
        void* next = nullptr;
        if (block != last)
            std::memcpy(&next, block, sizeof(next));
        m_Returned.Push(block);
        block = next;
    }
}

void PacketBuffer::Release(int32_t count)
{
    if (references.fetch_sub(count, std::memory_order_acq_rel) == count)
        pool->Give(this);
}

PacketBuffer* TakePacketBuffer(BufferPool& pool)
{
    void* block = pool.Take();
    if (!block)
        return nullptr;
    PacketBuffer* buffer = new (block) PacketBuffer;
    buffer->references.store(1, std::memory_order_relaxed);
    buffer->pool = &pool;
    buffer->capacity = static_cast<uint16_t>(pool.GetBlockSize() - kPacketBufferOverhead);
    buffer->length = 0;
    buffer->addressLength = 0;
    return buffer;
}

} // namespace onet
