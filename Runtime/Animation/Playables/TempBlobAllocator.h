#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// The evaluation's temporaries (clip outputs, value arrays, outputs, poses) from the calling thread's "TempAlloc"
// stack, given back before the evaluation step returns. Records link their parts by 32-bit offsets, so every block
// one allocator hands out stays within kReach of its first: a block the stack had to take from farther away (its
// overflow heap) is given back and refused, and the caller takes its allocation-failure path.
//
// A step makes a dozen small records per call; they are carved from chunks of kChunkSize taken from the stack, so
// the stack sees one request per chunk. Larger blocks go to the stack directly. Carved blocks come back with their
// chunks when the allocator goes; only the latest carved block is reused at once when given back.
class TempBlobAllocator final : public BlobAllocator
{
public:
    static constexpr uintptr_t kReach = uintptr_t(1) << 30;
#if defined(ORBEL_ADDRESS_SANITIZER)
    // There every block is a heap allocation of its own, and the heap keeps each size in a region far from the
    // others: chunks large enough for every temporary of a step keep them all of one size, within reach.
    static constexpr size_t kChunkSize = size_t(64) << 10;
#else
    static constexpr size_t kChunkSize = 4096;
#endif

    TempBlobAllocator() = default;
    TempBlobAllocator(const TempBlobAllocator&) = delete;
    TempBlobAllocator& operator=(const TempBlobAllocator&) = delete;
    ~TempBlobAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;

private:
    struct Chunk
    {
        Chunk* previous;
    };

    void* AllocateFromStack(size_t size, size_t alignment);
    void* Carve(size_t size, size_t alignment);
    bool IsCarved(uintptr_t address) const;

    uintptr_t m_Anchor = 0;
    Chunk* m_Chunk = nullptr; // the newest chunk; each links the one taken before it
    uintptr_t m_Next = 0;     // free room of the newest chunk: m_Next .. m_End
    uintptr_t m_End = 0;
    uintptr_t m_Latest = 0; // the latest carved block, 0 once given back
};
