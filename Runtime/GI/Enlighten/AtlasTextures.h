#pragma once

#include <atomic>
#include <cstdint>

// The three textures of one real-time lightmap atlas, shared by the systems in it: the kit's systems write their
// rectangles of the pixels on the kit's side while the main thread uploads, so the flags and counts are atomics.
struct AtlasTextures
{
    static constexpr int kSlotCount = 3;
    enum Slot
    {
        kLightmapSlot = 0,
        kDirectionalitySlot = 1,
        kNormalSlot = 2,
    };

    int32_t textureIDs[kSlotCount] = {0, 0, 0}; // instance IDs, 0 none
    std::atomic<bool> dirty[kSlotCount] = {};
    // 1 when made, one more per further output request, one less per output a destroyed system held.
    std::atomic<int32_t> useCount{1};
    // 1 while a new record's fields are cleared.
    std::atomic<int32_t> writerCount{0};
};
