#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
std::vector<uint32_t> Words(const GfxBuffer* buffer)
{
    const RecordingGfxBuffer* recording = static_cast<const RecordingGfxBuffer*>(buffer);
    std::vector<uint32_t> words(recording->bytes.size() / 4);
    std::memcpy(words.data(), recording->bytes.data(), words.size() * 4);
    return words;
}

class CountedData : public SharedGfxData
{
public:
    explicit CountedData(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountedData() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};
} // namespace

TEST(DeviceDefaultStreams, GrowToPowersOfTwoAndNeverShrink)
{
    RecordingGfxDevice device;
    uint32_t stride = 0;
    GfxBuffer* stream = device.GetDefaultVertexStream(kDefaultStreamWhiteColor, 5, stride);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stride, 8u);
    const std::vector<std::string> firstUpload = {"CreateVertexBuffer", "UpdateBuffer 0,1,64,0"};
    EXPECT_EQ(device.TakeCalls(), firstUpload);
    std::vector<uint32_t> words = Words(stream);
    ASSERT_EQ(words.size(), 16u);
    for (size_t element = 0; element < 8; ++element) {
        EXPECT_EQ(words[element * 2], 0xFFFFFFFFu);
        EXPECT_EQ(words[element * 2 + 1], 0u);
    }

    EXPECT_EQ(device.GetDefaultVertexStream(kDefaultStreamWhiteColor, 8, stride), stream);
    EXPECT_EQ(device.GetDefaultVertexStream(kDefaultStreamWhiteColor, 2, stride), stream);
    EXPECT_TRUE(device.TakeCalls().empty()) << "large enough: nothing uploaded";

    device.GetDefaultVertexStream(kDefaultStreamWhiteColor, 9, stride);
    EXPECT_EQ(device.TakeCalls(), std::vector<std::string>{"UpdateBuffer 0,1,128,0"});
}

TEST(DeviceDefaultStreams, ZeroVerticesActAsOne)
{
    RecordingGfxDevice device;
    uint32_t stride = 0;
    GfxBuffer* stream = device.GetDefaultVertexStream(kDefaultStreamNormalTangent, 0, stride);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(device.TakeCalls(), (std::vector<std::string>{"CreateVertexBuffer", "UpdateBuffer 0,1,8,0"}));
    EXPECT_EQ(Words(stream), (std::vector<uint32_t>{0x00FF0000u, 0x000000FFu})) << "+Z then +X";
    device.GetDefaultVertexStream(kDefaultStreamNormalTangent, 1, stride);
    EXPECT_TRUE(device.TakeCalls().empty());
}

TEST(DeviceDefaultStreams, NormalsFollowTheVertexColourByteOrder)
{
    GpuCaps caps;
    caps.Initialize();
    caps.needsBGRAVertexColors = true;
    RecordingGfxDevice device(&caps);
    uint32_t stride = 0;
    GfxBuffer* stream = device.GetDefaultVertexStream(kDefaultStreamNormalTangent, 1, stride);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Words(stream), (std::vector<uint32_t>{0x000000FFu, 0x00FF0000u}));
}

TEST(DeviceDefaultStreams, NoBufferWhenTheDeviceMakesNone)
{
    RecordingGfxDevice device;
    device.failBufferCreation = true;
    uint32_t stride = 0;
    EXPECT_EQ(device.GetDefaultVertexStream(kDefaultStreamWhiteColor, 4, stride), nullptr);
    EXPECT_EQ(device.GetDefaultVertexStream(kDefaultStreamKindCount, 4, stride), nullptr);
    EXPECT_EQ(device.GetDefaultVertexStream(-1, 4, stride), nullptr);
}

TEST(DeviceBuffers, DeviceLossReleasesListedBuffersByUsage)
{
    RecordingGfxDevice device;
    RecordingGfxBuffer* buffers[4];
    const int usages[4] = {kGfxBufferUsageStatic, kGfxBufferUsageDynamic, kGfxBufferUsageStream,
                           kGfxBufferUsageStreamOutput};
    for (int index = 0; index < 4; ++index) {
        GfxBuffer* buffer = index % 2 ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        device.UpdateBuffer(buffer, usages[index], 1, 16, nullptr, 0);
        buffers[index] = static_cast<RecordingGfxBuffer*>(buffer);
        EXPECT_TRUE(buffer->IsInList());
    }
    device.ReleaseDynamicBuffers();
    EXPECT_EQ(buffers[0]->releaseCount, 0);
    EXPECT_EQ(buffers[1]->releaseCount, 1);
    EXPECT_EQ(buffers[2]->releaseCount, 1);
    EXPECT_EQ(buffers[3]->releaseCount, 0);

    device.DeleteBuffer(buffers[1]);
    device.ReleaseAllBuffers();
    EXPECT_EQ(buffers[0]->releaseCount, 1);
    EXPECT_EQ(buffers[2]->releaseCount, 2);
    EXPECT_EQ(buffers[3]->releaseCount, 1);
    device.DeleteBuffer(buffers[0]);
    device.DeleteBuffer(buffers[2]);
    device.DeleteBuffer(buffers[3]);
}

TEST(DeviceBuffers, SharedDataIsDestroyedByTheLastRelease)
{
    RecordingGfxDevice device;
    int destroyed = 0;
    struct Release
    {
        void (GfxDevice::*release)(SharedGfxData*);
        int label;
    };
    const Release releases[] = {{&GfxDevice::ReleaseVertexData, kMemVertexData},
                                {&GfxDevice::ReleaseTextureData, kMemTexture},
                                {&GfxDevice::ReleaseSharedJobData, kMemTempJobAlloc}};
    for (const Release& release : releases) {
        CountedData* data = NewWithLabel<CountedData>(release.label, &destroyed);
        data->AddRef();
        (device.*release.release)(data);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(data->GetRefCount(), 1);
        (device.*release.release)(data);
        EXPECT_EQ(destroyed, 1);
        destroyed = 0;
    }
    device.ReleaseVertexData(nullptr);
}
