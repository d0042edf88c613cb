#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kPositionNormalUV = 0x0B;
constexpr uint32_t kSkinnedChannels = 0x8F; // position, normal, colour, UV0, tangent

float ReadFloatAt(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void WriteFloatAt(uint8_t* bytes, float value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

// Writes i * 10 + component into every Float component of one channel.
void FillChannel(VertexData& data, int channel)
{
    for (uint32_t vertex = 0; vertex < data.GetVertexCount(); ++vertex) {
        uint32_t stride = 0;
        uint8_t* bytes = data.GetChannelData(channel, vertex, stride);
        ASSERT_NE(bytes, nullptr);
        for (uint32_t component = 0; component < data.GetChannel(channel).dimension; ++component)
            WriteFloatAt(bytes + component * 4, float(vertex * 10 + component));
    }
}
} // namespace

TEST(VertexLayoutTests, DefaultLayoutPacksChannelsIntoOneStream)
{
    VertexData data;
    EXPECT_EQ(data.UpdateStreams(10, kPositionNormalUV, 0, kDefaultStreamsLayout, kDefaultChannelFormats), 320u);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 24);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(0).channelMask, kPositionNormalUV);
    for (int stream = 1; stream < kMaxVertexStreams; ++stream)
        EXPECT_EQ(data.GetStream(stream).channelMask, 0u);
    EXPECT_EQ(data.GetChannelMask(), kPositionNormalUV);
    EXPECT_EQ(data.GetDataPtr(), nullptr); // the description only
}

TEST(VertexLayoutTests, SkinnedLayoutStartsTheSecondStreamOnSixteenBytes)
{
    VertexData data;
    EXPECT_EQ(data.UpdateStreams(3, kSkinnedChannels, 0, kSkinnedStreamsLayout, kDefaultChannelFormats), 164u);
    EXPECT_EQ(data.GetStream(0).stride, 40);
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 24);
    EXPECT_EQ(data.GetStream(1).stride, 12);
    EXPECT_EQ(data.GetStream(1).offset, 128u);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).stream, 1);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 4);
    EXPECT_EQ(data.GetVertexSize(), 52u);
}

TEST(VertexLayoutTests, StreamWithoutWantedChannelTakesNoSpace)
{
    const VertexStreamsLayout streams = {{0x01, 0x10, 0x02, 0}};
    VertexData data;
    // Stream 0 ends at 3 x 12 = 36; stream 1 selects only the absent UV1, so stream 2 follows at 48.
    EXPECT_EQ(data.UpdateStreams(3, 0x03, 0, streams, kDefaultChannelFormats), 48u + 36u);
    EXPECT_EQ(data.GetStream(1), StreamInfo());
    EXPECT_EQ(data.GetStream(2).offset, 48u);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).stream, 2);
    // A wanted channel that no stream holds is dropped with an all-zero description.
    data.UpdateStreams(3, 0x80, 0, streams, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannelMask(), 0x03u);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).dimension, 0);
}

TEST(VertexLayoutTests, ResizeToZeroFreesTheBlockAndKeepsTheDescription)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(4, kPositionNormalUV, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    ASSERT_NE(data.GetDataPtr(), nullptr);
    ASSERT_TRUE(data.Resize(0, 0, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), kPositionNormalUV);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    uint32_t stride = 0;
    EXPECT_EQ(data.GetChannelData(kShaderChannelVertex, 0, stride), nullptr);
    EXPECT_EQ(stride, 1u);
}

TEST(VertexLayoutTests, ResizeKeepsValuesOfChannelsThatStay)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x01, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    FillChannel(data, kShaderChannelVertex);

    // A new channel moves the positions to a new layout; the normal reads zero.
    ASSERT_TRUE(data.Resize(3, 0x02, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    // More vertices with the same layout grow the block in place; the new vertices read zero.
    ASSERT_TRUE(data.Resize(5, 0, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < 5; ++vertex) {
        uint32_t stride = 0;
        const uint8_t* position = data.GetChannelData(kShaderChannelVertex, vertex, stride);
        const uint8_t* normal = data.GetChannelData(kShaderChannelNormal, vertex, stride);
        ASSERT_NE(position, nullptr);
        EXPECT_EQ(stride, 24u);
        for (uint32_t component = 0; component < 3; ++component) {
            EXPECT_EQ(ReadFloatAt(position + component * 4), vertex < 3 ? float(vertex * 10 + component) : 0.0f);
            EXPECT_EQ(ReadFloatAt(normal + component * 4), 0.0f);
        }
    }

    // Widening the positions to four Float components keeps the three and zeroes the fourth.
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kShaderChannelVertex] = {kChannelFormatFloat, 4};
    ASSERT_TRUE(data.Resize(5, 0x01, 0, kDefaultStreamsLayout, formats));
    uint32_t stride = 0;
    const uint8_t* position = data.GetChannelData(kShaderChannelVertex, 1, stride);
    EXPECT_EQ(ReadFloatAt(position), 10.0f);
    EXPECT_EQ(ReadFloatAt(position + 8), 12.0f);
    EXPECT_EQ(ReadFloatAt(position + 12), 0.0f);
}

TEST(VertexLayoutTests, RestrictedCopyKeepsRequestedChannelsInTheirStreams)
{
    VertexData source;
    ASSERT_TRUE(source.Resize(3, kSkinnedChannels, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
    FillChannel(source, kShaderChannelNormal);

    VertexData copy(source, 0x02 | 0x40); // normal and the absent UV3
    EXPECT_EQ(copy.GetChannelMask(), 0x02u);
    EXPECT_EQ(copy.GetVertexCount(), 3u);
    uint32_t stride = 0;
    const uint8_t* normal = copy.GetChannelData(kShaderChannelNormal, 2, stride);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(ReadFloatAt(normal + 4), 21.0f);

    VertexData whole(source, source.GetChannelMask());
    EXPECT_EQ(whole.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(whole.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);
}

TEST(VertexLayoutTests, WrappedChannelIsAPackedViewThatIsNeverFreed)
{
    std::vector<float> values(6, 7.0f);
    {
        VertexData wrapped;
        wrapped.WrapChannel(values.data(), 2, kShaderChannelTexCoord1, kChannelFormatFloat, 3);
        EXPECT_EQ(wrapped.GetStream(0).stride, 12);
        EXPECT_EQ(wrapped.GetDataSize(), 24u);
        EXPECT_EQ(wrapped.GetChannelMask(), 1u << kShaderChannelTexCoord1);
        uint32_t stride = 0;
        EXPECT_EQ(wrapped.GetChannelData(kShaderChannelTexCoord1, 1, stride),
                  reinterpret_cast<uint8_t*>(values.data() + 3));
    }
    EXPECT_EQ(values[5], 7.0f); // still the caller's
}

TEST(VertexLayoutTests, FillChannelDefaultsWritesWhiteColoursAndZeroElsewhere)
{
    struct Case
    {
        ChannelFormatAndDimension color;
        std::vector<uint8_t> expectedColor;
    };
    const Case cases[] = {
        {{kChannelFormatColor, 4}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{kChannelFormatFloat, 4}, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}},
        {{kChannelFormatHalf, 2}, {0x00, 0x3C, 0x00, 0x3C}},
    };
    for (const Case& test : cases) {
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelColor] = test.color;
        VertexData data;
        ASSERT_TRUE(data.Resize(3, 0x05, 0, kDefaultStreamsLayout, formats));
        std::memset(data.GetDataPtr(), 0x11, data.GetDataSize());
        data.FillChannelDefaults(1, 2, 0x05);
        uint32_t stride = 0;
        const uint8_t* color = data.GetChannelData(kShaderChannelColor, 2, stride);
        EXPECT_EQ(std::vector<uint8_t>(color, color + test.expectedColor.size()), test.expectedColor);
        EXPECT_EQ(ReadFloatAt(data.GetChannelData(kShaderChannelVertex, 1, stride)), 0.0f);
        EXPECT_EQ(data.GetChannelData(kShaderChannelVertex, 0, stride)[0], 0x11); // before the range
        // A range past the vertex count writes nothing.
        data.GetChannelData(kShaderChannelVertex, 2, stride)[8] = 0x22;
        data.FillChannelDefaults(2, 2, 0x01);
        EXPECT_EQ(data.GetChannelData(kShaderChannelVertex, 2, stride)[8], 0x22);
    }
}

TEST(VertexLayoutTests, SwapEndiannessReversesFloatAndHalfComponentsOnly)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kShaderChannelTexCoord0] = {kChannelFormatHalf, 2};
    VertexData data;
    ASSERT_TRUE(data.Resize(1, 0x0D, 0, kDefaultStreamsLayout, formats)); // position, colour, half UV
    uint8_t* bytes = data.GetDataPtr();
    for (uint32_t index = 0; index < data.GetStream(0).stride; ++index)
        bytes[index] = static_cast<uint8_t>(index);
    data.SwapEndianness();
    const std::vector<uint8_t> expected = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 12, 13, 14, 15, 17, 16, 19, 18};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);
}
