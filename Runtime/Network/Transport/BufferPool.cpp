#include "Runtime/Network/Transport/BufferPool.h"

#include <algorithm>

namespace onet {

uint32_t BufferPool::BubbleSizeFor(uint32_t blockSize, uint32_t limit)
{
    const uint64_t bytes = static_cast<uint64_t>(std::max<uint32_t>(limit, 1024)) * blockSize;
    return static_cast<uint32_t>((bytes / 4096 + 1) * 4096);
}

BufferPool::BufferPool(const char* name, uint32_t blockSize, uint32_t limit)
    : m_Blocks(false, name, blockSize, BubbleSizeFor(blockSize, limit)), m_BlockSize(blockSize), m_Limit(limit)
{
}

BufferPool::~BufferPool()
{
    // Blocks still out belong to the bubbles and go with them.
    m_Blocks.ReleaseBubbles();
}

void BufferPool::TakeBackReturned()
{
    Returned* list = m_Returned.exchange(nullptr, std::memory_order_acquire);
    while (list) {
        Returned* next = list->next;
        m_Blocks.Free(list);
        list = next;
    }
}

void* BufferPool::Take()
{
    TakeBackReturned();
    if (m_InUse.load(std::memory_order_acquire) >= m_Limit)
        return nullptr;
    void* block = m_Blocks.Allocate();
    if (block)
        m_InUse.fetch_add(1, std::memory_order_acq_rel);
    return block;
}

void BufferPool::Give(void* block)
{
    if (!block)
        return;
    // Only the taking thread ever empties the stack, all at once, so a push cannot meet a recycled head.
    Returned* entry = static_cast<Returned*>(block);
    Returned* head = m_Returned.load(std::memory_order_relaxed);
    do {
        entry->next = head;
    } while (!m_Returned.compare_exchange_weak(head, entry, std::memory_order_release, std::memory_order_relaxed));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

void PacketBuffer::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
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
