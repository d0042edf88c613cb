#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// The evaluation's temporaries (clip outputs, value arrays, outputs, poses) from the calling thread's "TempAlloc"
// stack, given back before the evaluation step returns. Records link their parts by 32-bit offsets, so every block
// one allocator hands out stays within kReach of its first: a block the stack had to take from farther away (its
// overflow heap) is given back and refused, and the caller takes its allocation-failure path.
class TempBlobAllocator final : public BlobAllocator
{
public:
    static constexpr uintptr_t kReach = uintptr_t(1) << 30;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;

private:
    uintptr_t m_Anchor = 0;
};
