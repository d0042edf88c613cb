#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/Tests/Support/BitText.h"
#include "Runtime/Network/NetworkViewID.h"

#include <gtest/gtest.h>

#include <string>

namespace network_view_id_tests {

// A bit field as it goes out: its low byte first, then the remaining bits of the next byte.
std::string Field(uint32_t value, size_t bits)
{
    std::string text;
    for (size_t byte = 0; byte * 8 < bits; ++byte) {
        const size_t count = bits - byte * 8 < 8 ? bits - byte * 8 : 8;
        const uint32_t part = (value >> (byte * 8)) & ((1u << count) - 1);
        for (size_t i = count; i-- > 0;)
            text += (part >> i) & 1 ? '1' : '0';
    }
    return text;
}

struct WireCase
{
    NetworkViewID id;
    std::string bits; // empty: beyond the limits, nothing written
};

TEST(NetworkViewID, EachFormWritesItsBitPatternAndReadsBack)
{
    const WireCase cases[] = {
        {NetworkViewID::GetUnassignedViewID(), "01" + Field(0, 14)},
        {NetworkViewID::SceneID(1023, 15), "00" + Field(15, 4) + Field(1023, 10)},
        {NetworkViewID::SceneID(1024, 0), "100" + Field(0, 15) + Field(1024, 14)},
        {NetworkViewID::SceneID(5, 16), "100" + Field(16, 15) + Field(5, 14)},
        {NetworkViewID::SceneID(16383, 32767), "100" + Field(32767, 15) + Field(16383, 14)},
        {NetworkViewID::SceneID(16384, 0), ""},
        {NetworkViewID::SceneID(1, 32768), ""},
        {NetworkViewID::AllocatedID(16383), "01" + Field(16383, 14)},
        {NetworkViewID::AllocatedID(16384), "101" + Field(16384, 29)},
        {NetworkViewID::AllocatedID(536870911), "101" + Field(536870911, 29)},
        {NetworkViewID::AllocatedID(536870912), ""},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.id.ToString());
        BitStream stream;
        c.id.Write(stream);
        EXPECT_EQ(BitText(stream), c.bits);
        if (c.bits.empty())
            continue;
        EXPECT_TRUE(c.bits.size() == 16 || c.bits.size() == 32);
        NetworkViewID back = NetworkViewID::SceneID(9, 9);
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back, c.id);
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(NetworkViewID, ShortStreamsFailAndTheWidestFormReadsWithoutPayload)
{
    NetworkViewID id = NetworkViewID::AllocatedID(7);
    BitStream fifteen;
    fifteen.WriteBits(reinterpret_cast<const uint8_t*>("\xFF\xFF"), 15);
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_EQ(id, NetworkViewID::GetUnassignedViewID());

    // 16 bits announcing the 32-bit form.
    BitStream announced;
    announced.WriteBit(true);
    announced.WriteBit(false);
    announced.WriteBits(reinterpret_cast<const uint8_t*>("\x00\x00"), 14);
    EXPECT_FALSE(id.Read(announced));

    // The 64-bit form needs 62 bits after its two size bits and carries no fields.
    BitStream widest;
    widest.WriteBit(true);
    widest.WriteBit(true);
    widest.WriteBit(false);
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    widest.WriteBits(ones, 61);
    ASSERT_TRUE(id.Read(widest));
    EXPECT_EQ(id, NetworkViewID::SceneID(0, 0));
    BitStream widestShort;
    widestShort.WriteBit(true);
    widestShort.WriteBit(true);
    widestShort.WriteBits(ones, 61);
    EXPECT_FALSE(id.Read(widestShort));
}

TEST(NetworkViewID, TextsNameTheKind)
{
    EXPECT_EQ(NetworkViewID::SceneID(12, 3).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::AllocatedID(4294967295u).ToString(), "AllocatedID: 4294967295");
    EXPECT_EQ(NetworkViewID::GetUnassignedViewID().ToString(), "AllocatedID: 0");
}

} // namespace network_view_id_tests
