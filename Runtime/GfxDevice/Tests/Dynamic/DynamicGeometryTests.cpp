#include "Runtime/Foundation/Containers/VersionedHandlePool.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/VertexData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {
class DynamicGeometryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts a frame of its own, so chunk IDs start at 0.
        BeginDynamicGeometryFrame();
    }

    DynamicGeometryBuffer& Buffer() { return *m_Device.GetDynamicGeometryBuffer(); }
    DeviceDynamicGeometryBuffer& DeviceBuffer()
    {
        return static_cast<DeviceDynamicGeometryBuffer&>(*m_Device.GetDynamicGeometryBuffer());
    }
    const DynamicGeometryChunk& Chunk(const DynamicGeometryChunkHandle& handle)
    {
        const DynamicGeometryChunk* chunk = Buffer().FindChunk(handle);
        EXPECT_NE(chunk, nullptr);
        static const DynamicGeometryChunk kNone;
        return chunk ? *chunk : kNone;
    }
    void NextFrame()
    {
        m_Device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    }

    RecordingGfxDevice m_Device;
    ShaderChannelMap m_Channels;
};

TEST_F(DynamicGeometryTest, HandlesExpireWithTheirFrame)
{
    DynamicGeometryChunkHandle first, second;
    ASSERT_TRUE(Buffer().GetChunk(12, 3, 0, kPrimitiveTriangles, first));
    Buffer().ReleaseChunk(first, 3, 0);
    ASSERT_TRUE(Buffer().GetChunk(12, 3, 0, kPrimitiveTriangles, second));
    Buffer().ReleaseChunk(second, 3, 0);
    EXPECT_EQ(first.chunkID, 0);
    EXPECT_EQ(second.chunkID, 1);
    EXPECT_TRUE(Buffer().IsHandleValid(first));

    NextFrame();
    EXPECT_FALSE(Buffer().IsHandleValid(first));
    // A stale handle is drawn as nothing and gets a fresh ID when reused.
    m_Device.draws.clear();
    Buffer().DrawChunk(second, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Device.draws.empty());
    ASSERT_TRUE(Buffer().GetChunk(12, 3, 0, kPrimitiveTriangles, second));
    EXPECT_EQ(second.chunkID, 0);
    EXPECT_TRUE(Buffer().IsHandleValid(second));
    Buffer().ReleaseChunk(second, 3, 0);

    DynamicGeometryChunkHandle none;
    EXPECT_FALSE(Buffer().IsHandleValid(none));
}

struct QuadCase
{
    const char* name;
    bool nativeQuads;
    std::vector<uint16_t> quadIndices; // empty: the chunk has none
    int expectedTopology;
    std::vector<uint16_t> expectedIndices;
};

TEST_F(DynamicGeometryTest, QuadChunksBecomeTrianglesWithoutNativeQuads)
{
    const QuadCase cases[] = {
        {"no indices", false, {}, kPrimitiveTriangles, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"own indices", false, {7, 6, 5, 4, 3, 2, 1, 0}, kPrimitiveTriangles, {7, 6, 5, 7, 5, 4, 3, 2, 1, 3, 1, 0}},
        {"native quads", true, {0, 1, 2, 3}, kPrimitiveQuads, {0, 1, 2, 3}},
    };
    for (const QuadCase& test : cases) {
        SCOPED_TRACE(test.name);
        GetGpuCaps().hasNativeQuad = test.nativeQuads;
        const uint32_t indexCount = static_cast<uint32_t>(test.quadIndices.size());
        DynamicGeometryChunkHandle handle;
        ASSERT_TRUE(Buffer().GetChunk(16, 8, indexCount, kPrimitiveQuads, handle));
        ASSERT_NE(handle.vertexData, nullptr);
        if (indexCount) {
            ASSERT_NE(handle.indexData, nullptr);
            std::memcpy(handle.indexData, test.quadIndices.data(), indexCount * sizeof(uint16_t));
        }
        Buffer().ReleaseChunk(handle, 8, indexCount);
        m_Device.draws.clear();
        Buffer().DrawChunk(handle, m_Channels, 1, nullptr, nullptr, 0);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        const RecordingGfxDevice::DrawRecord& draw = m_Device.draws[0];
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].topology, static_cast<uint32_t>(test.expectedTopology));
        EXPECT_EQ(draw.ranges[0].vertexCount, 8u);
        EXPECT_EQ(m_Device.DrawnIndices(draw), test.expectedIndices);
    }
}

TEST_F(DynamicGeometryTest, StreamModePacksChunksAndMovesOnWhenFull)
{
    constexpr uint32_t kBufferBytes = 4194304;
    m_Device.dynamicBufferMode = kDynamicBufferStream;
    m_Device.dynamicMinVertexBytes = kBufferBytes;
    m_Device.dynamicMinIndexBytes = 65536;

    // 3 vertices of 12 bytes, then a chunk of stride 16 starts at byte 48 (vertex 3 of its own stride).
    DynamicGeometryChunkHandle small, next;
    ASSERT_TRUE(Buffer().GetChunk(12, 3, 0, kPrimitiveTriangles, small));
    Buffer().ReleaseChunk(small, 3, 0);
    ASSERT_TRUE(Buffer().GetChunk(16, 3, 0, kPrimitiveTriangles, next));
    Buffer().ReleaseChunk(next, 3, 0);
    EXPECT_EQ(Chunk(next).vertexByteOffset, 48u);
    EXPECT_EQ(DeviceBuffer().GetVertexBuffer(0)->GetBufferSize(), kBufferBytes);
    m_Device.draws.clear();
    Buffer().DrawChunk(next, m_Channels, 1, nullptr, nullptr, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].firstVertex, 3u);
    EXPECT_EQ(m_Device.draws[0].streams[0].stride, 16u);

    // A chunk that does not fit behind the current offset starts buffer 1 at offset 0.
    const uint32_t bigVertices = kBufferBytes / 16 - 2;
    DynamicGeometryChunkHandle big;
    ASSERT_TRUE(Buffer().GetChunk(16, bigVertices, 0, kPrimitiveTriangles, big));
    Buffer().ReleaseChunk(big, bigVertices, 0);
    EXPECT_EQ(DeviceBuffer().GetCurrentVertexBufferIndex(), 1);
    EXPECT_EQ(Chunk(big).vertexBuffer, DeviceBuffer().GetVertexBuffer(1));
    EXPECT_EQ(Chunk(big).vertexByteOffset, 0u);

    NextFrame();
    EXPECT_EQ(DeviceBuffer().GetCurrentVertexBufferIndex(), 0);
    DynamicGeometryChunkHandle later;
    ASSERT_TRUE(Buffer().GetChunk(16, 4, 6, kPrimitiveTriangles, later));
    Buffer().ReleaseChunk(later, 4, 6);
    EXPECT_EQ(Chunk(later).vertexBuffer, DeviceBuffer().GetVertexBuffer(0));
    EXPECT_EQ(Chunk(later).vertexByteOffset, 0u);
    EXPECT_EQ(DeviceBuffer().GetVertexBufferCount(), 2);
}

TEST_F(DynamicGeometryTest, FailedAllocationGivesNoPointersAndNoDraw)
{
    m_Device.failBufferCreation = true;
    DynamicGeometryChunkHandle handle;
    EXPECT_FALSE(Buffer().GetChunk(16, 4, 6, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vertexData, nullptr);
    EXPECT_EQ(handle.indexData, nullptr);
    Buffer().DrawChunk(handle, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(DynamicGeometryTest, ReleasingMoreThanWasAskedForKeepsToTheChunk)
{
    DynamicGeometryChunkHandle handle;
    ASSERT_TRUE(Buffer().GetChunk(16, 4, 6, kPrimitiveTriangles, handle));
    m_Device.ClearCalls();
    Buffer().ReleaseChunk(handle, 1000, 1000);
    EXPECT_EQ(Chunk(handle).vertexCount, 4u);
    EXPECT_EQ(Chunk(handle).indexCount, 6u);
    EXPECT_EQ(m_Device.TakeCalls(), (std::vector<std::string>{"EndBufferWrite 64", "EndBufferWrite 12"}));

    // A second release changes nothing.
    const size_t offset = DeviceBuffer().GetVertexWriteOffset();
    Buffer().ReleaseChunk(handle, 4, 6);
    EXPECT_TRUE(m_Device.GetCalls().empty());
    EXPECT_EQ(DeviceBuffer().GetVertexWriteOffset(), offset);
}

void WriteJobBytes(void* data)
{
    auto* output = static_cast<BufferFillJobOutput*>(data);
    if (output->vertexData)
        std::memset(output->vertexData, 0xAB, output->vertexSize);
}

TEST_F(DynamicGeometryTest, DynamicFillJobsShareOneChunkAtStrideMultiples)
{
    VersionedHandlePool& pool = m_Device.GetBufferFillJobHandles();
    const uint32_t fillHandle = pool.Allocate();
    BufferFillJobOutput outputs[2];
    BufferFillJob jobs[2];
    jobs[0].handle = fillHandle;
    jobs[0].output = &outputs[0];
    jobs[0].vertexStride = 12;
    jobs[0].vertexCount = 3;
    jobs[1].handle = fillHandle;
    jobs[1].output = &outputs[1];
    jobs[1].vertexStride = 16;
    jobs[1].vertexCount = 5;

    DynamicGeometryChunkHandle chunk;
    m_Device.QueueDynamicBufferFillJobs(WriteJobBytes, jobs, 2, kPrimitiveTriangles, chunk);
    ASSERT_NE(chunk.vertexData, nullptr);
    EXPECT_EQ(Chunk(chunk).vertexStride, 48u);
    EXPECT_EQ(Chunk(chunk).vertexCount, 3u);
    EXPECT_EQ(outputs[0].vertexData, chunk.vertexData);
    EXPECT_EQ(outputs[1].vertexData, static_cast<uint8_t*>(chunk.vertexData) + 48);
    EXPECT_EQ(outputs[1].vertexSize, 5u);

    m_Device.ClearCalls();
    m_Device.FinishBufferFillJob(fillHandle);
    EXPECT_EQ(m_Device.CountCalls("EndBufferWrite"), 1);
    EXPECT_EQ(Chunk(chunk).vertexCount, 3u);
    EXPECT_FALSE(pool.IsValid(fillHandle));

    // Finished already: nothing more, even once the slot is handed out again.
    const uint32_t reused = pool.Allocate();
    EXPECT_EQ(reused & VersionedHandlePool::kIndexMask, fillHandle & VersionedHandlePool::kIndexMask);
    m_Device.ClearCalls();
    m_Device.FinishBufferFillJob(fillHandle);
    EXPECT_TRUE(m_Device.GetCalls().empty());
    EXPECT_TRUE(pool.IsValid(reused));
    pool.Free(reused & VersionedHandlePool::kIndexMask);
}

TEST_F(DynamicGeometryTest, FinishAllUnmapsEveryMappedSlot)
{
    RecordingGfxBuffer* vertexBuffers[2];
    BufferFillJobOutput outputs[2];
    BufferFillJob jobs[2];
    uint32_t handles[2];
    VersionedHandlePool& pool = m_Device.GetBufferFillJobHandles();
    for (int index = 0; index < 2; ++index) {
        vertexBuffers[index] = static_cast<RecordingGfxBuffer*>(m_Device.CreateVertexBuffer());
        m_Device.UpdateBuffer(vertexBuffers[index], kGfxBufferUsageDynamic, 1, 256, nullptr, 0);
        handles[index] = pool.Allocate();
        jobs[index].handle = handles[index];
        jobs[index].output = &outputs[index];
        jobs[index].vertexBuffer = vertexBuffers[index];
        jobs[index].vertexOffset = 64;
        jobs[index].vertexBytes = 32 * (index + 1);
    }
    m_Device.QueueBufferFillJobs(WriteJobBytes, jobs, 2);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(outputs[index].vertexData, vertexBuffers[index]->bytes.data() + 64);
        EXPECT_EQ(outputs[index].vertexSize, 32u * (index + 1));
        EXPECT_EQ(vertexBuffers[index]->bytes[64 + 32 * (index + 1) - 1], 0xAB);
        EXPECT_EQ(vertexBuffers[index]->bytes[64 + 32 * (index + 1)], 0);
    }
    m_Device.ClearCalls();
    m_Device.FinishAllBufferFillJobs();
    EXPECT_EQ(m_Device.TakeCalls(), (std::vector<std::string>{"EndBufferWrite 32", "EndBufferWrite 64"}));
    EXPECT_FALSE(pool.IsValid(handles[0]));
    EXPECT_FALSE(pool.IsValid(handles[1]));
    m_Device.FinishAllBufferFillJobs();
    EXPECT_EQ(m_Device.CountCalls("EndBufferWrite"), 0);
    for (RecordingGfxBuffer* buffer : vertexBuffers)
        m_Device.DeleteBuffer(buffer);
}

// A mesh's vertex record holding positions only.
void FillPositions(VertexData& data, const std::vector<Vector3f>& positions)
{
    ASSERT_TRUE(data.Resize(static_cast<uint32_t>(positions.size()), 1u << kShaderChannelVertex, 0,
                            kDefaultStreamsLayout, kDefaultChannelFormats));
    uint32_t stride = 0;
    uint8_t* bytes = data.GetChannelData(kShaderChannelVertex, 0, stride);
    for (size_t vertex = 0; vertex < positions.size(); ++vertex)
        std::memcpy(bytes + vertex * stride, &positions[vertex], sizeof(Vector3f));
}

class BatchedDrawTest : public DynamicGeometryTest
{
protected:
    void SetUp() override
    {
        DynamicGeometryTest::SetUp();
        InstallBatchVertexFunctions();
        m_Identity.SetIdentity();
    }
    void TearDown() override { SetBatchVertexFunctions(BatchVertexFunctions()); }

    Matrix4x4f m_Identity;
};

TEST_F(BatchedDrawTest, BatchedQuadsAreTransformedRebasedAndCounted)
{
    constexpr uint32_t kStride = 12;
    VertexData quad;
    FillPositions(quad, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    m_Device.GetFrameStats().recording = true;

    ASSERT_TRUE(m_Device.BeginBatchedDraw(m_Channels, 1, kStride, nullptr, 8, 8, kPrimitiveQuads));
    Matrix4x4f transform = m_Identity;
    m_Device.AppendBatchedMesh(transform, &quad, 0, 4, quadIndices, 4, 0);
    transform.Get(0, 3) = 10.0f;
    m_Device.AppendBatchedMesh(transform, &quad, 0, 4, quadIndices, 4, 0);
    // Full: a third mesh is left out.
    m_Device.AppendBatchedMesh(transform, &quad, 0, 4, quadIndices, 4, 0);
    m_Device.draws.clear();
    m_Device.EndBatchedDraw(0);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    const RecordingGfxDevice::DrawRecord& draw = m_Device.draws[0];
    EXPECT_EQ(draw.ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangles));
    EXPECT_EQ(m_Device.DrawnIndices(draw),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const auto& vertexBytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->bytes;
    float secondQuadFirstX;
    std::memcpy(&secondQuadFirstX, vertexBytes.data() + 4 * kStride, sizeof(float));
    EXPECT_EQ(secondQuadFirstX, 10.0f);

    const GfxDeviceStats::BatchStats& stats = m_Device.GetFrameStats().dynamicBatching;
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedCalls, 2);
    EXPECT_EQ(stats.triangles, 4);
    EXPECT_EQ(stats.vertices, 8);

    // Closed: appending and ending again do nothing.
    m_Device.AppendBatchedMesh(transform, &quad, 0, 4, quadIndices, 4, 0);
    m_Device.EndBatchedDraw(0);
    EXPECT_EQ(m_Device.draws.size(), 1u);
}

TEST_F(BatchedDrawTest, BatchedStripsAreStitched)
{
    VertexData strip;
    FillPositions(strip, std::vector<Vector3f>(4, Vector3f(0, 0, 0)));
    const uint16_t indices[4] = {0, 1, 2, 3};
    const uint16_t odd[3] = {1, 2, 3};
    ASSERT_TRUE(m_Device.BeginBatchedDraw(m_Channels, 1, 12, nullptr, 12, 32, kPrimitiveTriangleStrip));
    m_Device.AppendBatchedMesh(m_Identity, &strip, 1, 3, odd, 3, 0);
    m_Device.AppendBatchedMesh(m_Identity, &strip, 0, 4, indices, 4, 0);
    m_Device.draws.clear();
    m_Device.EndBatchedDraw(0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    // The first mesh starts at its vertex 1, so its indices move down by one, and its odd count repeats its last
    // index; the joint repeats that index and the next first one.
    EXPECT_EQ(m_Device.DrawnIndices(m_Device.draws[0]), (std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6}));
}

TEST_F(BatchedDrawTest, MeshesThatCannotBeWrittenInTheBatchLayoutAreLeftOut)
{
    VertexData triangle;
    FillPositions(triangle, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const uint16_t indices[3] = {0, 1, 2};
    // The batch asks for normals; the mesh has none, so its 12-byte vertices would not fill 24-byte slots.
    ASSERT_TRUE(m_Device.BeginBatchedDraw(m_Channels, 3, 24, nullptr, 12, 12, kPrimitiveTriangles));
    m_Device.AppendBatchedMesh(m_Identity, &triangle, 0, 3, indices, 3, 0);
    // Vertices beyond the mesh's, or none at all.
    m_Device.AppendBatchedMesh(m_Identity, &triangle, 1, 3, indices, 3, kBatchDefaultNormal);
    m_Device.AppendBatchedMesh(m_Identity, nullptr, 0, 3, indices, 3, kBatchDefaultNormal);
    m_Device.EndBatchedDraw(0);
    EXPECT_TRUE(m_Device.draws.empty());

    // With the normal defaulted the same mesh fits; the draw then carries a normal of its own.
    GetGpuCaps().defaultStreamChannelMask = 1u << kShaderChannelNormal;
    ShaderChannelMap readsNormals;
    readsNormals.Bind(kShaderChannelVertex, 0);
    readsNormals.Bind(kShaderChannelNormal, 1);
    ASSERT_TRUE(m_Device.BeginBatchedDraw(readsNormals, 1, 24, nullptr, 12, 12, kPrimitiveTriangles));
    m_Device.AppendBatchedMesh(m_Identity, &triangle, 0, 3, indices, 3, kBatchDefaultNormal);
    m_Device.EndBatchedDraw(0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].streams.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 3u);
}

TEST_F(BatchedDrawTest, NoBatchOpensWithoutTheVertexFunctions)
{
    SetBatchVertexFunctions(BatchVertexFunctions());
    EXPECT_FALSE(m_Device.BeginBatchedDraw(m_Channels, 1, 12, nullptr, 3, 3, kPrimitiveTriangles));
}

TEST(DynamicGeometryColors, SwapRedBlueExchangesTheOuterBytes)
{
    EXPECT_EQ(SwapRedBlue(0x44332211u), 0x44112233u);
}
} // namespace

namespace {
std::atomic<int> g_JobsRun{0};

void SlowFill(void* data)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto* output = static_cast<BufferFillJobOutput*>(data);
    if (output->vertexData)
        std::memset(output->vertexData, 0xCD, output->vertexSize);
    g_JobsRun.fetch_add(1);
}

// Fill jobs on real worker threads: finishing waits for them before the memory is handed back.
TEST(DynamicGeometryWorkers, FinishingWaitsForTheWorkers)
{
    CreateJobSystem(2);
    {
        BeginDynamicGeometryFrame();
        RecordingGfxDevice device;
        constexpr int kJobs = 4;
        RecordingGfxBuffer* buffer = static_cast<RecordingGfxBuffer*>(device.CreateVertexBuffer());
        device.UpdateBuffer(buffer, kGfxBufferUsageDynamic, 1, kJobs * 16, nullptr, 0);
        BufferFillJobOutput outputs[kJobs];
        BufferFillJob jobs[kJobs];
        uint32_t handles[kJobs];
        for (int index = 0; index < kJobs; ++index) {
            handles[index] = device.GetBufferFillJobHandles().Allocate();
            jobs[index].handle = handles[index];
            jobs[index].output = &outputs[index];
            jobs[index].vertexBuffer = buffer;
            jobs[index].vertexOffset = static_cast<uint32_t>(index * 16);
            jobs[index].vertexBytes = 16;
        }
        g_JobsRun = 0;
        device.QueueBufferFillJobs(SlowFill, jobs, kJobs);
        device.FinishBufferFillJob(handles[0]);
        EXPECT_EQ(buffer->bytes[0], 0xCD);
        device.FinishAllBufferFillJobs();
        EXPECT_EQ(g_JobsRun.load(), kJobs);
        for (uint8_t byte : buffer->bytes)
            EXPECT_EQ(byte, 0xCD);
        device.DeleteBuffer(buffer);
    }
    DestroyJobSystem();
}

// A mesh's shared geometry as the renderers hand it to the device: it notes when it is destroyed.
struct NotedGeometry : SharedGfxData
{
    VertexData vertices;
    bool* destroyed = nullptr;
    ~NotedGeometry() override { *destroyed = true; }
};

constexpr uint32_t kLitChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
constexpr uint32_t kLitStride = 32;
constexpr int kBoxVertices = 24;
constexpr int kBoxes = 40;

struct BatchedBytes
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// kBoxes meshes of 24 vertices, each moved along x, batched with fill jobs of the given size (0: none).
BatchedBytes DrawBoxes(int fillJobVertices)
{
    BeginDynamicGeometryFrame();
    RecordingGfxDevice device;
    device.SetBatchFillJobVertices(fillJobVertices);
    // The renderers' geometry outlives the batch: the draw ends before they let go of it.
    bool destroyed = false;
    auto* geometry = NewWithLabel<NotedGeometry>(kMemVertexData);
    geometry->destroyed = &destroyed;
    EXPECT_TRUE(
        geometry->vertices.Resize(kBoxVertices, kLitChannels, 0, kDefaultStreamsLayout, kDefaultChannelFormats));
    auto* floats = reinterpret_cast<float*>(geometry->vertices.GetDataPtr());
    for (int value = 0; value < kBoxVertices * 8; ++value)
        floats[value] = float(value) * 0.5f;
    uint16_t indices[36];
    for (int index = 0; index < 36; ++index)
        indices[index] = static_cast<uint16_t>(index % kBoxVertices);

    ShaderChannelMap channels;
    EXPECT_TRUE(device.BeginBatchedDraw(channels, kLitChannels, kLitStride, nullptr, kBoxes * kBoxVertices, kBoxes * 36,
                                        kPrimitiveTriangles));
    for (int box = 0; box < kBoxes; ++box) {
        Matrix4x4f world;
        world.SetTranslate(Vector3f(float(box), 0.0f, 0.0f));
        device.AppendBatchedMesh(world, &geometry->vertices, 0, kBoxVertices, indices, 36, 0);
    }
    device.draws.clear();
    device.EndBatchedDraw(0);
    device.ReleaseVertexData(geometry);
    EXPECT_TRUE(destroyed);
    BatchedBytes bytes;
    EXPECT_EQ(device.draws.size(), 1u);
    if (!device.draws.empty()) {
        bytes.vertices = static_cast<RecordingGfxBuffer*>(device.draws[0].streams[0].buffer)->bytes;
        bytes.vertices.resize(size_t(kBoxes) * kBoxVertices * kLitStride);
        bytes.indices = device.DrawnIndices(device.draws[0]);
    }
    return bytes;
}

// Workers write the same vertices as the device's own thread.
TEST(DynamicGeometryWorkers, BatchedVerticesFromFillJobsMatchThoseWrittenInline)
{
    InstallBatchVertexFunctions();
    CreateJobSystem(2);
    const BatchedBytes inline_ = DrawBoxes(0);
    for (int jobVertices : {kBoxVertices, 3 * kBoxVertices}) {
        const BatchedBytes jobs = DrawBoxes(jobVertices);
        EXPECT_EQ(jobs.indices, inline_.indices) << jobVertices;
        EXPECT_TRUE(jobs.vertices == inline_.vertices) << jobVertices;
    }
    float lastX;
    std::memcpy(&lastX, inline_.vertices.data() + size_t(kBoxes - 1) * kBoxVertices * kLitStride, sizeof(float));
    EXPECT_EQ(lastX, float(kBoxes - 1));
    DestroyJobSystem();
    SetBatchVertexFunctions(BatchVertexFunctions());
}
} // namespace
