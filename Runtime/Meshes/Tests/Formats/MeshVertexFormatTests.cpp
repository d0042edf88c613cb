#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Hands out a distinct declaration per call and keeps every layout it was asked for.
class DeclarationDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        requested.push_back(layout);
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(requested.size()) * 16);
    }
    std::vector<VertexChannelsLayout> requested;
};

// Makes its declarations through a declaration cache, as the real devices do: each one is a heap copy of its
// layout, freed with the cache.
class CachingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_Cache.GetVertexDecl(layout);
    }
    int created = 0;

private:
    static VertexDeclaration* Create(void* owner, const VertexChannelsLayout& layout)
    {
        ++static_cast<CachingDevice*>(owner)->created;
        return reinterpret_cast<VertexDeclaration*>(new VertexChannelsLayout(layout));
    }
    static void Destroy(void*, VertexDeclaration* declaration)
    {
        delete reinterpret_cast<VertexChannelsLayout*>(declaration);
    }
    VertexDeclarationCache m_Cache{this, &Create, &Destroy};
};

VertexChannelsLayout LayoutOf(uint32_t channels, const VertexStreamsLayout& streams)
{
    VertexData data;
    data.UpdateStreams(1, channels, 0, streams, kDefaultChannelFormats);
    return data.GetChannelsLayout();
}

ChannelInfo Channel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    return ChannelInfo{stream, offset, format, dimension};
}

bool operator==(const ChannelInfo& a, const ChannelInfo& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}

constexpr uint32_t kPosition = 1u << kShaderChannelVertex;
constexpr uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr uint32_t kColor = 1u << kShaderChannelColor;
constexpr uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kShaderChannelTexCoord1;
constexpr uint32_t kTangent = 1u << kShaderChannelTangent;
} // namespace

TEST(MeshVertexFormatTests, IdenticalLayoutsShareOneFormat)
{
    MeshVertexFormatManager manager;
    const VertexChannelsLayout layout = LayoutOf(kPosition | kNormal | kUV0, kDefaultStreamsLayout);
    MeshVertexFormat* first = manager.GetVertexFormat(layout);
    EXPECT_EQ(first->GetIdentifier(), 1);
    EXPECT_EQ(manager.GetVertexFormat(layout), first);
    EXPECT_EQ(manager.GetDefaultVertexFormat(kPosition | kNormal | kUV0), first);
    EXPECT_EQ(first->GetStreamCount(), 1);
    EXPECT_EQ(first->GetAvailableChannels(), kPosition | kNormal | kUV0);
    EXPECT_EQ(first->GetLayout().channels[kShaderChannelTexCoord0].offset, 24);

    VertexChannelsLayout moved = layout;
    moved.channels[kShaderChannelTexCoord0].offset = 28;
    MeshVertexFormat* second = manager.GetVertexFormat(moved);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetIdentifier(), 2);
    EXPECT_EQ(manager.GetFormatCount(), 2u);
    EXPECT_EQ(MeshVertexFormat(7, LayoutOf(kPosition | kColor, kSkinnedStreamsLayout)).GetStreamCount(), 2);
    EXPECT_EQ(MeshVertexFormat(7, VertexChannelsLayout{}).GetStreamCount(), 1);
}

TEST(MeshVertexFormatTests, MissingChannelsReadDefaultStreamsAfterTheMeshStreams)
{
    GpuCaps caps;
    caps.defaultStreamChannelMask = kNormal | kColor | kTangent;
    DeclarationDevice device(&caps);
    MeshVertexFormat format(1, LayoutOf(kPosition | kUV0, kDefaultStreamsLayout));

    const VertexChannelsLayout colorOnly = format.BuildDeclarationLayout(kPosition | kColor, nullptr);
    EXPECT_TRUE(colorOnly.channels[kShaderChannelColor] == Channel(1, 0, kChannelFormatColor, 4));

    const VertexChannelsLayout all =
        format.BuildDeclarationLayout(kPosition | kNormal | kColor | kUV1 | kTangent, nullptr);
    EXPECT_TRUE(all.channels[kShaderChannelVertex] == format.GetLayout().channels[kShaderChannelVertex]);
    // Normal and tangent share one default stream, numbered after the colour's.
    EXPECT_TRUE(all.channels[kShaderChannelNormal] == Channel(1, 0, kChannelFormatColor, 4));
    EXPECT_TRUE(all.channels[kShaderChannelColor] == Channel(2, 0, kChannelFormatColor, 4));
    EXPECT_TRUE(all.channels[kShaderChannelTangent] == Channel(1, 4, kChannelFormatColor, 4));
    // A missing texture-coordinate set reads the nearest lower one; UV0 itself was not asked for.
    EXPECT_TRUE(all.channels[kShaderChannelTexCoord1] == format.GetLayout().channels[kShaderChannelTexCoord0]);
    EXPECT_EQ(all.channels[kShaderChannelTexCoord0].dimension, 0);

    // The draw's streams get the device's default buffers at the same indices.
    VertexStreamSource streams[kMaxDrawStreams] = {};
    const int count = AddDefaultVertexStreams(device, streams, 1, 10, kPosition | kNormal | kColor | kTangent,
                                              format.GetAvailableChannels());
    EXPECT_EQ(count, 3);
    EXPECT_NE(streams[1].buffer, nullptr);
    EXPECT_NE(streams[2].buffer, nullptr);
    EXPECT_NE(streams[1].buffer, streams[2].buffer);
    EXPECT_EQ(streams[1].stride, kDefaultVertexStreamStride);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(streams[2].buffer)->bytes.size() % kDefaultVertexStreamStride, 0u);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(streams[2].buffer)->bytes[0], 0xFF); // white colour
    // Channels the device does not require stay unfed.
    EXPECT_EQ(AddDefaultVertexStreams(device, streams, 1, 10, kUV1, format.GetAvailableChannels()), 1);
    const int ranges[3] = {4, 5, 6};
    EXPECT_EQ(AddDefaultVertexStreamsForRange(device, streams, 1, ranges, kColor, format.GetAvailableChannels()), 2);
}

TEST(MeshVertexFormatTests, SecondMeshStreamsFollowAndItsChannelsWin)
{
    GpuCaps caps;
    DeclarationDevice device(&caps);
    MeshVertexFormat format(1, LayoutOf(kPosition | kNormal | kColor | kUV0, kSkinnedStreamsLayout));
    MeshVertexFormat second(2, LayoutOf(kNormal | kUV1, kDefaultStreamsLayout));
    const VertexChannelsLayout layout =
        format.BuildDeclarationLayout(kPosition | kNormal | kColor | kUV0 | kUV1, &second);
    EXPECT_EQ(layout.channels[kShaderChannelVertex].stream, 0);
    EXPECT_EQ(layout.channels[kShaderChannelColor].stream, 1);
    EXPECT_TRUE(layout.channels[kShaderChannelNormal] == Channel(2, 0, kChannelFormatFloat, 3));
    EXPECT_TRUE(layout.channels[kShaderChannelTexCoord1] == Channel(2, 12, kChannelFormatFloat, 2));
}

TEST(MeshVertexFormatTests, RepeatedRequestsAskTheDeviceOnce)
{
    GpuCaps caps; // only colour is always bound
    DeclarationDevice device(&caps);
    MeshVertexFormat format(1, LayoutOf(kPosition | kUV0, kDefaultStreamsLayout));
    MeshVertexFormat second(2, LayoutOf(kNormal, kDefaultStreamsLayout));

    VertexDeclaration* declaration = format.GetVertexDeclaration(device, kPosition | kColor, nullptr);
    EXPECT_EQ(format.GetVertexDeclaration(device, kPosition | kColor, nullptr), declaration);
    // A missing normal is not always bound here, so asking for it changes nothing.
    EXPECT_EQ(format.GetVertexDeclaration(device, kPosition | kColor | kNormal, nullptr), declaration);
    EXPECT_EQ(device.requested.size(), 1u);
    EXPECT_TRUE(device.requested[0].channels[kShaderChannelColor] == Channel(1, 0, kChannelFormatColor, 4));

    VertexDeclaration* withSecond = format.GetVertexDeclaration(device, kPosition | kNormal, &second);
    EXPECT_NE(withSecond, declaration);
    VertexDeclaration* uv = format.GetVertexDeclaration(device, kPosition | kUV1, nullptr);
    EXPECT_EQ(format.GetVertexDeclaration(device, kPosition | kNormal, &second), withSecond);
    EXPECT_EQ(format.GetVertexDeclaration(device, kPosition | kUV1, nullptr), uv);
    EXPECT_EQ(device.requested.size(), 3u);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 3u);
}

TEST(MeshVertexFormatTests, DeclarationsOfADeviceThatWentAwayAreNotHandedOut)
{
    GpuCaps caps;
    MeshVertexFormat format(1, LayoutOf(kPosition | kNormal, kDefaultStreamsLayout));
    auto first = std::make_unique<CachingDevice>(&caps);
    VertexDeclaration* old = format.GetVertexDeclaration(*first, kPosition | kNormal, nullptr);
    ASSERT_NE(old, nullptr);
    // A device going away with no declarations leaves the formats' ones alone.
    std::make_unique<CachingDevice>(&caps).reset();
    EXPECT_EQ(format.GetVertexDeclaration(*first, kPosition | kNormal, nullptr), old);
    EXPECT_EQ(first->created, 1);

    // The device is replaced (its declarations freed): the next draw's declaration comes from the new one.
    first.reset();
    CachingDevice second(&caps);
    VertexDeclaration* fresh = format.GetVertexDeclaration(second, kPosition | kNormal, nullptr);
    EXPECT_EQ(second.created, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(*reinterpret_cast<VertexChannelsLayout*>(fresh) ==
                format.BuildDeclarationLayout(kPosition | kNormal, nullptr));
    EXPECT_EQ(format.GetVertexDeclaration(second, kPosition | kNormal, nullptr), fresh);
    EXPECT_EQ(second.created, 1);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 1u);
}
