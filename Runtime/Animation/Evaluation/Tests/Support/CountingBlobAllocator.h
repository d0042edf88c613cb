#pragma once

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include <cstddef>
#include <vector>

// Blocks from the blob region, counted; refuses every request once its allowance is spent. Frees what is left
// when it goes, like the owners' allocators that release their blocks together.
class CountingBlobAllocator : public BlobAllocator
{
public:
    explicit CountingBlobAllocator(size_t allowance = ~size_t(0)) : m_Allowance(allowance) {}
    ~CountingBlobAllocator() override
    {
        for (void* block : m_Blocks)
            BlobRegionFree(block);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        ++requests;
        if (m_Blocks.size() >= m_Allowance)
            return nullptr;
        void* block = BlobRegionAllocate(size, alignment);
        if (block)
            m_Blocks.push_back(block);
        return block;
    }
    void Deallocate(void* block) override
    {
        for (void*& kept : m_Blocks)
            if (kept == block) {
                BlobRegionFree(block);
                kept = m_Blocks.back();
                m_Blocks.pop_back();
                return;
            }
    }
    size_t LiveBlocks() const { return m_Blocks.size(); }

    size_t requests = 0;

private:
    size_t m_Allowance;
    std::vector<void*> m_Blocks;
};
