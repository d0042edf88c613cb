#include "Runtime/Foundation/Hash/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST(MurmurHash3, PublishedVectors)
{
    struct Case
    {
        const char* text;
        size_t length;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases) {
        uint32_t hash = 0xCDCDCDCDu;
        MurmurHash3_x86_32(c.text, c.length, c.seed, &hash);
        EXPECT_EQ(hash, c.expected) << '"' << c.text << "\" seed " << c.seed;
    }
}

TEST(MurmurHash2A, EmptyInputIsZeroOnlyForSeedZero)
{
    EXPECT_EQ(MurmurHash2A("", 0, 0), 0u);
    EXPECT_NE(MurmurHash2A("", 0, 0x9747B28Cu), 0u);
    EXPECT_NE(MurmurHash2A("", 0, 0xD00DD00Du), MurmurHash2A("", 0, 0x9747B28Cu));
}

// The tail and the length are mixed in as blocks of their own: zero bytes still change the hash, and every
// prefix of a message hashes differently.
TEST(MurmurHash, EveryTailLengthAndZeroByteCounts)
{
    const uint8_t zeros[16] = {};
    const char* text = "0123456789abcdef";
    std::set<uint32_t> seen2A;
    std::set<uint64_t> seen64A;
    std::set<uint32_t> seen3;
    for (size_t length = 0; length <= 16; ++length) {
        seen2A.insert(MurmurHash2A(zeros, length, 0x9747B28Cu));
        seen2A.insert(MurmurHash2A(text, length, 0x9747B28Cu));
        seen64A.insert(MurmurHash64A(zeros, length, 0xDEADBEEF186726FEull));
        seen64A.insert(MurmurHash64A(text, length, 0xDEADBEEF186726FEull));
        uint32_t h = 0;
        MurmurHash3_x86_32(zeros, length, 0xDEADBEEFu, &h);
        seen3.insert(h);
        MurmurHash3_x86_32(text, length, 0xDEADBEEFu, &h);
        seen3.insert(h);
    }
    // Only the two empty inputs coincide.
    EXPECT_EQ(seen2A.size(), 33u);
    EXPECT_EQ(seen64A.size(), 33u);
    EXPECT_EQ(seen3.size(), 33u);
}

TEST(MurmurHash, UnalignedInputHashesLikeAligned)
{
    alignas(8) char buffer[64] = {};
    const char* text = "particle collision cell";
    const size_t length = std::strlen(text);
    std::memcpy(buffer, text, length);
    const uint32_t h2 = MurmurHash2A(buffer, length, 1);
    const uint64_t h64 = MurmurHash64A(buffer, length, 1);
    std::memmove(buffer + 3, buffer, length);
    EXPECT_EQ(MurmurHash2A(buffer + 3, length, 1), h2);
    EXPECT_EQ(MurmurHash64A(buffer + 3, length, 1), h64);
}
