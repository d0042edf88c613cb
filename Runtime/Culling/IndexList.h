#pragma once

#include <cstdint>

// A list of node indices written by culling into a buffer its owner provides: filters compact it in place,
// the survivors keeping their order at the front, and set the count.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    IndexList() = default;
    IndexList(int32_t* inIndices, int32_t inCount, int32_t inCapacity)
        : indices(inIndices), count(inCount), capacity(inCapacity)
    {
    }
};
