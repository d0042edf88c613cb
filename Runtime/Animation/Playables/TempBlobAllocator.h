#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// The temporaries of one evaluation step (clip outputs, value arrays, outputs, poses), given back before the step
// returns. Records link their parts by 32-bit offsets, so every block of a step must lie within reach of every
// other: they all come from the blob region, which keeps its whole address space within that reach. (The thread's
// "TempAlloc" stack can not promise it: what does not fit a worker's small stack goes to the heap, which may lie
// anywhere.) The region logs a refused block as out of memory with its size, so a step that then leaves part of
// the pose out never does so in silence.
//
// A step makes a dozen small records per call; they are carved from chunks of kChunkSize, which the thread keeps for
// its next steps (a few of them), so a step's small records mostly cost the region nothing. Larger blocks go to the
// region directly. Carved blocks come back with their chunks when the allocator goes; only the latest carved block
// is reused at once when given back.
class TempBlobAllocator final : public BlobAllocator
{
public:
    static constexpr size_t kChunkSize = size_t(16) << 10;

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

    void* Carve(size_t size, size_t alignment);
    bool IsCarved(uintptr_t address) const;

    Chunk* m_Chunk = nullptr; // the newest chunk; each links the one taken before it
    uintptr_t m_Next = 0;     // free room of the newest chunk: m_Next .. m_End
    uintptr_t m_End = 0;
    uintptr_t m_Latest = 0; // the latest carved block, 0 once given back
};
