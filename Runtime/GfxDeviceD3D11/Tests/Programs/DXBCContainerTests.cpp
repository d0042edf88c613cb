#include "Runtime/Foundation/Hash/MD5.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Chunk(uint32_t fourCC, std::vector<uint8_t> data)
{
    std::vector<uint8_t> chunk(kDXBCChunkHeaderSize + data.size());
    const DXBCChunkHeader header = {fourCC, uint32_t(data.size())};
    std::memcpy(chunk.data(), &header, sizeof(header));
    std::memcpy(chunk.data() + kDXBCChunkHeaderSize, data.data(), data.size());
    return chunk;
}

std::vector<uint8_t> Container(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<const DXBCChunkHeader*> headers;
    for (const auto& chunk : chunks)
        headers.push_back(reinterpret_cast<const DXBCChunkHeader*>(chunk.data()));
    std::vector<uint8_t> container;
    EXPECT_TRUE(BuildDXBCContainer(headers.data(), headers.size(), container));
    return container;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

constexpr uint32_t kISGN = MakeDXBCFourCC('I', 'S', 'G', 'N');
constexpr uint32_t kSHDR = MakeDXBCFourCC('S', 'H', 'D', 'R');
constexpr uint32_t kAon9 = MakeDXBCFourCC('A', 'o', 'n', '9');

// The checksum's final block, written out independently: bit count, the tail, 0x80, (bits >> 2) | 1.
std::vector<uint8_t> ReferenceChecksum(const std::vector<uint8_t>& data)
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const size_t whole = data.size() & ~size_t(63);
    for (size_t at = 0; at < whole; at += 64)
        MD5Transform(state, data.data() + at);
    const uint32_t bits = uint32_t(data.size() * 8);
    std::vector<uint8_t> tail(data.begin() + long(whole), data.end());
    tail.push_back(0x80);
    std::vector<uint8_t> last(64, 0);
    if (tail.size() <= 56) {
        std::memcpy(last.data(), &bits, 4);
        std::memcpy(last.data() + 4, tail.data(), tail.size());
    } else {
        tail.resize(64, 0);
        MD5Transform(state, tail.data());
        std::memcpy(last.data(), &bits, 4);
    }
    const uint32_t closing = (bits >> 2) | 1;
    std::memcpy(last.data() + 60, &closing, 4);
    MD5Transform(state, last.data());
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), state, 16);
    return out;
}

TEST(DXBCContainer, BuildLaysOutChunksAndStampsChecksum)
{
    const auto container = Container({Chunk(kISGN, {1, 2, 3, 4}), Chunk(kSHDR, {9, 9, 9, 9, 9, 9, 9, 9})});
    ASSERT_EQ(container.size(), 32u + (12 + 4) + (12 + 8));
    EXPECT_EQ(Word(container, 0), MakeDXBCFourCC('D', 'X', 'B', 'C'));
    EXPECT_EQ(Word(container, 20), 1u);
    EXPECT_EQ(Word(container, 24), container.size());
    EXPECT_EQ(Word(container, 28), 2u);
    EXPECT_EQ(Word(container, 32), 32u + 4 * 2);
    EXPECT_EQ(Word(container, 36), 32u + 4 * 2 + 8 + 4);
    const uint8_t* shader = FindDXBCChunk(container.data(), container.size(), kSHDR);
    ASSERT_EQ(shader, container.data() + Word(container, 36));
    EXPECT_EQ(shader[8], 9);
    EXPECT_EQ(FindDXBCChunk(container.data(), container.size(), kAon9), nullptr);

    uint8_t checksum[16];
    ComputeDXBCChecksum(container.data() + 20, container.size() - 20, checksum);
    EXPECT_EQ(std::memcmp(checksum, container.data() + 4, 16), 0);
    EXPECT_TRUE(HasValidDXBCChecksum(container.data(), container.size()));
    auto altered = container;
    altered.back() ^= 1;
    EXPECT_FALSE(HasValidDXBCChecksum(altered.data(), altered.size()));
}

TEST(DXBCContainer, ChecksumFinalBlockFormsByRemainder)
{
    // 55 and 56 leave room for the tail in one block or need a second; 0, 63 and 64 + 56 are the other edges.
    for (size_t length : {size_t(0), size_t(55), size_t(56), size_t(63), size_t(64), size_t(120), size_t(183)}) {
        std::vector<uint8_t> data(length);
        for (size_t i = 0; i < length; ++i)
            data[i] = uint8_t(i * 7 + 3);
        uint8_t checksum[16];
        ComputeDXBCChecksum(data.data(), data.size(), checksum);
        EXPECT_EQ(std::vector<uint8_t>(checksum, checksum + 16), ReferenceChecksum(data)) << length;
    }
    // The two forms differ from plain MD5's padding.
    std::vector<uint8_t> data(55, 0x41);
    uint8_t dxbc[16], md5[16];
    ComputeDXBCChecksum(data.data(), data.size(), dxbc);
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data.data(), data.size());
    MD5Final(&context, md5);
    EXPECT_NE(std::memcmp(dxbc, md5, 16), 0);
}

TEST(DXBCContainer, MalformedContainersHaveNoChunks)
{
    const auto good = Container({Chunk(kISGN, {1, 2, 3, 4}), Chunk(kSHDR, {5, 6, 7, 8})});
    ASSERT_NE(FindDXBCChunk(good.data(), good.size(), kSHDR), nullptr);
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, MakeDXBCFourCC('D', 'X', 'B', 'D')},
        {"chunk count past the end", 28, 0x40000000},
        {"offset past the end", 36, uint32_t(good.size())},
        {"offset leaves no header", 36, uint32_t(good.size() - 4)},
        {"offset wraps", 36, 0xFFFFFFFC},
        {"chunk size past the end", Word(good, 36) + 4, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        auto bad = good;
        PutWord(bad, c.at, c.value);
        EXPECT_EQ(FindDXBCChunk(bad.data(), bad.size(), kSHDR), nullptr) << c.what;
    }
    // Cut short inside the header, or before the last chunk's data ends.
    EXPECT_EQ(FindDXBCChunk(good.data(), 31, kISGN), nullptr);
    EXPECT_EQ(FindDXBCChunk(good.data(), good.size() - 1, kSHDR), nullptr);
}

// An "Aon9" chunk: 12 bytes, the stream offset (counted from chunk byte 12), then the legacy token stream.
std::vector<uint8_t> Aon9(const std::vector<uint32_t>& tokens, uint32_t streamOffset = 12)
{
    std::vector<uint8_t> data(16 + tokens.size() * 4, 0);
    std::memcpy(data.data() + 12, &streamOffset, 4);
    std::memcpy(data.data() + 16, tokens.data(), tokens.size() * 4);
    return Chunk(kAon9, data);
}

TEST(DXBCContainer, StripPartialPrecisionClearsTheBitWhereTheInstructionAllows)
{
    constexpr uint32_t kBit = 1u << 21;
    const std::vector<uint32_t> tokens = {
        0, // no operation, no parameters
        (2u << 24) | 1,
        kBit | 5,
        kBit | 6, // mov: first parameter cleared only
        (2u << 24) | 31,
        kBit | 7,
        kBit | 8, // declaration: second parameter only
        (1u << 24) | 41,
        kBit | 9, // left alone
        0x0000FFFF,
    };
    auto container = Container({Chunk(kSHDR, {1, 2, 3, 4}), Aon9(tokens)});
    ASSERT_TRUE(StripPartialPrecision(container.data(), container.size()));
    const uint8_t* chunk = FindDXBCChunk(container.data(), container.size(), kAon9);
    ASSERT_NE(chunk, nullptr);
    const size_t stream = size_t(chunk - container.data()) + 8 + 16;
    const std::vector<uint32_t> expected = {0, (2u << 24) | 1,  5,        kBit | 6,  (2u << 24) | 31, kBit | 7,
                                            8, (1u << 24) | 41, kBit | 9, 0x0000FFFF};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Word(container, stream + 4 * i), expected[i]) << i;
    EXPECT_TRUE(HasValidDXBCChecksum(container.data(), container.size()));
}

TEST(DXBCContainer, StripPartialPrecisionLeavesOtherContainersAlone)
{
    const auto without = Container({Chunk(kSHDR, {1, 2, 3, 4})});
    auto copy = without;
    EXPECT_FALSE(StripPartialPrecision(copy.data(), copy.size()));
    EXPECT_EQ(copy, without);

    const auto shortChunk = Container({Chunk(kAon9, std::vector<uint8_t>(12, 0xFF))});
    copy = shortChunk;
    EXPECT_FALSE(StripPartialPrecision(copy.data(), copy.size()));
    EXPECT_EQ(copy, shortChunk);

    // A stream offset at or past the chunk's end: nothing to do, nothing read.
    const auto pastEnd = Container({Aon9({(2u << 24) | 1, 1u << 21, 0}, 0x7FFFFFF0)});
    copy = pastEnd;
    EXPECT_TRUE(StripPartialPrecision(copy.data(), copy.size()));
    EXPECT_EQ(copy, pastEnd);

    // An instruction whose length runs past the chunk touches nothing beyond it.
    const auto truncated = Container({Aon9({(15u << 24) | 1})});
    copy = truncated;
    copy.push_back(0xFF);
    EXPECT_TRUE(StripPartialPrecision(copy.data(), copy.size() - 1));
    EXPECT_EQ(copy.back(), 0xFF);
}

} // namespace
