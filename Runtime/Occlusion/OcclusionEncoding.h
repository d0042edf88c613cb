#pragma once

#include <cstddef>
#include <cstdint>

// The encodings shared by the tables of baked occlusion data: kd trees as 2-bit codes with a rank directory,
// arrays of packed values, bit streams of (first, run length) entries, BSP nodes and quantized boxes. Everything
// here reads memory it is given; callers pass tables that ValidateOcclusionData has checked.

// Byte-reverses each of count 32-bit words in place, or from one array into another (the same or not overlapping).
void ReverseOcclusionWords(void* words, size_t count);
void ReverseOcclusionWordsInto(void* to, const void* from, size_t count);
// The same without AVX2, which the two above use where the processor has it.
void ReverseOcclusionWordsPortably(void* to, const void* from, size_t count);

// `PackedCount`: the node count (bits 5-31) and the width (bits 0-4) of one word.
inline uint32_t PackedCountNodes(uint32_t packed)
{
    return packed >> 5;
}
inline uint32_t PackedCountWidth(uint32_t packed)
{
    return packed & 0x1F;
}

// `KdCodes`: node n's 2-bit code sits at bits 2(n mod 16) of word n / 16; 0-2 split along x, y or z, 3 a leaf.
constexpr uint32_t kKdLeafCode = 3;
inline uint32_t KdCodeWords(uint32_t nodeCount)
{
    return static_cast<uint32_t>((uint64_t(nodeCount) * 2 + 31) / 32);
}
inline uint32_t KdCodeOf(const uint32_t* codes, uint32_t node)
{
    return (codes[node / 16] >> (2 * (node % 16))) & 3;
}
// `RankDirectory` behind the codes: one u32 per whole 65536-node block, then u16 entries per 256-node block and
// u8 entries per 16-node block that do not start a larger block, each level padded to whole words.
uint32_t KdRankDirectoryWords(uint32_t nodeCount);
inline uint32_t KdLevel2Entries(uint32_t nodeCount)
{
    return nodeCount / 256 - nodeCount / 65536;
}
inline uint32_t KdLevel3Entries(uint32_t nodeCount)
{
    return nodeCount / 16 - nodeCount / 256;
}
// R(n): the number of inner nodes among nodes 0 to n; n must be below the node count.
__attribute__((always_inline)) inline uint32_t KdInnerRank(const uint32_t* codes, uint32_t nodeCount, uint32_t node)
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
    // The codes of the position's own 16-node block before it: all but the leaves (both bits set) are inner. The
    // leaves are counted by adding up the pairs' low bits (the processor may lack a population count).
    const uint32_t rest = position % 16;
    if (rest != 0) {
        const uint32_t word = codes[position / 16];
        uint32_t leaves = word & (word >> 1) & 0x55555555u & ((1u << (2 * rest)) - 1);
        leaves = (leaves & 0x33333333u) + ((leaves >> 2) & 0x33333333u);
        leaves = (leaves + (leaves >> 4)) & 0x0F0F0F0Fu;
        rank += rest - ((leaves * 0x01010101u) >> 24);
    }
    return rank;
}
// The children of inner node n with R = R(n): below the split 2R - 1, at or above it 2R. Leaf n is number n - R.
inline uint32_t KdLowerChild(uint32_t rank)
{
    return 2 * rank - 1;
}
inline uint32_t KdUpperChild(uint32_t rank)
{
    return 2 * rank;
}
// The split of a node without an explicit value: the middle of its box on the split axis.
inline float KdMidpoint(float minimum, float maximum)
{
    return (minimum + maximum) * 0.5f;
}

// count (0-62) bits from bit position `bit` of a word array upwards, reading only the words they cover.
inline uint64_t ReadOcclusionBits(const uint32_t* words, uint64_t bit, uint32_t count)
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

// `PackedValues`: element i of width w (1-31) at bits i w to i w + w - 1, possibly straddling two words. All ones
// decodes to none; with bit w - 1 set the value is a BSP node index flagged by the top bit; otherwise a cell index.
constexpr uint32_t kPackedNone = 0xFFFFFFFF;
constexpr uint32_t kPackedBspFlag = 0x80000000;
inline uint32_t PackedValueAt(const uint32_t* values, uint32_t width, uint32_t index)
{
    if (!values || width == 0 || width > 31)
        return kPackedNone;
    // At most two words: the element's low bits at the top of the first.
    const uint64_t bit = uint64_t(index) * width;
    const uint32_t shift = static_cast<uint32_t>(bit % 32);
    uint64_t bits = values[bit / 32] >> shift;
    if (shift + width > 32)
        bits |= uint64_t(values[bit / 32 + 1]) << (32 - shift);
    const uint32_t ones = (1u << width) - 1;
    const uint32_t value = static_cast<uint32_t>(bits) & ones;
    if (value == ones)
        return kPackedNone;
    if ((value >> (width - 1)) & 1)
        return kPackedBspFlag | (value & (ones >> 1));
    return value;
}
inline uint32_t PackedValueWords(uint32_t count, uint32_t width)
{
    return static_cast<uint32_t>((uint64_t(count) * width + 31) / 32);
}

// An entry of the cell object or cluster stream: a first index (the low firstWidth bits) and a run length.
struct OcclusionRun
{
    uint32_t first;
    uint32_t length;
};
inline OcclusionRun OcclusionStreamEntry(const uint32_t* stream, uint32_t firstWidth, uint32_t runWidth, uint32_t entry)
{
    const uint64_t bits = ReadOcclusionBits(stream, uint64_t(entry) * (firstWidth + runWidth), firstWidth + runWidth);
    return {static_cast<uint32_t>(bits & ((uint64_t(1) << firstWidth) - 1)), static_cast<uint32_t>(bits >> firstWidth)};
}

// The side of a `BspPlane` (a, b, c, d) a point lies on: a x + b y + c z + d in double precision, rounded to single
// precision; 0 or more is in front.
float BspPlaneValue(const uint8_t* plane, const float point[3]);
// Descends a tile's BSP from node to the cell that holds the point: the cell index, or -1 for a leaf of 0xFFFF.
// A walk longer than the 16-bit child indices allow (a cycle) ends with -1 as well.
int32_t LocateInBsp(const uint8_t* tile, uint32_t node, const float point[3]);

// A quantized box in three words: (minimum x, minimum y), (minimum z, maximum x), (maximum y, maximum z), the first
// value of each pair in bits 16-31. Answers minimum x, y, z, maximum x, y, z.
void UnpackQuantizedBox(const uint8_t* words, uint16_t out[6]);

// Walks the runs of a stream from an entry until count items are used up, calling visit for each item below limit.
template <class Visit>
void WalkRuns(const uint32_t* stream, uint32_t entries, uint32_t firstWidth, uint32_t runWidth, uint32_t entry,
              uint32_t count, uint32_t limit, Visit visit)
{
    if (!stream)
        return;
    for (; count > 0 && entry < entries; ++entry) {
        const OcclusionRun run = OcclusionStreamEntry(stream, firstWidth, runWidth, entry);
        for (uint32_t at = 0; at < run.length && count > 0; ++at, --count) {
            const uint64_t item = uint64_t(run.first) + at;
            if (item >= limit)
                return;
            visit(uint32_t(item));
        }
    }
}
