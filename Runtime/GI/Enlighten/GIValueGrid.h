#pragma once

#include <cstdint>

class GIFileStream;

// A width x height grid of 32-bit values (the chart identifiers of a system's albedo texels), memory label "GI";
// no block while the product is not positive.
struct GIValueGrid
{
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* values = nullptr;

    static GIValueGrid* Create(int32_t width, int32_t height);
    static void Destroy(GIValueGrid* grid);
    // The two counts, then width x height values; false as soon as a read comes up short. A product that the
    // file's remaining bytes cannot hold fails before anything is allocated.
    bool Read(GIFileStream& stream);
};
