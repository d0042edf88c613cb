#include "Runtime/Foundation/Memory/Tlsf.h"

#include "Runtime/Foundation/Memory/Alignment.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kAlignSizeLog2 = 4;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kFlIndexMax = 30;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
// Class 0 plus one class per power of two from the small-block size up to and including 2^kFlIndexMax.
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 2;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;

constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;

struct BlockHeader
{
    BlockHeader* prevPhysical;
    size_t size;
    // Only while the block is free: they live in its payload.
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kHeaderOverhead = offsetof(BlockHeader, nextFree);
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - kHeaderOverhead;
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
static_assert(kHeaderOverhead % kAlignSize == 0, "headers keep payloads aligned");
static_assert(offsetof(BlockHeader, size) + sizeof(size_t) == kHeaderOverhead &&
                  (kBlockFreeBit | kBlockPrevFreeBit) < kAlignSize,
              "TlsfBlockSize reads the size word just before the block, sizes in steps of kAlignSize");

} // namespace

struct TlsfControl
{
    BlockHeader nullBlock;
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};

namespace {
constexpr size_t kControlSize = AlignSize(sizeof(TlsfControl), kAlignSize);
constexpr size_t kPoolOverhead = kControlSize + 2 * kHeaderOverhead;

int FindLastSet(size_t value)
{
    return 63 - __builtin_clzll(value);
}

int FindFirstSet(uint32_t value)
{
    return __builtin_ctz(value);
}

// A heap's size query on another thread reads a used block's size word while this pool's owner flips the
// "previous free" bit in that same word: every access is a relaxed atomic (plain moves on x86-64).
size_t LoadSize(const BlockHeader* block)
{
    return std::atomic_ref<size_t>(const_cast<size_t&>(block->size)).load(std::memory_order_relaxed);
}

void StoreSize(BlockHeader* block, size_t word)
{
    std::atomic_ref<size_t>(block->size).store(word, std::memory_order_relaxed);
}

size_t BlockSize(const BlockHeader* block)
{
    return LoadSize(block) & ~(kBlockFreeBit | kBlockPrevFreeBit);
}

void SetBlockSize(BlockHeader* block, size_t size)
{
    StoreSize(block, size | (LoadSize(block) & (kBlockFreeBit | kBlockPrevFreeBit)));
}

bool IsFree(const BlockHeader* block)
{
    return (LoadSize(block) & kBlockFreeBit) != 0;
}

bool IsPrevFree(const BlockHeader* block)
{
    return (LoadSize(block) & kBlockPrevFreeBit) != 0;
}

void SetFree(BlockHeader* block, bool free)
{
    StoreSize(block, free ? LoadSize(block) | kBlockFreeBit : LoadSize(block) & ~kBlockFreeBit);
}

void SetPrevFree(BlockHeader* block, bool free)
{
    StoreSize(block, free ? LoadSize(block) | kBlockPrevFreeBit : LoadSize(block) & ~kBlockPrevFreeBit);
}

BlockHeader* BlockFromPointer(const void* pointer)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(pointer)) - kHeaderOverhead);
}

void* BlockToPointer(const BlockHeader* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kHeaderOverhead;
}

BlockHeader* NextPhysical(const BlockHeader* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(BlockToPointer(block)) + BlockSize(block));
}

BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    next->prevPhysical = block;
    return next;
}

void MarkAsFree(BlockHeader* block)
{
    BlockHeader* next = LinkNext(block);
    SetPrevFree(next, true);
    SetFree(block, true);
}

void MarkAsUsed(BlockHeader* block)
{
    SetPrevFree(NextPhysical(block), false);
    SetFree(block, false);
}

void MappingInsert(size_t size, int* fl, int* sl)
{
    if (size < kSmallBlockSize) {
        *fl = 0;
        *sl = static_cast<int>(size / (kSmallBlockSize / kSlIndexCount));
    } else {
        int last = FindLastSet(size);
        *sl = static_cast<int>(size >> (last - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        *fl = last - (kFlIndexShift - 1);
    }
}

// Rounds the size up to the next list so that every block found there is large enough.
void MappingSearch(size_t size, int* fl, int* sl)
{
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}

BlockHeader* SearchSuitableBlock(TlsfControl* control, int* fl, int* sl)
{
    uint32_t slMap = control->slBitmap[*fl] & (~0u << *sl);
    if (!slMap) {
        uint32_t flMap = *fl + 1 < 32 ? control->flBitmap & (~0u << (*fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        *fl = FindFirstSet(flMap);
        slMap = control->slBitmap[*fl];
    }
    *sl = FindFirstSet(slMap);
    return control->blocks[*fl][*sl];
}

void RemoveFreeBlock(TlsfControl* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block) {
        control->blocks[fl][sl] = next;
        if (next == &control->nullBlock) {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1u << fl);
        }
    }
}

void InsertFreeBlock(TlsfControl* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->nullBlock;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] |= 1u << sl;
}

void BlockRemove(TlsfControl* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(TlsfControl* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

bool BlockCanSplit(const BlockHeader* block, size_t size)
{
    return BlockSize(block) >= sizeof(BlockHeader) + size;
}

// Cuts the block after `size` payload bytes; the remainder becomes a free block with its own header.
BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = reinterpret_cast<BlockHeader*>(static_cast<char*>(BlockToPointer(block)) + size);
    size_t remainingSize = BlockSize(block) - (size + kHeaderOverhead);
    StoreSize(remaining, remainingSize);
    SetBlockSize(block, size);
    remaining->prevPhysical = block;
    MarkAsFree(remaining);
    return remaining;
}

BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    StoreSize(prev, LoadSize(prev) + BlockSize(block) + kHeaderOverhead);
    LinkNext(prev);
    return prev;
}

BlockHeader* MergePrev(TlsfControl* control, BlockHeader* block)
{
    if (IsPrevFree(block)) {
        BlockHeader* prev = block->prevPhysical;
        BlockRemove(control, prev);
        block = BlockAbsorb(prev, block);
    }
    return block;
}

BlockHeader* MergeNext(TlsfControl* control, BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    if (IsFree(next)) {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

void TrimFree(TlsfControl* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size)) {
        BlockHeader* remaining = BlockSplit(block, size);
        LinkNext(block);
        SetPrevFree(remaining, true);
        BlockInsert(control, remaining);
    }
}

void TrimUsed(TlsfControl* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size)) {
        BlockHeader* remaining = BlockSplit(block, size);
        SetPrevFree(remaining, false);
        remaining = MergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

BlockHeader* TrimFreeLeading(TlsfControl* control, BlockHeader* block, size_t gap)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, gap - kHeaderOverhead)) {
        remaining = BlockSplit(block, gap - kHeaderOverhead);
        SetPrevFree(remaining, true);
        LinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

BlockHeader* LocateFreeBlock(TlsfControl* control, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    if (fl >= kFlIndexCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block)
        RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* PrepareUsed(TlsfControl* control, BlockHeader* block, size_t size)
{
    if (!block)
        return nullptr;
    TrimFree(control, block, size);
    MarkAsUsed(block);
    return BlockToPointer(block);
}

// 0 for a request the pool can never serve.
size_t AdjustRequestSize(size_t size, size_t alignment)
{
    if (!size || size > kBlockSizeMax)
        return 0;
    size_t aligned = AlignSize(size, alignment);
    if (aligned >= kBlockSizeMax)
        return 0;
    return std::max(aligned, kBlockSizeMin);
}

} // namespace

size_t TlsfPoolOverhead()
{
    return kPoolOverhead;
}

size_t TlsfPoolSizeMin()
{
    return kPoolOverhead + kBlockSizeMin;
}

size_t TlsfPoolSizeMax()
{
    return kPoolOverhead + kBlockSizeMax;
}

size_t TlsfBlockHeaderSize()
{
    return kHeaderOverhead;
}

TlsfControl* TlsfCreate(void* memory, size_t bytes)
{
    if (bytes < TlsfPoolSizeMin() || bytes > TlsfPoolSizeMax()) {
        std::printf("tlsf_create: Pool size must be between %u and %u bytes.\n",
                    static_cast<unsigned>(TlsfPoolSizeMin()), static_cast<unsigned>(TlsfPoolSizeMax()));
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(memory) % kAlignSize != 0)
        return nullptr;

    TlsfControl* control = new (memory) TlsfControl;
    control->nullBlock.prevPhysical = nullptr;
    control->nullBlock.size = 0;
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.prevFree = &control->nullBlock;
    control->flBitmap = 0;
    for (int fl = 0; fl < kFlIndexCount; ++fl) {
        control->slBitmap[fl] = 0;
        for (int sl = 0; sl < kSlIndexCount; ++sl)
            control->blocks[fl][sl] = &control->nullBlock;
    }

    size_t payload = (bytes - kPoolOverhead) & ~(kAlignSize - 1);
    BlockHeader* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(memory) + kControlSize);
    block->prevPhysical = nullptr;
    StoreSize(block, payload | kBlockFreeBit);
    BlockInsert(control, block);

    BlockHeader* end = LinkNext(block);
    StoreSize(end, kBlockPrevFreeBit); // size 0, used: stops every merge
    return control;
}

void* TlsfAllocateAligned(TlsfControl* control, size_t alignment, size_t size)
{
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;
    const size_t gapMinimum = sizeof(BlockHeader);
    size_t searchSize = adjust;
    if (alignment > kAlignSize) {
        searchSize = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
        if (!searchSize)
            return nullptr;
    }
    BlockHeader* block = LocateFreeBlock(control, searchSize);
    if (block && alignment > kAlignSize) {
        char* pointer = static_cast<char*>(BlockToPointer(block));
        char* aligned = AlignPointer(pointer, alignment);
        size_t gap = static_cast<size_t>(aligned - pointer);
        // A leading gap must hold a whole free block.
        if (gap && gap < gapMinimum) {
            size_t offset = std::max(gapMinimum - gap, alignment);
            aligned = AlignPointer(aligned + offset, alignment);
            gap = static_cast<size_t>(aligned - pointer);
        }
        if (gap)
            block = TrimFreeLeading(control, block, gap);
    }
    return PrepareUsed(control, block, adjust);
}

void TlsfFree(TlsfControl* control, void* pointer)
{
    if (!pointer)
        return;
    BlockHeader* block = BlockFromPointer(pointer);
    MarkAsFree(block);
    block = MergePrev(control, block);
    block = MergeNext(control, block);
    BlockInsert(control, block);
}

void* TlsfReallocateAligned(TlsfControl* control, void* pointer, size_t alignment, size_t size)
{
    if (!pointer)
        return TlsfAllocateAligned(control, alignment, size);
    if (!size) {
        TlsfFree(control, pointer);
        return nullptr;
    }
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    BlockHeader* block = BlockFromPointer(pointer);
    BlockHeader* next = NextPhysical(block);
    size_t currentSize = BlockSize(block);
    size_t combined = currentSize + BlockSize(next) + kHeaderOverhead;
    size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (!adjust)
        return nullptr;

    bool fitsInPlace = adjust <= currentSize || (IsFree(next) && adjust <= combined);
    if (reinterpret_cast<uintptr_t>(pointer) % alignment == 0 && fitsInPlace) {
        if (adjust > currentSize) {
            MergeNext(control, block);
            MarkAsUsed(block);
        }
        TrimUsed(control, block, adjust);
        return pointer;
    }
    void* fresh = TlsfAllocateAligned(control, alignment, size);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, pointer, std::min(currentSize, size));
    TlsfFree(control, pointer);
    return fresh;
}

size_t TlsfSplitUsed(TlsfControl* control, void* pointer, size_t size, size_t count)
{
    BlockHeader* block = BlockFromPointer(pointer);
    if (count == 0 || size < kBlockSizeMin || size % kAlignSize != 0 || IsFree(block) ||
        (BlockSize(block) + kHeaderOverhead) / (size + kHeaderOverhead) < count)
        return 0;
    for (size_t i = 1; i < count; ++i) {
        BlockHeader* next = reinterpret_cast<BlockHeader*>(static_cast<char*>(BlockToPointer(block)) + size);
        StoreSize(next, BlockSize(block) - size - kHeaderOverhead); // used, its previous block used
        next->prevPhysical = block;
        SetBlockSize(block, size);
        block = next;
    }
    LinkNext(block);
    if (BlockSize(block) != size && !BlockCanSplit(block, size)) {
        // A rest too small to stand alone would stay in the last block, making it larger than its request.
        TlsfFree(control, BlockToPointer(block));
        return count - 1;
    }
    TrimUsed(control, block, size);
    return count;
}

bool TlsfCheck(TlsfControl* control)
{
    for (int fl = 0; fl < kFlIndexCount; ++fl) {
        bool flSet = (control->flBitmap & (1u << fl)) != 0;
        if (!flSet && control->slBitmap[fl])
            return false;
        for (int sl = 0; sl < kSlIndexCount; ++sl) {
            bool slSet = (control->slBitmap[fl] & (1u << sl)) != 0;
            BlockHeader* block = control->blocks[fl][sl];
            if (slSet != (block != &control->nullBlock))
                return false;
            for (; block != &control->nullBlock; block = block->nextFree) {
                int blockFl, blockSl;
                MappingInsert(BlockSize(block), &blockFl, &blockSl);
                if (!IsFree(block) || IsPrevFree(block) || IsFree(NextPhysical(block)) ||
                    BlockSize(block) < kBlockSizeMin || blockFl != fl || blockSl != sl)
                    return false;
            }
        }
    }
    return true;
}

bool TlsfCheckPool(TlsfControl* control)
{
    BlockHeader* block = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(control) + kControlSize);
    bool prevFree = false;
    BlockHeader* prev = nullptr;
    while (BlockSize(block) != 0) {
        if (IsPrevFree(block) != prevFree || block->prevPhysical != prev)
            return false;
        if (prevFree && IsFree(block))
            return false; // two free neighbours must have merged
        prevFree = IsFree(block);
        prev = block;
        block = NextPhysical(block);
    }
    return IsPrevFree(block) == prevFree && block->prevPhysical == prev && !IsFree(block);
}
