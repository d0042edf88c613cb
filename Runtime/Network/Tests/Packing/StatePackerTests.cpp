#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Network/StatePacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace state_packer_tests {

struct Pass
{
    BitStream stream;
    std::vector<uint8_t> output;
};

// One writing pass of a single float against a reference state; the output is complete once the packer is gone.
Pass WriteFloat(float value, const std::vector<uint8_t>& reference, float tolerance)
{
    Pass pass;
    {
        StatePacker packer(pass.stream, false, &pass.output, reference.data(), reference.size());
        packer.Serialize(value, tolerance);
    }
    return pass;
}

float FloatAt(const std::vector<uint8_t>& state, size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, state.data() + offset, sizeof(value));
    return value;
}

TEST(StatePacker, DriftBelowTheToleranceIsMeasuredAgainstTheValueLastSent)
{
    const std::vector<uint8_t> zero(4, 0);
    Pass first = WriteFloat(0.5f, zero, 0.5f);
    EXPECT_EQ(first.stream.GetNumberOfBitsUsed(), 1u);
    EXPECT_EQ(first.stream.GetData()[0] & 0x80, 0);
    ASSERT_EQ(first.output.size(), 4u);
    EXPECT_EQ(FloatAt(first.output, 0), 0.0f);

    Pass second = WriteFloat(1.0f, first.output, 0.5f);
    ASSERT_EQ(second.stream.GetNumberOfBitsUsed(), 33u);
    bool sent = false;
    float value = 0.0f;
    second.stream.ReadBit(sent);
    second.stream.Read(value);
    EXPECT_TRUE(sent);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(FloatAt(second.output, 0), 1.0f);
    // A longer reference leaves no room past the values in the finished output.
    EXPECT_EQ(WriteFloat(2.0f, std::vector<uint8_t>(12, 0), 0.5f).output.size(), 4u);

    // The reader rebuilds the same output states.
    std::vector<uint8_t> readState;
    float received = 42.0f;
    first.stream.ResetReadPointer();
    {
        StatePacker reader(first.stream, true, &readState, zero.data(), zero.size());
        reader.Serialize(received, 0.5f);
        EXPECT_TRUE(reader.IsOK());
    }
    EXPECT_EQ(received, 0.0f);
    EXPECT_EQ(readState, first.output);
}

// One value of each kind, written or read in the same order.
struct Fields
{
    int32_t count = 0;
    int32_t level = 0;
    Vector3f position;
    std::string name;
    NetworkViewID id;
    bool open = false;
};

void SerializeFields(StatePacker& packer, Fields& fields)
{
    packer.Serialize(fields.count);
    packer.Serialize(fields.level);
    packer.Serialize(fields.position, 0.0f);
    packer.Serialize(fields.name);
    packer.Serialize(fields.id);
    packer.Serialize(fields.open);
}

TEST(StatePacker, AnEmptyReferenceSendsNonZerosInFullAndZerosAsOneBit)
{
    Fields sent{0, 3, Vector3f{0.0f, 2.0f, 0.0f}, "gate", NetworkViewID::AllocatedID(20), true};

    Pass pass;
    {
        StatePacker writer(pass.stream, false, &pass.output, nullptr, 0);
        SerializeFields(writer, sent);
        EXPECT_TRUE(writer.HasChanged());
    }
    // 0 | 1+32 | 0, 1+32, 0 | 1+32+32 | 1+16 | 1
    EXPECT_EQ(pass.stream.GetNumberOfBitsUsed(), 1u + 33 + 1 + 33 + 1 + 65 + 17 + 1);
    EXPECT_EQ(pass.output.size(), 4u + 4 + 12 + 4 + 4 + 12 + 1);

    Fields back{9, 9, Vector3f{9.0f, 9.0f, 9.0f}, "x", NetworkViewID(), false};
    std::vector<uint8_t> readState;
    {
        StatePacker reader(pass.stream, true, &readState, nullptr, 0);
        SerializeFields(reader, back);
        EXPECT_TRUE(reader.IsOK());
    }
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.position.x, 0.0f);
    EXPECT_EQ(back.position.y, 2.0f);
    EXPECT_EQ(back.name, "gate");
    EXPECT_EQ(back.id, sent.id);
    EXPECT_TRUE(back.open);
    EXPECT_EQ(readState, pass.output);

    // Against its own output nothing changed: one bit per value, booleans as themselves.
    Pass again;
    {
        StatePacker unchanged(again.stream, false, &again.output, pass.output.data(), pass.output.size());
        SerializeFields(unchanged, sent);
        EXPECT_FALSE(unchanged.HasChanged());
    }
    EXPECT_EQ(again.stream.GetNumberOfBitsUsed(), 8u);
    EXPECT_EQ(again.output, pass.output);
}

TEST(StatePacker, AShortStreamClearsOkAndKeepsWhatCouldNotBeRead)
{
    // Reference mode: the change bit says "sent" but the value is missing.
    BitStream stream;
    stream.WriteBit(true);
    stream.Write(static_cast<uint16_t>(1));
    int32_t value = 5;
    std::vector<uint8_t> output;
    StatePacker reader(stream, true, &output, nullptr, 0);
    reader.Serialize(value);
    EXPECT_FALSE(reader.IsOK());
    EXPECT_EQ(value, 5);

    // Plain mode: a text whose bytes are cut off reads as empty.
    BitStream text;
    text.Write(static_cast<uint32_t>(10));
    text.WriteBytes("abc", 3);
    std::string name = "kept";
    StatePacker plain(text, true);
    plain.Serialize(name);
    EXPECT_FALSE(plain.IsOK());
    EXPECT_EQ(name, "");

    // An empty stream in reference mode: no change bit, the previous value stands.
    BitStream empty;
    const int32_t previous = 77;
    std::vector<uint8_t> reference(sizeof(previous));
    std::memcpy(reference.data(), &previous, sizeof(previous));
    StatePacker fromEmpty(empty, true, &output, reference.data(), reference.size());
    fromEmpty.Serialize(value);
    EXPECT_FALSE(fromEmpty.IsOK());
    EXPECT_EQ(value, 77);
}

TEST(StatePacker, PlainModeWritesEveryValueInFull)
{
    BitStream stream;
    uint8_t byte = 0xA5;
    int16_t shortValue = -2;
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t block[3] = {1, 2, 3};
    StatePacker writer(stream, false);
    writer.Serialize(byte);
    writer.Serialize(shortValue);
    writer.Serialize(rotation, 0.1f);
    writer.Serialize(block, 3);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 8u + 16 + 128 + 24);
    EXPECT_EQ(stream.GetData()[1], 0xFF); // -2 in network order
    EXPECT_EQ(stream.GetData()[2], 0xFE);

    uint8_t byteBack = 0;
    int16_t shortBack = 0;
    Quaternionf rotationBack;
    uint8_t blockBack[3] = {};
    StatePacker reader(stream, true);
    reader.Serialize(byteBack);
    reader.Serialize(shortBack);
    reader.Serialize(rotationBack, 0.1f);
    reader.Serialize(blockBack, 3);
    EXPECT_TRUE(reader.IsOK());
    EXPECT_EQ(byteBack, 0xA5);
    EXPECT_EQ(shortBack, -2);
    EXPECT_EQ(rotationBack.w, 1.0f);
    EXPECT_EQ(blockBack[2], 3);
    reader.Serialize(blockBack, 1);
    EXPECT_FALSE(reader.IsOK());
}

} // namespace state_packer_tests
