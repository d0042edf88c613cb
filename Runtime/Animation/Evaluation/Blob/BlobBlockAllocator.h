#pragma once

#include "Runtime/Animation/Evaluation/Blob/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// The bump allocator a clip, avatar or controller embeds for its blob: it hands out memory from a chain of
// blocks taken from the blob region, never frees one allocation, and releases all blocks at once. Readers
// reserve the stored blob size first so that a whole blob lands in one contiguous block.
//
// A blob that lost a part to a refused request is incomplete, and its owner drops it: from the first refusal on,
// every request is refused until Release, so a reader goes on through the stored data without taking more, and
// the owner can tell the size that was refused (an out-of-memory report, not damaged data).
class BlobBlockAllocator : public BlobAllocator
{
public:
    explicit BlobBlockAllocator(uint32_t blockSize = 4096) : m_BlockSize(blockSize) {}
    ~BlobBlockAllocator() override { Release(); }
    BlobBlockAllocator(const BlobBlockAllocator&) = delete;
    BlobBlockAllocator& operator=(const BlobBlockAllocator&) = delete;

    // Size bytes at a multiple of alignment (a power of two), from the current block or a new one of
    // max(block size, size) bytes. Null, with nothing changed but the refusal noted, when no block can hold the
    // request or one was refused before.
    void* Allocate(size_t size, size_t alignment) override;
    // Single allocations are never freed; Release frees everything.
    void Deallocate(void*) override {}
    // Starts a block of exactly size bytes and makes it current. Size 0 does nothing; false, with nothing
    // changed, when the block can not be had.
    bool Reserve(size_t size);
    // Frees every block; the allocator is empty again and takes requests again.
    void Release();
    // Whether Allocate refused a request since the last Release, and the size of the first it refused. A refused
    // Reserve only leaves its blob to ordinary blocks and is not counted.
    bool HasRefused() const { return m_Refusing; }
    size_t GetRefusedSize() const { return m_RefusedSize; }

    uint32_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBlockCount() const;
    // Data bytes of the current block (0 without blocks).
    uint32_t GetCurrentBlockCapacity() const;
    // Bytes handed out from the current block, alignment gaps included (0 without blocks).
    size_t GetCurrentBlockUsed() const;

    struct BlockHeader
    {
        BlockHeader* next;
        char* dataStart;
        uint32_t capacity;
    };
    // Blocks are 16-byte aligned and their data starts at the first 16-byte boundary after the header.
    static constexpr size_t kBlockAlignment = 16;
    static constexpr size_t kDataOffset = (sizeof(BlockHeader) + kBlockAlignment - 1) & ~(kBlockAlignment - 1);

private:
    void* TryAllocate(size_t size, size_t alignment);
    BlockHeader* NewBlock(size_t capacity);
    void Append(BlockHeader* block);

    BlockHeader* m_Head = nullptr;
    BlockHeader* m_Current = nullptr;
    char* m_Cursor = nullptr;
    size_t m_RefusedSize = 0;
    bool m_Refusing = false;
    uint32_t m_BlockSize;
};
