#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

// 32-bit handles of a slot index (low 24 bits) and the slot's version (top 8 bits), so that a handle to a
// slot freed and handed out again can be told from the live one. Slot 0 is reserved and handle 0 never
// denotes a live slot. Grows one slot at a time and never shrinks; not locked.
class VersionedHandlePool
{
public:
    static const uint32_t kIndexMask = 0x00FFFFFF;
    static const uint32_t kVersionShift = 24;

    explicit VersionedHandlePool(int label = kMemDefault);
    ~VersionedHandlePool();
    VersionedHandlePool(const VersionedHandlePool&) = delete;
    VersionedHandlePool& operator=(const VersionedHandlePool&) = delete;

    // A handle of a free slot with its version stepped; 0, with a report, when all indices are in use.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    // True exactly when the handle's slot is allocated with the handle's version.
    bool IsValid(uint32_t handle) const;
    // Frees an allocated slot. Index 0, an index beyond the pool or a slot already free is refused with a
    // report and changes nothing.
    void Free(uint32_t index);
    // Frees the handle's slot (its index part) and returns that index, or 0 when refused.
    uint32_t FreeHandle(uint32_t handle);
    // Frees every allocated slot from index 1 upward, so the highest ends first in the free list.
    void FreeAll();

    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }

private:
    bool IsAllocatedIndex(uint32_t index) const;
    bool TryFree(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeListHead;
};
