#include "Runtime/Foundation/Hash/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {
uint32_t CRC32Of(const std::string& text)
{
    return CRC32End(CRC32Update(CRC32Begin(), text.data(), text.size()));
}

std::vector<uint8_t> PseudoRandomBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 0x12345678u;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}
} // namespace

TEST(CRC32, StandardCheckValues)
{
    EXPECT_EQ(CRC32Of("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32Of("abc"), 0x352441C2u);
    EXPECT_EQ(CRC32Of(""), 0u);
    EXPECT_EQ(ComputeStringCRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(ComputeStringCRC32(""), 0u);
}

// Both the short-input path and the path for long buffers must chain with each other.
TEST(CRC32, LongAndShortPiecesChain)
{
    const std::vector<uint8_t> bytes = PseudoRandomBytes(1000);
    const uint32_t whole = static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
    for (size_t split : {size_t(3), size_t(300), size_t(700), size_t(997)}) {
        const uint32_t crc = CRC32Update(CRC32Begin(), bytes.data(), split);
        EXPECT_EQ(CRC32End(CRC32Update(crc, bytes.data() + split, bytes.size() - split)), whole) << split;
    }
}

TEST(CRC32, PiecesChainToTheWholeAndEmptyUpdateChangesNothing)
{
    const std::string text = "123456789";
    for (size_t split = 0; split <= text.size(); ++split) {
        uint32_t crc = CRC32Update(CRC32Begin(), text.data(), split);
        crc = CRC32Update(crc, text.data() + split, 0);
        crc = CRC32Update(crc, text.data() + split, text.size() - split);
        EXPECT_EQ(CRC32End(crc), 0xCBF43926u) << "split at " << split;
    }
}

// Lengths around each path's edges: the tables, zlib, and folding (64 bytes a step, then 16, then the tail).
TEST(CRC32, MatchesZlibAtEveryLengthAndAlignment)
{
    const std::vector<uint8_t> bytes = PseudoRandomBytes(131072 + 32);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length : {1, 7, 8, 9, 15, 16, 63, 64, 65, 79, 80, 95, 127, 128, 129, 143, 255, 256, 4096, 131085}) {
            const uint32_t expected = static_cast<uint32_t>(crc32_z(0, bytes.data() + offset, length));
            EXPECT_EQ(CRC32End(CRC32Update(CRC32Begin(), bytes.data() + offset, length)), expected)
                << "offset " << offset << " length " << length;
        }
    }
}
