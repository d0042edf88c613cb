#pragma once

#include "Runtime/Navigation/NavMeshAlloc.h"

#include <cstddef>
#include <cstdint>

// Grows one of the mesh's pools when its free list is empty: 4 entries first, then twice as many, never past
// `limit`. The new entries join the free list in ascending order, the first of them at the head; `prepare` sets
// up each new entry (its `next` is set here). False when the pool cannot grow; the old array then stays.
template <typename T, typename Prepare>
bool GrowNavPool(T*& array, int32_t& capacity, int32_t& freeList, int32_t limit, Prepare&& prepare)
{
    const int64_t grown = capacity == 0 ? 4 : int64_t(capacity) * 2;
    const int32_t newCapacity = int32_t(grown < limit ? grown : limit);
    if (newCapacity <= capacity)
        return false;
    T* moved = static_cast<T*>(NavRealloc(array, size_t(newCapacity) * sizeof(T)));
    if (!moved)
        return false;
    array = moved;
    for (int32_t index = capacity; index < newCapacity; ++index) {
        prepare(array[index]);
        array[index].next = index + 1 < newCapacity ? index + 1 : freeList;
    }
    freeList = capacity;
    capacity = newCapacity;
    return true;
}
