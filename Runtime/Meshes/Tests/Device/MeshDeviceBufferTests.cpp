#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/Tests/Support/MeshFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
// A buffer the test can mark as lost with the device.
class LosableBuffer : public RecordingGfxBuffer
{
public:
    using RecordingGfxBuffer::RecordingGfxBuffer;
    bool lost = false;
    bool NeedsRecreation() const override { return lost; }
};

// The recording device with tessellation that can be switched on and buffers that can be lost.
class MeshTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    bool tessellation = false;
    bool IsShaderActive(int stage) const override { return tessellation && (stage == 4 || stage == 5); }
    GfxBuffer* CreateIndexBuffer() override { return Make(kGfxBufferIndex, "CreateIndexBuffer"); }
    GfxBuffer* CreateVertexBuffer() override { return Make(kGfxBufferVertex, "CreateVertexBuffer"); }

private:
    GfxBuffer* Make(GfxBufferKind kind, const char* call)
    {
        (void)call;
        LosableBuffer* buffer = new LosableBuffer(kind);
        AddBufferToList(*buffer);
        created.push_back(buffer);
        return buffer;
    }

public:
    std::vector<LosableBuffer*> created;
};

std::vector<uint16_t> BufferIndices(const GfxBuffer* buffer)
{
    const auto& bytes = static_cast<const RecordingGfxBuffer*>(buffer)->bytes;
    std::vector<uint16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

std::vector<uint16_t> Slice(const std::vector<uint16_t>& values, uint32_t firstByte, uint32_t count)
{
    return std::vector<uint16_t>(values.begin() + firstByte / 2, values.begin() + firstByte / 2 + count);
}
} // namespace

class MeshDeviceBufferTests : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        MeshTest::TearDown();
        SetGfxDevice(nullptr);
    }

    int LiveBuffers() { return static_cast<int>(m_Device.created.size()) - m_Device.CountCalls("DeleteBuffer"); }

    MeshTestDevice m_Device;
};

TEST_F(MeshDeviceBufferTests, StreamsUploadToTheirOwnBuffersAndEmptyStreamsLoseThem)
{
    Mesh* mesh = NewMesh();
    VertexData& data = mesh->GetVertexData();
    // Positions and normals in stream 0, colours and UV0 in stream 1.
    ASSERT_TRUE(data.Resize(3, 0x0F, 0, kSkinnedStreamsLayout, kDefaultChannelFormats));
    SetIndices(*mesh, {0, 1, 2});
    mesh->UploadDeviceBuffers();
    const MeshDeviceBuffers& block = mesh->GetDeviceBuffers();
    ASSERT_NE(block.streams[0].buffer, nullptr);
    ASSERT_NE(block.streams[1].buffer, nullptr);
    EXPECT_EQ(block.streams[0].stride, 24u);
    EXPECT_EQ(block.streams[1].stride, 12u);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(block.streams[1].buffer)->bytes.size(), 36u);
    EXPECT_EQ(BufferIndices(block.indexBuffer), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(mesh->GetChangeFlags() & 3u, 0u);

    mesh->RemoveVertexChannel(kShaderChannelColor);
    mesh->RemoveVertexChannel(kShaderChannelTexCoord0);
    mesh->SetChannelsDirty(0x0C, false);
    mesh->UploadDeviceBuffers();
    EXPECT_EQ(block.streams[1].buffer, nullptr);
    EXPECT_EQ(block.streams[1].stride, 0u);
    EXPECT_EQ(m_Device.CountCalls("DeleteBuffer"), 1);
}

TEST_F(MeshDeviceBufferTests, EmptyMeshUploadsNothingAndGivesAnEmptyRecord)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}});
    SetIndices(*mesh, {0, 0, 0});
    mesh->UploadDeviceBuffers();
    EXPECT_EQ(LiveBuffers(), 2);
    SetPositions(*mesh, {});
    mesh->GetSharedData().indexBuffer.clear();
    mesh->GetSharedData().subMeshes[0].indexCount = 0;
    mesh->SetChangeFlags(mesh->GetChangeFlags() | 3u);
    mesh->UploadDeviceBuffers();
    EXPECT_EQ(LiveBuffers(), 0);
    MeshBuffers buffers;
    buffers.streamCount = 3;
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, 0x01));
    EXPECT_EQ(buffers.streamCount, 0u);
    EXPECT_EQ(buffers.indexBuffer, nullptr);
}

TEST_F(MeshDeviceBufferTests, QuadsAndStripsAreTriangulatedForTheDevice)
{
    struct Case
    {
        int topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> appended;
        int drawTopology;
        int tessellatedTopology;
    };
    const Case cases[] = {
        {kPrimitiveQuads,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
         kPrimitiveTriangles,
         kPrimitiveQuads},
        {kPrimitiveTriangleStrip,
         {0, 1, 2, 3, 2, 4},
         {0, 1, 2, 2, 1, 3, 2, 3, 4},
         kPrimitiveTriangleStrip,
         kPrimitiveTriangles},
        {kPrimitiveQuads, {0, 1, 2}, {}, kPrimitiveTriangles, kPrimitiveQuads},
        {kPrimitiveTriangles, {0, 1, 2}, {}, kPrimitiveTriangles, kPrimitiveTriangles},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.topology);
        Mesh* mesh = NewMesh();
        SetPositions(*mesh, std::vector<Vector3f>(8));
        SetIndices(*mesh, test.indices);
        mesh->GetSharedData().subMeshes[0].topology = test.topology;
        MeshGeometryData* held = mesh->AcquireSharedData();
        mesh->UploadDeviceBuffers();
        // The held block is not written; the ranges go into the mesh's own copy.
        EXPECT_EQ(held->subMeshes[0].triangulatedIndexCount, 0u);
        held->Release();
        const std::vector<uint16_t> uploaded = BufferIndices(mesh->GetDeviceBuffers().indexBuffer);
        const uint32_t stored = static_cast<uint32_t>(test.indices.size());
        EXPECT_EQ(Slice(uploaded, 0, stored), test.indices);
        EXPECT_EQ(std::vector<uint16_t>(uploaded.begin() + stored, uploaded.end()), test.appended);

        const DrawBufferRange range = mesh->GetSubMeshDrawRange(0, false);
        EXPECT_EQ(int(range.topology), test.drawTopology);
        const DrawBufferRange tessellated = mesh->GetSubMeshDrawRange(0, true);
        EXPECT_EQ(int(tessellated.topology), test.tessellatedTopology);
        const bool usesTriangulated = test.drawTopology != test.topology;
        const DrawBufferRange& triangulated = usesTriangulated ? range : tessellated;
        if (!test.appended.empty()) {
            EXPECT_EQ(Slice(uploaded, triangulated.firstIndexByte, triangulated.indexCount), test.appended);
        }
        const DrawBufferRange& own = usesTriangulated ? tessellated : range;
        EXPECT_EQ(own.firstIndexByte, 0u);
        EXPECT_EQ(own.indexCount, stored);
    }
}

TEST_F(MeshDeviceBufferTests, LostBuffersAreReuploadedOnlyForReadableDynamicMeshes)
{
    for (bool readable : {true, false}) {
        Mesh* mesh = NewMesh();
        SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        SetIndices(*mesh, {0, 1, 2});
        mesh->SetChangeFlags(mesh->GetChangeFlags() | kMeshDynamic);
        mesh->UploadMeshData(!readable);
        for (LosableBuffer* buffer : m_Device.created)
            buffer->lost = true;
        m_Device.ClearCalls();
        MeshBuffers buffers;
        EXPECT_TRUE(mesh->GetMeshBuffers(buffers, 0x01));
        EXPECT_EQ(m_Device.CountCalls("UpdateBuffer"), readable ? 2 : 0);
        EXPECT_EQ(buffers.streamCount, 1u);
        m_Device.created.clear();
    }
}

TEST_F(MeshDeviceBufferTests, ReducedSkinsAndTheirDeviceBuffers)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}});
    SetIndices(*mesh, {0, 1, 0});
    mesh->GetSharedData().skin.push_back(BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {3, 5, 7, 0}});
    mesh->GetSharedData().skin.push_back(BoneInfluence{{0, 0, 1, 0}, {4, 6, 8, 0}});
    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkin(2));
    ASSERT_NE(two, nullptr);
    EXPECT_NEAR(two[0].weight[0], 0.75f, 1e-6f);
    EXPECT_NEAR(two[0].weight[1], 0.25f, 1e-6f);
    EXPECT_EQ(two[0].boneIndex[1], 5);
    // No weight on the first two bones: the first takes it all.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    const auto* one = static_cast<const int32_t*>(mesh->GetSkin(1));
    EXPECT_EQ(one[0], 3);
    EXPECT_EQ(one[1], 4);
    EXPECT_EQ(mesh->GetSkin(3), nullptr);

    GfxBuffer* buffer = mesh->GetSkinBuffer(2);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(buffer)->bytes.size(), 2 * sizeof(BoneInfluence2));
    EXPECT_EQ(mesh->GetSkinBuffer(2), buffer);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(mesh->GetSkinBuffer(4))->bytes.size(), 2 * sizeof(BoneInfluence));
    // A skin shorter than the vertices is never handed to the device.
    mesh->GetSharedData().skin.resize_uninitialized(1);
    mesh->ReleaseSkinBuffers();
    mesh->ClearSkinCaches();
    EXPECT_EQ(mesh->GetSkinBuffer(1), nullptr);
}

namespace mesh_device_buffer_tests {
struct HeldSkinJob
{
    std::atomic<bool> open{false};
    std::atomic<bool> done{false};
};

void RunHeldSkinJob(void* userData)
{
    HeldSkinJob& job = *static_cast<HeldSkinJob*>(userData);
    while (!job.open.load())
        std::this_thread::yield();
    job.done.store(true);
}
} // namespace mesh_device_buffer_tests

// Two renderers skinning one mesh each hand it their job's fence: freeing the skins waits for the first job too,
// not only for the one set last.
TEST_F(MeshDeviceBufferTests, FreeingTheSkinsWaitsForEverySkinningJobOfTheMesh)
{
    CreateJobSystem(2);
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}});
    mesh->GetSharedData().skin.push_back(BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    using mesh_device_buffer_tests::HeldSkinJob;
    using mesh_device_buffer_tests::RunHeldSkinJob;
    HeldSkinJob first;
    HeldSkinJob second;
    second.open.store(true);
    JobTicket firstFence;
    JobTicket secondFence;
    SubmitJob(firstFence, &RunHeldSkinJob, &first);
    SubmitJob(secondFence, &RunHeldSkinJob, &second);
    mesh->SetSkinningFence(firstFence);
    mesh->SetSkinningFence(secondFence);
    // The opener runs before any wait: a waiting thread helps with queued jobs and may take the held one itself.
    std::thread opener([&first, &second] {
        while (!second.done.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first.open.store(true);
    });
    WaitForJobTicket(secondFence);
    mesh->ClearSkinCaches();
    EXPECT_TRUE(first.done.load());
    opener.join();
    DestroyJobSystem();
}

TEST_F(MeshDeviceBufferTests, HalfTexCoordsBecomeFloatWithoutDeviceSupport)
{
    for (bool supported : {false, true}) {
        GetGpuCaps().has16BitFloatVertex = supported;
        Mesh* mesh = NewMesh();
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelTexCoord0] = {kChannelFormatHalf, 2};
        SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}}, formats, 0x08);
        mesh->FormatVertices();
        EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).format,
                  supported ? kChannelFormatHalf : kChannelFormatFloat);
    }
    GetGpuCaps().has16BitFloatVertex = false;
    // A skinned mesh gets its streams split even when no format changes.
    Mesh* skinned = NewMesh();
    SetPositions(*skinned, {{0, 0, 0}}, kDefaultChannelFormats, 0x08);
    skinned->GetSharedData().skin.push_back(BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    skinned->FormatVertices();
    EXPECT_EQ(skinned->GetVertexData().GetStream(1).channelMask, 0x08u);
}

TEST_F(MeshDeviceBufferTests, UnsharingGivesTheMeshBuffersOfItsOwn)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetIndices(*mesh, {0, 1, 2});
    mesh->UploadDeviceBuffers();
    MeshDeviceBuffers* queued = mesh->AcquireDeviceBuffers();
    GfxBuffer* queuedStream = queued->streams[0].buffer;
    mesh->SetChannelsDirty(0x01, false);
    mesh->UploadDeviceBuffers();
    EXPECT_NE(&mesh->GetDeviceBuffers(), queued);
    EXPECT_NE(mesh->GetDeviceBuffers().streams[0].buffer, queuedStream);
    EXPECT_NE(mesh->GetDeviceBuffers().indexBuffer, queued->indexBuffer);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(queuedStream)->bytes.size(), 36u);
    const int deletes = m_Device.CountCalls("DeleteBuffer");
    queued->Release();
    EXPECT_EQ(m_Device.CountCalls("DeleteBuffer"), deletes + 2);
    EXPECT_EQ(LiveBuffers(), 2);
}

TEST_F(MeshDeviceBufferTests, DrawMeshNowDrawsTheSubMeshThroughTheRecord)
{
    InstallMeshDrawFunctions();
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    SetIndices(*mesh, {0, 1, 2, 3});
    mesh->GetSharedData().subMeshes[0].topology = kPrimitiveQuads;
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    DrawMeshNow(channels, *mesh, identity, 0, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].topology, uint32_t(kPrimitiveTriangles));
    EXPECT_EQ(m_Device.DrawnIndices(m_Device.draws[0]), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    SetMeshDrawFunctions(MeshDrawFunctions());
}

TEST_F(MeshDeviceBufferTests, DrawingWithChannelsUsesADynamicChunkOnlyWhereTheRendererNeedsIt)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kDefaultChannelFormats, 0x02);
    SetIndices(*mesh, {2, 1, 0});
    ShaderChannelMap channels;
    channels.Bind(kShaderChannelVertex, 0);
    for (GfxRendererKind renderer : {kGfxRendererNull, kGfxRendererD3D12}) {
        m_Device.SetRendererKind(renderer);
        m_Device.draws.clear();
        DrawMeshWithChannels(channels, *mesh, 1u << kShaderChannelVertex);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const auto& draw = m_Device.draws[0];
        EXPECT_EQ(m_Device.DrawnIndices(draw), (std::vector<uint16_t>{2, 1, 0}));
        ASSERT_FALSE(draw.streams.empty());
        // The mesh's own stream holds position and normal; the chunk holds the requested position only.
        EXPECT_EQ(draw.streams[0].stride, renderer == kGfxRendererD3D12 ? 12u : 24u);
        EXPECT_EQ(draw.indexBuffer == mesh->GetDeviceBuffers().indexBuffer, renderer != kGfxRendererD3D12);
    }
    m_Device.SetRendererKind(kGfxRendererNull);
}

TEST_F(MeshDeviceBufferTests, TheNullDeviceAcceptsUploadsInBatchMode)
{
    SetGfxDevice(nullptr);
    InitializeBatchModeGfxDevice();
    ASSERT_NE(GetGfxDevice(), nullptr);
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetIndices(*mesh, {0, 1, 2});
    mesh->UploadMeshData(true);
    EXPECT_EQ(mesh->GetChangeFlags() & 3u, 0u);
    EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
    DeleteObjectKeepFileRecord(mesh);
    DestroyGfxDevice();
    SetGfxDevice(&m_Device);
}

TEST_F(MeshDeviceBufferTests, GeometryOthersHoldIsNotFreedWhenItCannotBeCopied)
{
    Mesh* mesh = NewMesh();
    mesh->SetName("Held");
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetIndices(*mesh, {0, 1, 2});
    MeshGeometryData* held = mesh->AcquireSharedData();
    ReportCapture capture;
    FailNextVertexDataAllocationForTests();
    mesh->UploadMeshData(true);
    EXPECT_TRUE(capture.Contains("Mesh 'Held' was not changed: its shared data could not be copied"))
        << capture.Finish();
    ASSERT_EQ(&mesh->GetSharedData(), held);
    EXPECT_NE(held->vertexData.GetDataPtr(), nullptr);
    EXPECT_EQ(held->indexBuffer.size(), 3 * sizeof(uint16_t));
    held->Release();
}

TEST_F(MeshDeviceBufferTests, ASecondMeshAppendsItsStreamsToTheRecord)
{
    Mesh* mesh = NewMesh();
    SetPositions(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetIndices(*mesh, {0, 1, 2});
    Mesh* second = NewMesh();
    SetPositions(*second, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, kDefaultChannelFormats, 0x02);
    second->UploadDeviceBuffers();
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x03, second));
    ASSERT_EQ(buffers.streamCount, 2u);
    EXPECT_EQ(buffers.streams[0].buffer, mesh->GetDeviceBuffers().streams[0].buffer);
    EXPECT_EQ(buffers.streams[1].buffer, second->GetDeviceBuffers().streams[0].buffer);
    EXPECT_EQ(buffers.streams[1].stride, 24u);
    EXPECT_EQ(buffers.indexBuffer, mesh->GetDeviceBuffers().indexBuffer);

    // Append only adds the streams and leaves the rest of the record alone.
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x03, nullptr, true));
    EXPECT_EQ(buffers.streamCount, 3u);
}
