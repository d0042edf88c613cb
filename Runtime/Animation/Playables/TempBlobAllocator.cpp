#include "Runtime/Animation/Playables/TempBlobAllocator.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include <cstddef>

namespace {
uintptr_t AlignUp(uintptr_t address, size_t alignment)
{
    const uintptr_t step = alignment > 1 ? uintptr_t(alignment) : 1;
    return (address + step - 1) & ~(step - 1);
}

// The chunks a thread's steps gave back, kept for its next steps, so that a step takes its chunks without the
// region's lock. Enough for the steps that run inside each other (a layer, its mixer, the mixer's clips); the
// thread's end gives them back.
class ChunkCache
{
public:
    static constexpr int kCapacity = 8;

    ~ChunkCache()
    {
        while (m_Count > 0)
            BlobRegionFree(m_Chunks[--m_Count]);
    }
    void* Take()
    {
        return m_Count > 0 ? m_Chunks[--m_Count]
                           : BlobRegionAllocate(TempBlobAllocator::kChunkSize, alignof(std::max_align_t));
    }
    void Give(void* chunk)
    {
        if (m_Count < kCapacity)
            m_Chunks[m_Count++] = chunk;
        else
            BlobRegionFree(chunk);
    }

private:
    void* m_Chunks[kCapacity] = {};
    int m_Count = 0;
};

thread_local ChunkCache t_ChunkCache;
} // namespace

TempBlobAllocator::~TempBlobAllocator()
{
    while (m_Chunk) {
        Chunk* previous = m_Chunk->previous;
        t_ChunkCache.Give(m_Chunk);
        m_Chunk = previous;
    }
}

void* TempBlobAllocator::Carve(size_t size, size_t alignment)
{
    // An empty block still takes a byte: two blocks at one address would let giving back the first rewind under
    // the second.
    size = size ? size : 1;
    const uintptr_t start = AlignUp(m_Next, alignment);
    if (!m_Chunk || start < m_Next || start > m_End || m_End - start < size)
        return nullptr;
    m_Next = start + size;
    m_Latest = start;
    return reinterpret_cast<void*>(start);
}

void* TempBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* block = Carve(size, alignment))
        return block;
    // A block that would take much of a chunk gets its own.
    if (size >= kChunkSize / 2 || alignment >= kChunkSize / 4)
        return BlobRegionAllocate(size, alignment);
    void* memory = t_ChunkCache.Take();
    if (!memory)
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->previous = m_Chunk;
    m_Chunk = chunk;
    m_Next = reinterpret_cast<uintptr_t>(chunk) + sizeof(Chunk);
    m_End = reinterpret_cast<uintptr_t>(chunk) + kChunkSize;
    m_Latest = 0;
    return Carve(size, alignment);
}

bool TempBlobAllocator::IsCarved(uintptr_t address) const
{
    for (const Chunk* chunk = m_Chunk; chunk; chunk = chunk->previous) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(chunk);
        if (address >= begin && address - begin < kChunkSize)
            return true;
    }
    return false;
}

void TempBlobAllocator::Deallocate(void* block)
{
    if (!block)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (address == m_Latest) {
        m_Next = m_Latest;
        m_Latest = 0;
        return;
    }
    if (!IsCarved(address))
        BlobRegionFree(block);
}
