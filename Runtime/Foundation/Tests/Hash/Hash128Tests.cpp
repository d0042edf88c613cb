#include "Runtime/Foundation/Hash/GUIDString.h"
#include "Runtime/Foundation/Hash/Hash128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
Hash128 CountingHash()
{
    Hash128 hash;
    for (uint8_t i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = i;
    return hash;
}

Hash128 Parse(const std::string& text)
{
    return StringToHash128(text.data(), text.size());
}
} // namespace

TEST(Hash128, StartsAtZeroAndHalvesAreLittleEndian)
{
    const Hash128 zero;
    EXPECT_FALSE(zero.IsValid());
    const Hash128 counting = CountingHash();
    EXPECT_EQ(counting.hashData.u64[0], 0x0706050403020100ull);
    EXPECT_EQ(counting.hashData.u32[3], 0x0F0E0D0Cu);
}

TEST(Hash128, TextRoundTrip)
{
    const EngineString text = Hash128ToString(CountingHash());
    EXPECT_EQ(text, EngineString("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(StringToHash128(text.data(), text.size()), CountingHash());
    EXPECT_EQ(Parse("000102030405060708090A0B0C0D0E0F"), CountingHash());
}

TEST(Hash128, MalformedTexts)
{
    struct Case
    {
        std::string text;
        std::string expected; // what the parsed hash prints as
    };
    const Case cases[] = {
        {"zz", "00000000000000000000000000000000"},   // non-hex counts as 0
        {"f", "00000000000000000000000000000000"},    // half a pair is not read
        {"a1z2", "a1020000000000000000000000000000"}, // one bad nibble, not the byte
        {"abc", "ab000000000000000000000000000000"},  // odd length: last digit dropped
        {"", "00000000000000000000000000000000"},     // empty
        {"000102030405060708090a0b0c0d0e0fffffffff", "000102030405060708090a0b0c0d0e0f"}, // 40: only 32 read
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(Hash128ToString(Parse(c.text)).c_str()), c.expected) << '"' << c.text << '"';
}

TEST(GUIDToString, EachWordLeastSignificantNibbleFirst)
{
    const uint32_t words[4] = {0x00000001u, 0u, 0x12345678u, 0xFEDCBA90u};
    uint8_t guid[16];
    std::memcpy(guid, words, sizeof(guid));
    EXPECT_EQ(GUIDToString(guid), EngineString("10000000000000008765432109abcdef"));
}

TEST(NewGUID, FillsAllSixteenBytesFreshEachTime)
{
    uint8_t first[16] = {};
    uint8_t second[16] = {};
    ASSERT_EQ(NewGUID(first), 0);
    ASSERT_EQ(NewGUID(second), 0);
    EXPECT_NE(std::memcmp(first, second, sizeof(first)), 0);
    // Random bytes: a run of four zero bytes at the end would mean the tail was never written.
    const uint8_t zeros[4] = {};
    EXPECT_FALSE(std::memcmp(first + 12, zeros, 4) == 0 && std::memcmp(second + 12, zeros, 4) == 0);
}
