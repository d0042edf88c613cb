#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/StringCompressor.h"
#include "Platform/PeerLayer/Tests/Support/BitText.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace bit_stream_tests {

TEST(BitStream, TypedValuesGoOutBigEndianAndBitsFillFromTheTop)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.Write(static_cast<uint16_t>(0x1234));
    stream.Write(1.0f);
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 49u);
    // One bit, then 0x12 0x34 and 0x3F800000 shifted right by one bit.
    EXPECT_EQ(BitText(stream), "1"
                               "00010010"
                               "00110100"
                               "00111111"
                               "10000000"
                               "00000000"
                               "00000000");

    bool bit = false;
    uint16_t half = 0;
    float single = 0.0f;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.Read(half));
    ASSERT_TRUE(stream.Read(single));
    EXPECT_TRUE(bit);
    EXPECT_EQ(half, 0x1234);
    EXPECT_EQ(single, 1.0f);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, BitFieldsTakeTheLowBytesFirstRightAligned)
{
    BitStream stream;
    const uint8_t value[2] = {0xAB, 0x2D}; // 0x2DAB in 14 bits
    stream.WriteBits(value, 14);
    EXPECT_EQ(BitText(stream), "10101011"
                               "101101");

    uint8_t back[2] = {0xFF, 0xFF};
    ASSERT_TRUE(stream.ReadBits(back, 14));
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0x2D);
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveTheTargetUnchanged)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.Write(static_cast<uint8_t>(7));
    uint32_t word = 99;
    EXPECT_FALSE(stream.Read(word));
    EXPECT_EQ(word, 99u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    uint8_t byte = 0;
    bool bit = false;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.Read(byte));
    EXPECT_EQ(byte, 7);
    EXPECT_FALSE(stream.ReadBit(bit));
}

TEST(BitStream, UnalignedByteBlocksRoundTrip)
{
    BitStream stream;
    stream.WriteBit(false);
    stream.WriteBit(true);
    const char text[] = "packet";
    stream.WriteBytes(text, 6);
    stream.Write(static_cast<uint64_t>(0x0102030405060708ull));
    BitStream received(stream.GetData(), stream.GetNumberOfBytesUsed());
    received.IgnoreBits(2);
    char back[6] = {};
    uint64_t wide = 0;
    ASSERT_TRUE(received.ReadBytes(back, 6));
    ASSERT_TRUE(received.Read(wide));
    EXPECT_EQ(std::string(back, 6), "packet");
    EXPECT_EQ(wide, 0x0102030405060708ull);
}

void AppendBitText(std::string& text, uint32_t word)
{
    for (int bit = 31; bit >= 0; --bit)
        text += (word >> bit) & 1 ? '1' : '0';
}

// 32-bit values are stored and loaded as whole windows: at every bit position the bits must come out in stream
// order whatever an earlier use left in the buffer, the last byte's unused bits stay 0, and a copy holding
// exactly the used bytes reads them back.
TEST(BitStream, WordsAtEveryBitPositionOverAReusedBuffer)
{
    const uint32_t word = 0xC3A5F00Fu;
    const float single = -2.5f;
    BitStream stream;
    for (int i = 0; i < 16; ++i)
        stream.Write(0xFFFFFFFFu);
    for (unsigned lead = 0; lead < 8; ++lead) {
        stream.Reset();
        std::string expected;
        for (unsigned i = 0; i < lead; ++i) {
            stream.WriteBit(i & 1);
            expected += (i & 1) ? '1' : '0';
        }
        stream.Write(word);
        stream.Write(single);
        stream.WriteBit(true);
        AppendBitText(expected, word);
        AppendBitText(expected, std::bit_cast<uint32_t>(single));
        expected += '1';
        EXPECT_EQ(BitText(stream), expected) << lead;
        const size_t bytes = stream.GetNumberOfBytesUsed();
        const unsigned tail = static_cast<unsigned>(stream.GetNumberOfBitsUsed() & 7);
        if (tail != 0) {
            EXPECT_EQ(stream.GetData()[bytes - 1] & (0xFFu >> tail), 0u) << lead;
        }

        BitStream received(stream.GetData(), bytes);
        received.IgnoreBits(lead);
        uint32_t wordBack = 0;
        float singleBack = 0.0f;
        ASSERT_TRUE(received.Read(wordBack));
        ASSERT_TRUE(received.Read(singleBack));
        EXPECT_EQ(wordBack, word) << lead;
        EXPECT_EQ(singleBack, single) << lead;
    }
}

TEST(StringCompressor, TextsCarryTheirLengthAndRespectTheLimit)
{
    BitStream stream;
    StringCompressor& strings = StringCompressor::Instance();
    strings.EncodeString("caf\xC3\xA9", 4096, &stream);
    // Five bytes of room for a six-byte text: the cut may not split the two-byte character.
    strings.EncodeString("abcd\xC3\xA9", 6, &stream);
    char text[4096];
    ASSERT_TRUE(strings.DecodeString(text, 4096, &stream));
    EXPECT_STREQ(text, "caf\xC3\xA9");
    ASSERT_TRUE(strings.DecodeString(text, 4096, &stream));
    EXPECT_STREQ(text, "abcd");

    // A count beyond the reader's room fails with an empty text, as does a stream that ends early.
    BitStream long_count;
    long_count.Write(static_cast<uint32_t>(4096));
    long_count.WriteBytes(std::string(4096, 'x').data(), 4096);
    EXPECT_FALSE(strings.DecodeString(text, 4096, &long_count));
    EXPECT_STREQ(text, "");
    BitStream short_stream;
    short_stream.Write(static_cast<uint32_t>(3));
    short_stream.WriteBytes("ab", 2);
    EXPECT_FALSE(strings.DecodeString(text, 4096, &short_stream));
    EXPECT_STREQ(text, "");
}

} // namespace bit_stream_tests
