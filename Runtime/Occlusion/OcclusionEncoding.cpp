#include "Runtime/Occlusion/OcclusionEncoding.h"

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"

#include <cstring>

void ReverseOcclusionWords(void* words, size_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(words);
    for (size_t index = 0; index < count; ++index) {
        uint32_t word;
        std::memcpy(&word, bytes + index * 4, sizeof(word));
        word = __builtin_bswap32(word);
        std::memcpy(bytes + index * 4, &word, sizeof(word));
    }
}

uint32_t KdRankDirectoryWords(uint32_t nodeCount)
{
    return nodeCount / 65536 + (KdLevel2Entries(nodeCount) + 1) / 2 + (KdLevel3Entries(nodeCount) + 3) / 4;
}

uint32_t KdInnerRank(const uint32_t* codes, uint32_t nodeCount, uint32_t node)
{
    const uint32_t position = node + 1;
    const uint32_t* directory = codes + KdCodeWords(nodeCount);
    const uint32_t level1 = nodeCount / 65536;
    uint32_t rank = 0;
    // Each term is taken only when the position has a non-zero part at its level.
    if (position >= 65536)
        rank += directory[position / 65536 - 1];
    if (position % 65536 >= 256) {
        const uint32_t entry = position / 256 - position / 65536 - 1;
        rank += (directory[level1 + entry / 2] >> (16 * (entry % 2))) & 0xFFFF;
    }
    if (position % 256 >= 16) {
        const uint32_t entry = position / 16 - position / 256 - 1;
        const uint32_t level3 = level1 + (KdLevel2Entries(nodeCount) + 1) / 2;
        rank += (directory[level3 + entry / 4] >> (8 * (entry % 4))) & 0xFF;
    }
    // The codes of the position's own 16-node block before it: all but the leaves (both bits set) are inner.
    const uint32_t rest = position % 16;
    if (rest != 0) {
        const uint32_t word = codes[position / 16];
        const uint32_t leaves = word & (word >> 1) & 0x55555555u & ((1u << (2 * rest)) - 1);
        rank += rest - static_cast<uint32_t>(__builtin_popcount(leaves));
    }
    return rank;
}

uint64_t ReadOcclusionBits(const uint32_t* words, uint64_t bit, uint32_t count)
{
    if (count == 0)
        return 0;
    const uint64_t first = bit / 32;
    const uint32_t shift = static_cast<uint32_t>(bit % 32);
    uint64_t value = words[first] >> shift;
    uint32_t have = 32 - shift;
    for (uint64_t next = first + 1; have < count; ++next, have += 32)
        value |= uint64_t(words[next]) << have;
    return count >= 64 ? value : value & ((uint64_t(1) << count) - 1);
}

uint32_t PackedValueAt(const uint32_t* values, uint32_t width, uint32_t index)
{
    if (!values || width == 0 || width > 31)
        return kPackedNone;
    const uint32_t value = static_cast<uint32_t>(ReadOcclusionBits(values, uint64_t(index) * width, width));
    const uint32_t ones = (1u << width) - 1;
    if (value == ones)
        return kPackedNone;
    if ((value >> (width - 1)) & 1)
        return kPackedBspFlag | (value & (ones >> 1));
    return value;
}

float BspPlaneValue(const uint8_t* plane, const float point[3])
{
    const double value = double(OcclusionFloatAt(plane, 0)) * point[0] + double(OcclusionFloatAt(plane, 4)) * point[1] +
                         double(OcclusionFloatAt(plane, 8)) * point[2] + double(OcclusionFloatAt(plane, 12));
    return static_cast<float>(value);
}

int32_t LocateInBsp(const uint8_t* tile, uint32_t node, const float point[3])
{
    const uint8_t* nodes = OcclusionRecordTable(tile, kTileBspNodes);
    const uint8_t* planes = OcclusionRecordTable(tile, kTileBspPlanes);
    if (!nodes || !planes)
        return -1;
    // Children are 16-bit indices: a walk of more steps than that goes round in a circle.
    for (uint32_t step = 0; step <= 0x10000; ++step) {
        const uint8_t* record = nodes + size_t(node) * kBspNodeBytes;
        const uint32_t flags = OcclusionWordAt(record, 0);
        const uint32_t children = OcclusionWordAt(record, 4);
        const bool back = BspPlaneValue(planes + size_t(flags & kBspPlaneMask) * kBspPlaneBytes, point) < 0.0f;
        const uint32_t child = back ? children & 0xFFFF : children >> 16;
        if (flags & (back ? kBspBackLeaf : kBspFrontLeaf))
            return child == kBspNoCell ? -1 : static_cast<int32_t>(child);
        node = child;
    }
    return -1;
}

void UnpackQuantizedBox(const uint8_t* words, uint16_t out[6])
{
    const uint32_t first = OcclusionWordAt(words, 0);
    const uint32_t second = OcclusionWordAt(words, 4);
    const uint32_t third = OcclusionWordAt(words, 8);
    out[0] = static_cast<uint16_t>(first >> 16);
    out[1] = static_cast<uint16_t>(first);
    out[2] = static_cast<uint16_t>(second >> 16);
    out[3] = static_cast<uint16_t>(second);
    out[4] = static_cast<uint16_t>(third >> 16);
    out[5] = static_cast<uint16_t>(third);
}
