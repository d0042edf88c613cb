#pragma once

#include <atomic>
#include <cstddef>

// Two-level segregated-fit pool over one block of memory; its control structure sits at the start of that
// memory. Every block is 16-byte aligned and carries a 16-byte header (previous physical block, size word
// with bit 0 "free" and bit 1 "previous free"). Sizes go in 16-byte steps; first-level class 0 holds sizes
// below 512 bytes, the others one power of two each up to 1 GB, every class split into 32 free lists.
struct TlsfControl;

// Overhead of a pool (control structure plus the headers of the pool's first block and end marker) and the
// pool sizes that TlsfCreate accepts.
size_t TlsfPoolOverhead();
size_t TlsfPoolSizeMin();
size_t TlsfPoolSizeMax();
size_t TlsfBlockHeaderSize();

// Null (with the size message on standard output) when the memory is not 16-aligned or its size is outside
// [TlsfPoolSizeMin, TlsfPoolSizeMax].
TlsfControl* TlsfCreate(void* memory, size_t bytes);

void* TlsfAllocateAligned(TlsfControl* control, size_t alignment, size_t size);
void TlsfFree(TlsfControl* control, void* block);
// Grows or shrinks in place when the block is aligned and its neighbour allows, else moves inside the pool.
// Null (the block unchanged) when the pool cannot serve the new size.
void* TlsfReallocateAligned(TlsfControl* control, void* block, size_t alignment, size_t size);
// Inline: a heap's free reads it for every block. The size word is the header's last word; its two low bits
// are the flags, and the two above them, always clear in a pool's own blocks, are left to the pool's owner for
// blocks it cuts from a used block itself (with headers of the same shape).
inline size_t TlsfBlockSize(const void* block)
{
    // Atomic: the pool's owner may flip the flag bits while another thread asks (see LoadSize).
    size_t& word = const_cast<size_t*>(static_cast<const size_t*>(block))[-1];
    return std::atomic_ref<size_t>(word).load(std::memory_order_relaxed) & ~size_t(15);
}
// Cuts a used block into up to `count` used blocks of exactly `size` bytes each, back to back, each then freed on
// its own like any block; the rest goes back to the pool. Returns how many blocks it made: `count`, or one less
// when the rest would be too small for a free block of its own. `size` is a multiple of 16; 0 (nothing changed)
// when the block is too small for them.
size_t TlsfSplitUsed(TlsfControl* control, void* block, size_t size, size_t count);

// Free lists against bitmaps, and a walk of every block of the pool.
bool TlsfCheck(TlsfControl* control);
bool TlsfCheckPool(TlsfControl* control);
