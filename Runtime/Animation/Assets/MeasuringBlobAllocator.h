#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>

// Passes requests on and adds up what they take at their alignments, as one block holding them in turn would: the
// stored size of a blob built outside loading, which readers reserve.
class MeasuringBlobAllocator : public BlobAllocator
{
public:
    explicit MeasuringBlobAllocator(BlobAllocator& target) : m_Target(target) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = m_Target.Allocate(size, alignment);
        if (block)
            m_Bytes = (m_Bytes + alignment - 1) / alignment * alignment + size;
        return block;
    }
    void Deallocate(void* block) override { m_Target.Deallocate(block); }

    size_t Bytes() const { return m_Bytes; }

private:
    BlobAllocator& m_Target;
    size_t m_Bytes = 0;
};
