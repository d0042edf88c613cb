#include "Runtime/Foundation/Memory/BlockAllocator.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <algorithm>

namespace {
constexpr size_t kAlignment = 16;

size_t AlignUp(size_t value)
{
    return (value + kAlignment - 1) & ~(kAlignment - 1);
}
} // namespace

BlockAllocator::BlockAllocator(int label, size_t blockSize)
    : m_Label(label), m_BlockSize(AlignUp(std::max<size_t>(blockSize, kAlignment))), m_Blocks(label)
{
}

void* BlockAllocator::Allocate(size_t size)
{
    const size_t needed = AlignUp(std::max<size_t>(size, 1));
    if (!m_Blocks.empty() && m_Blocks.back().size - m_Used >= needed) {
        void* at = m_Blocks.back().memory + m_Used;
        m_Used += needed;
        return at;
    }
    const size_t blockSize = std::max(needed, m_BlockSize);
    auto* memory = static_cast<uint8_t*>(AllocateWithLabel(blockSize, m_Label, kAlignment, "", __LINE__));
    if (!memory)
        return nullptr;
    m_Blocks.push_back(Block{memory, blockSize});
    m_Used = needed;
    return memory;
}

void BlockAllocator::Reset()
{
    for (size_t i = 1; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i].memory, m_Label);
    if (!m_Blocks.empty())
        m_Blocks.resize_uninitialized(1);
    m_Used = 0;
}

void BlockAllocator::Release()
{
    for (const Block& block : m_Blocks)
        FreeWithLabel(block.memory, m_Label);
    m_Blocks.clear();
    m_Used = 0;
}
