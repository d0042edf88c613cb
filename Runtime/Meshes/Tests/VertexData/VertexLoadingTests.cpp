#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
struct StoredChannel
{
    uint8_t stream, offset, format, dimension;
};

// The stored form: channel mask, vertex count, the channel list, then the data bytes padded to 4.
dynamic_array<uint8_t> StoredVertexData(uint32_t channels, uint32_t vertexCount, const std::vector<StoredChannel>& list,
                                        const std::vector<uint8_t>& data)
{
    ByteBuilder bytes;
    bytes.Put(channels).Put(vertexCount).Put(int32_t(list.size()));
    for (const StoredChannel& channel : list)
        bytes.Put(channel.stream).Put(channel.offset).Put(channel.format).Put(channel.dimension);
    bytes.Put(int32_t(data.size()));
    bytes.bytes.insert(bytes.bytes.end(), data.begin(), data.end());
    return bytes.Pad().Array();
}

void Read(VertexData& data, const dynamic_array<uint8_t>& stored)
{
    MemoryCacheReader cache(stored);
    BinaryStreamReader reader(0);
    reader.GetCache().InitRead(cache, 0, stored.size());
    reader.Transfer(data, "m_VertexData");
}

std::vector<uint8_t> Sequence(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(index + 1);
    return bytes;
}
} // namespace

TEST(VertexLoadingTests, SixEntriesPutTheTangentInChannelSevenAndWidenOneByteColours)
{
    const std::vector<StoredChannel> list = {
        {0, 0, kChannelFormatFloat, 3},  {0, 0, 0, 0}, {0, 12, kChannelFormatColor, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 16, kChannelFormatFloat, 4},
    };
    VertexData data;
    Read(data, StoredVertexData(0x23, 2, list, Sequence(64)));
    EXPECT_EQ(data.GetChannelMask(), 0x85u);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).dimension, 4);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 16);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    ASSERT_TRUE(data.IsDataReadable());
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 64), Sequence(64));
}

TEST(VertexLoadingTests, EmptyListTakesTheOldChannelBitsInDefaultFormats)
{
    VertexData data;
    Read(data, StoredVertexData(0x23 | 0x40, 1, {}, Sequence(40)));
    EXPECT_EQ(data.GetChannelMask(), 0x83u);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).format, kChannelFormatFloat);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).dimension, 4);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 24);
    EXPECT_EQ(data.GetStream(0).stride, 40);
}

TEST(VertexLoadingTests, EightEntriesRoundTripThroughTheWriter)
{
    VertexData source;
    ASSERT_TRUE(source.Resize(3, 0x8F, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
    const std::vector<uint8_t> bytes = Sequence(source.GetDataSize());
    std::memcpy(source.GetDataPtr(), bytes.data(), bytes.size());
    dynamic_array<uint8_t> stored;
    {
        MemoryCacheWriter cache(stored);
        BinaryStreamWriter writer(0);
        writer.SetCacheWriter(cache);
        writer.Transfer(source, "m_VertexData");
        ASSERT_TRUE(writer.CompleteWriting());
    }
    EXPECT_EQ(stored.size(), 4 + 4 + 4 + 32 + 4 + 164 + 0u);
    VertexData read;
    Read(read, stored);
    EXPECT_EQ(read.GetChannelsLayout(), source.GetChannelsLayout());
    EXPECT_EQ(read.GetStream(1), source.GetStream(1));
    EXPECT_EQ(std::vector<uint8_t>(read.GetDataPtr(), read.GetDataPtr() + read.GetDataSize()), bytes);

    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(source, "m_VertexData");
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "VertexData");
    EXPECT_STREQ(root.FindChildByPath("m_Channels").FindChildByPath("Array").FindChildByPath("data").Type(),
                 "ChannelInfo");
    EXPECT_STREQ(root.FindChildByPath("m_DataSize").Type(), "TypelessData");
}

TEST(VertexLoadingTests, SwappedReaderLeavesChannelBytesAndDataAsStored)
{
    ByteBuilder bytes;
    bytes.bigEndian = true;
    bytes.Put(uint32_t(1)).Put(uint32_t(1)).Put(int32_t(8));
    bytes.Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(kChannelFormatFloat)).Put(uint8_t(3));
    for (int channel = 1; channel < 8; ++channel)
        bytes.Put(uint32_t(0));
    bytes.Put(int32_t(12));
    for (uint8_t byte : Sequence(12))
        bytes.Put(byte);
    const dynamic_array<uint8_t> stored = bytes.Array();
    MemoryCacheReader cache(stored);
    SwappedBinaryStreamReader reader(kSwapByteOrder);
    reader.GetCache().InitRead(cache, 0, stored.size());
    VertexData data;
    reader.Transfer(data, "m_VertexData");
    EXPECT_EQ(data.GetChannelMask(), 1u);
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).dimension, 3);
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 12), Sequence(12));
}

TEST(VertexLoadingTests, UnknownChannelCountLeavesNoChannelsButReadsTheBytes)
{
    VertexData data;
    ReportCapture capture;
    Read(data, StoredVertexData(0x01, 2, std::vector<StoredChannel>(7, {0, 0, kChannelFormatFloat, 3}), Sequence(24)));
    EXPECT_TRUE(capture.Contains("Unknown shader channel count"));
    EXPECT_EQ(data.GetChannelMask(), 0u);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        EXPECT_EQ(data.GetChannel(channel).dimension, 0);
    EXPECT_EQ(data.GetDataSize(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 24), Sequence(24));
}

TEST(VertexLoadingTests, ChannelNamingAStreamFormatOrDimensionThatDoesNotExistIsRefused)
{
    const StoredChannel invalid[] = {{4, 0, kChannelFormatFloat, 3}, {0, 0, 5, 3}, {0, 0, kChannelFormatFloat, 200}};
    for (const StoredChannel& channel : invalid) {
        std::vector<StoredChannel> list(8, {0, 0, 0, 0});
        list[0] = channel;
        VertexData data;
        ReportCapture capture;
        Read(data, StoredVertexData(0x01, 2, list, Sequence(24)));
        EXPECT_TRUE(capture.Contains("Invalid vertex channel description"));
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetVertexSize(), 0u);
    }
}

// The block's real size is checked before every access: a stored size short of the layout never leads to a
// read or write past the block (the address sanitizer flavour sees the block's exact bounds).
TEST(VertexLoadingTests, BlockSmallerThanItsLayoutLeavesEveryChannelUnreadable)
{
    std::vector<StoredChannel> list(8, {0, 0, 0, 0});
    list[0] = {0, 0, kChannelFormatFloat, 3};
    list[2] = {1, 0, kChannelFormatColor, 4};
    VertexData data;
    Read(data, StoredVertexData(0x05, 100, list, Sequence(40))); // the layout needs 1200 + 400 bytes
    EXPECT_EQ(data.GetDataSize(), 40u);
    EXPECT_FALSE(data.IsDataReadable());
    uint32_t stride = 0;
    EXPECT_EQ(data.GetChannelData(kShaderChannelVertex, 0, stride), nullptr);
    EXPECT_EQ(stride, 1u);

    data.FillChannelDefaults(0, 100, 0x05);
    data.SwapEndianness();
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 40), Sequence(40));

    std::vector<float> positions(300, -1.0f);
    VertexData wrapped;
    wrapped.WrapChannel(positions.data(), 100, kShaderChannelVertex, kChannelFormatFloat, 3);
    {
        ReportCapture capture;
        CopyVertexDataChannels(100, 0x01, data, wrapped);
        EXPECT_TRUE(capture.Contains("Vertex data is smaller than its channel layout"));
    }
    EXPECT_EQ(positions[0], -1.0f);

    // A copy (as a mesh edit makes) takes the 40 bytes as they are, not a block for the claimed vertex count.
    VertexData copy(data, data.GetChannelMask());
    EXPECT_EQ(copy.GetChannelMask(), 0x05u);
    EXPECT_EQ(copy.GetDataSize(), 40u);
    EXPECT_FALSE(copy.IsDataReadable());
    EXPECT_EQ(std::vector<uint8_t>(copy.GetDataPtr(), copy.GetDataPtr() + 40), Sequence(40));
    VertexData partial(data, 0x01);
    EXPECT_EQ(partial.GetDataPtr(), nullptr);
    // Growing the same layout keeps what the block held and zeroes the rest.
    ASSERT_TRUE(data.Resize(100, 0, 0, data.GetStreamsLayout(), data.GetChannelFormats()));
    ASSERT_TRUE(data.IsDataReadable());
    EXPECT_EQ(data.GetDataPtr()[39], 40);
    EXPECT_EQ(data.GetDataPtr()[40], 0);
}

TEST(VertexLoadingTests, StoredSizeBeyondTheInputIsNotAllocated)
{
    dynamic_array<uint8_t> stored = StoredVertexData(0x01, 2, {}, Sequence(24));
    // Claim far more bytes than follow.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(stored.data() + 12, &huge, sizeof(huge));
    VertexData data;
    ReportCapture capture;
    Read(data, stored);
    EXPECT_EQ(data.GetDataSize(), 0u);
    EXPECT_FALSE(data.IsDataReadable());
}
