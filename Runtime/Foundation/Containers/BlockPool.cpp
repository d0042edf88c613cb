#include "Runtime/Foundation/Containers/BlockPool.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>
#include <new>

namespace {
const uint32_t kBubbleGranularity = 4096;

dynamic_array<BlockPool*>* g_RegisteredBlockPools = nullptr;

// Registered pools are released by the destroy run at shutdown.
StartupRegistrar g_BlockPoolListRegistrar(CreateBlockPoolList, DestroyBlockPoolList, 0, nullptr);

// Sizes near 4 GB stay at the largest multiple that fits; a block larger than that leaves no block per bubble.
uint32_t RoundUpToBubbleGranularity(uint32_t size)
{
    uint64_t rounded = (uint64_t(size) + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    return rounded > UINT32_MAX ? UINT32_MAX / kBubbleGranularity * kBubbleGranularity : uint32_t(rounded);
}

// Links are copied bytewise: a block of an odd size is not aligned for a pointer.
void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}
} // namespace

BlockPool::BlockPool(bool, const char*, uint32_t blockSize, uint32_t bubbleSize, int label, uint32_t alignment)
    : m_BlockSize(blockSize < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : blockSize),
      m_BubbleSize(RoundUpToBubbleGranularity(bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize)),
      m_BlocksPerBubble(m_BubbleSize / m_BlockSize), m_Bubbles(label), m_Alignment(alignment), m_Label(label)
{
}

BlockPool::~BlockPool()
{
    ReleaseBubbles();
}

void* BlockPool::AllocateSized(size_t requestedSize)
{
    if (requestedSize > m_BlockSize) {
        EngineString message = FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
                                            static_cast<int>(requestedSize), static_cast<int>(m_BlockSize));
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
        return nullptr;
    }
    if (!m_FreeListHead)
        AllocateBubble();
    void* block = m_FreeListHead;
    if (block)
        m_FreeListHead = ReadLink(block);
    return block;
}

void BlockPool::ReleaseBubbles()
{
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_Label);
    m_Bubbles.clear_dealloc();
    m_FreeListHead = nullptr;
}

void BlockPool::AllocateBubble()
{
    if (!m_GrowthAllowed || m_BlocksPerBubble == 0)
        return;
    char* bubble = static_cast<char*>(
        AllocateWithOptions(m_BubbleSize, m_Alignment, m_Label, kMemoryOptionsReturnNullOnFailure, "", __LINE__));
    if (!bubble) {
        ReportMessage("out of memory!", 0, "", __LINE__, kReportError);
        return;
    }
    m_Bubbles.push_back(bubble);
    if (m_Bubbles.empty() || m_Bubbles.back() != bubble) {
        FreeWithLabel(bubble, m_Label);
        ReportMessage("out of memory!", 0, "", __LINE__, kReportError);
        return;
    }
    char* last = bubble + static_cast<size_t>(m_BlocksPerBubble - 1) * m_BlockSize;
    for (char* block = bubble; block < last; block += m_BlockSize)
        WriteLink(block, block + m_BlockSize);
    WriteLink(last, m_FreeListHead);
    m_FreeListHead = bubble;
}

bool RegisterBlockPool(BlockPool* pool)
{
    if (!pool)
        return false;
    if (!g_RegisteredBlockPools) {
        ReportMessage("Block pool registered before the pool list exists", 0, "", __LINE__, kReportError);
        return false;
    }
    size_t before = g_RegisteredBlockPools->size();
    g_RegisteredBlockPools->push_back(pool);
    return g_RegisteredBlockPools->size() > before;
}

const dynamic_array<BlockPool*>* GetRegisteredBlockPools()
{
    return g_RegisteredBlockPools;
}

void CreateBlockPoolList(void*)
{
    if (!g_RegisteredBlockPools)
        g_RegisteredBlockPools = NewWithLabel<dynamic_array<BlockPool*>>(kMemPoolAlloc, kMemPoolAlloc);
}

void DestroyBlockPoolList(void*)
{
    if (!g_RegisteredBlockPools)
        return;
    for (BlockPool*& pool : *g_RegisteredBlockPools) {
        if (!pool)
            continue;
        pool->ReleaseBubbles();
        DeleteWithLabel(pool, kMemPoolAlloc);
        pool = nullptr;
    }
    DeleteWithLabel(g_RegisteredBlockPools, kMemPoolAlloc);
    g_RegisteredBlockPools = nullptr;
}
