#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sparsehash/dense_hash_map>

// Robert Jenkins' 32-bit integer mix: spreads instance IDs and texture IDs, which come in even steps, over
// the buckets of an open-addressing map.
struct JenkinsIntegerHash
{
    size_t operator()(int key) const
    {
        uint32_t value = static_cast<uint32_t>(key);
        value = (value + 0x7ed55d16u) + (value << 12);
        value = (value ^ 0xc761c23cu) ^ (value >> 19);
        value = (value + 0x165667b1u) + (value << 5);
        value = (value + 0xd3a2646cu) ^ (value << 9);
        value = (value + 0xfd7046c5u) + (value << 3);
        value = (value ^ 0xb55a4f09u) ^ (value >> 16);
        return value;
    }
};

// The hash table wants the classic allocator member types on top of the labelled allocator.
template <typename T, int Label> struct IntHashMapAllocator : stl_allocator<T, Label>
{
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    template <typename U> struct rebind
    {
        using other = IntHashMapAllocator<U, Label>;
    };

    IntHashMapAllocator() noexcept = default;
    template <typename U> IntHashMapAllocator(const IntHashMapAllocator<U, Label>&) noexcept {}
    size_type max_size() const noexcept { return SIZE_MAX / sizeof(T); }
};

// Map keyed by instance ID or texture ID. The owner sets the empty and deleted keys (the engine uses -1 and
// -2) before the first insertion; the table stays at most half full.
template <typename Value, int Label = kMemSTL>
using IntHashMap = google::dense_hash_map<int, Value, JenkinsIntegerHash, std::equal_to<int>,
                                          IntHashMapAllocator<std::pair<const int, Value>, Label>>;
