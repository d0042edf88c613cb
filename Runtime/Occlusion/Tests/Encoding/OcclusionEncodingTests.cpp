#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {
TEST(OcclusionKdCodes, OneLeafAndARootSplit)
{
    const std::vector<uint32_t> leaf = EncodeKdCodes({kKdLeafCode});
    EXPECT_EQ(KdCodeOf(leaf.data(), 0), kKdLeafCode);
    EXPECT_EQ(0 - KdInnerRank(leaf.data(), 1, 0), 0u); // leaf number n - R(n)

    const std::vector<uint32_t> split = EncodeKdCodes({2, kKdLeafCode, kKdLeafCode});
    const uint32_t rank = KdInnerRank(split.data(), 3, 0);
    EXPECT_EQ(KdLowerChild(rank), 1u);
    EXPECT_EQ(KdUpperChild(rank), 2u);
    EXPECT_EQ(2 - KdInnerRank(split.data(), 3, 2), 1u);
}

// R(n) through the directory against a direct count, for trees that end around each directory level's boundary.
TEST(OcclusionKdCodes, InnerRankMatchesADirectCountAcrossDirectoryBoundaries)
{
    std::mt19937 random(208);
    for (uint32_t count : {1u, 15u, 16u, 17u, 255u, 256u, 257u, 4111u, 65535u, 65536u, 65537u, 2 * 65536u + 300u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> codes(count);
        for (uint8_t& code : codes)
            code = static_cast<uint8_t>(random() % 4);
        const std::vector<uint32_t> words = EncodeKdCodes(codes);
        ASSERT_EQ(words.size(), KdCodeWords(count) + KdRankDirectoryWords(count));
        uint32_t inner = 0;
        for (uint32_t node = 0; node < count; ++node) {
            inner += codes[node] != kKdLeafCode;
            ASSERT_EQ(KdCodeOf(words.data(), node), codes[node]) << node;
            ASSERT_EQ(KdInnerRank(words.data(), count, node), inner) << node;
        }
    }
}

std::vector<uint32_t> Pack(const std::vector<uint32_t>& values, uint32_t width)
{
    std::vector<uint32_t> words(PackedValueWords(uint32_t(values.size()), width) + 1, 0);
    for (size_t index = 0; index < values.size(); ++index)
        for (uint32_t bit = 0; bit < width; ++bit)
            if ((values[index] >> bit) & 1)
                words[(index * width + bit) / 32] |= 1u << ((index * width + bit) % 32);
    return words;
}

TEST(OcclusionPackedValues, AllOnesIsNoneForEveryWidth)
{
    for (uint32_t width = 1; width <= 31; ++width) {
        SCOPED_TRACE(width);
        const uint32_t ones = (1u << width) - 1;
        const std::vector<uint32_t> words = Pack({ones, 0, ones, ones >> 1, ones}, width);
        EXPECT_EQ(PackedValueAt(words.data(), width, 0), kPackedNone);
        EXPECT_EQ(PackedValueAt(words.data(), width, 1), 0u);
        EXPECT_EQ(PackedValueAt(words.data(), width, 2), kPackedNone);
        EXPECT_EQ(PackedValueAt(words.data(), width, 3), ones >> 1);
        EXPECT_EQ(PackedValueAt(words.data(), width, 4), kPackedNone);
    }
    EXPECT_EQ(PackedValueAt(nullptr, 5, 0), kPackedNone);
}

TEST(OcclusionPackedValues, StraddlingValuesAndBspReferencesDecode)
{
    // Width 7: element 4 takes bits 28 to 34, its low four bits at the top of word 0.
    const std::vector<uint32_t> words = Pack({1, 2, 3, 4, 0x35, 0x41, 0x7E}, 7);
    EXPECT_EQ(words[0] >> 28, 0x5u);
    EXPECT_EQ(PackedValueAt(words.data(), 7, 4), 0x35u);
    // The top bit of the width flags a BSP node index.
    EXPECT_EQ(PackedValueAt(words.data(), 7, 5), kPackedBspFlag | 1);
    EXPECT_EQ(PackedValueAt(words.data(), 7, 6), kPackedBspFlag | 0x3E);
}

TEST(OcclusionPackedValues, StreamEntriesWiderThanAWordDecode)
{
    std::vector<uint32_t> words(8, 0);
    uint64_t bit = 0;
    const auto append = [&](uint64_t value, uint32_t width) {
        for (uint32_t index = 0; index < width; ++index, ++bit)
            if ((value >> index) & 1)
                words[bit / 32] |= 1u << (bit % 32);
    };
    append(0x5ABCD, 20), append(0x12345, 25), append(0xFFFFF, 20), append(1, 25);
    EXPECT_EQ(OcclusionStreamEntry(words.data(), 20, 25, 0).first, 0x5ABCDu);
    EXPECT_EQ(OcclusionStreamEntry(words.data(), 20, 25, 0).length, 0x12345u);
    EXPECT_EQ(OcclusionStreamEntry(words.data(), 20, 25, 1).first, 0xFFFFFu);
    EXPECT_EQ(OcclusionStreamEntry(words.data(), 20, 25, 1).length, 1u);
    EXPECT_EQ(ReadOcclusionBits(nullptr, 0, 0), 0u);
}

// A tile record with a BSP table behind it: node 0 splits on x = 1 (back: cell 5, front: node 1); node 1 on
// y = 0 (back: no cell, front: cell 2).
struct BspTile
{
    alignas(16) uint8_t bytes[kOcclusionTileBytes + 2 * kBspNodeBytes + 2 * kBspPlaneBytes] = {};
    BspTile()
    {
        Put(kTileBspNodes, kOcclusionTileBytes);
        Put(kTileBspPlanes, kOcclusionTileBytes + 2 * kBspNodeBytes);
        Put(kOcclusionTileBytes, 0 | kBspBackLeaf);
        Put(kOcclusionTileBytes + 4, (1u << 16) | 5);
        Put(kOcclusionTileBytes + 8, 1 | kBspBackLeaf | kBspFrontLeaf);
        Put(kOcclusionTileBytes + 12, (2u << 16) | kBspNoCell);
        const float planes[8] = {1, 0, 0, -1, 0, 1, 0, 0};
        std::memcpy(bytes + kOcclusionTileBytes + 2 * kBspNodeBytes, planes, sizeof(planes));
    }
    void Put(uint32_t at, uint32_t value) { std::memcpy(bytes + at, &value, 4); }
};

TEST(OcclusionBsp, DescendsToCellsWithPointsOnAPlaneInFront)
{
    BspTile tile;
    const float behind[3] = {0.5f, 3, 0}, front[3] = {2, 1, 0}, onBoth[3] = {1, 0, 0}, noCell[3] = {2, -1, 0};
    EXPECT_EQ(LocateInBsp(tile.bytes, 0, behind), 5);
    EXPECT_EQ(LocateInBsp(tile.bytes, 0, front), 2);
    EXPECT_EQ(LocateInBsp(tile.bytes, 0, onBoth), 2);
    EXPECT_EQ(LocateInBsp(tile.bytes, 0, noCell), -1);
    // The plane value is rounded to single precision before its sign is taken: -1e-60 becomes -0, in front.
    const float tiny[4] = {-1e-30f, 0, 0, 0}, point[3] = {1e-30f, 0, 0};
    EXPECT_FALSE(BspPlaneValue(reinterpret_cast<const uint8_t*>(tiny), point) < 0.0f);
    // A walk that goes round in a circle ends.
    tile.Put(kOcclusionTileBytes + 4, (0u << 16) | 5);
    EXPECT_EQ(LocateInBsp(tile.bytes, 0, front), -1);
}

TEST(OcclusionEncoding, ReversesWordsAndUnpacksQuantizedBoxes)
{
    uint32_t words[3] = {0x11112222, 0x33334444, 0x55556666};
    uint16_t box[6];
    UnpackQuantizedBox(reinterpret_cast<const uint8_t*>(words), box);
    const uint16_t expected[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    EXPECT_TRUE(std::equal(box, box + 6, expected));
    ReverseOcclusionWords(words, 2);
    EXPECT_EQ(words[0], 0x22221111u);
    EXPECT_EQ(words[1], 0x44443333u);
    EXPECT_EQ(words[2], 0x55556666u);
}

// Both loops, at every start and length around their widths, in place and into another array.
TEST(OcclusionEncoding, ReversalsOfEveryAlignmentAndLengthMatchWordByWord)
{
    std::vector<uint32_t> source(80);
    for (size_t index = 0; index < source.size(); ++index)
        source[index] = 0x01020304u * uint32_t(index + 1) + uint32_t(index);
    using Reversal = void (*)(void*, const void*, size_t);
    for (Reversal reverse : {Reversal(ReverseOcclusionWordsInto), Reversal(ReverseOcclusionWordsPortably)})
        for (size_t start = 0; start < 9; ++start)
            for (size_t count = 0; count + start <= 40; ++count) {
                std::vector<uint32_t> into(source.size(), 0), inPlace = source;
                reverse(into.data() + start, source.data() + start, count);
                reverse(inPlace.data() + start, inPlace.data() + start, count);
                for (size_t index = 0; index < source.size(); ++index) {
                    const bool reversed = index >= start && index < start + count;
                    ASSERT_EQ(into[index], reversed ? __builtin_bswap32(source[index]) : 0u) << start << " " << count;
                    ASSERT_EQ(inPlace[index], reversed ? __builtin_bswap32(source[index]) : source[index]);
                }
            }
}
} // namespace
