// Per-frame geometry through dynamic chunks (1,000 small chunks got, written, released and drawn) and a batched
// draw of 1,000 quads, against a plain memcpy of the same vertex bytes into a preallocated buffer; and 10,000
// batched cubes written on the calling thread or by fill jobs, against a copy of their vertex bytes. The time
// ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kChunks = 1000;
constexpr int kQuadVertices = 4;
constexpr uint32_t kStride = 24; // position and normal
constexpr size_t kFrameBytes = size_t(kChunks) * kQuadVertices * kStride;

class MemoryBuffer : public GfxBuffer
{
public:
    using GfxBuffer::GfxBuffer;
    std::vector<uint8_t> bytes;
};

// The null device with buffers that hold memory, so the chunks are really written.
class MemoryDevice : public NullGfxDevice
{
public:
    int drawnRanges = 0;
    int64_t drawnVertices = 0;

    GfxBuffer* CreateVertexBuffer() override { return new MemoryBuffer(kGfxBufferVertex); }
    GfxBuffer* CreateIndexBuffer() override { return new MemoryBuffer(kGfxBufferIndex); }
    void DeleteBuffer(GfxBuffer* buffer) override { delete buffer; }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void*, uint32_t) override
    {
        auto* memory = static_cast<MemoryBuffer*>(buffer);
        memory->bytes.assign(size, 0);
        memory->SetUsage(usage);
        memory->SetMode(mode);
        memory->SetBufferSize(static_cast<uint32_t>(size));
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        auto* memory = static_cast<MemoryBuffer*>(buffer);
        return offset + size <= memory->bytes.size() ? memory->bytes.data() + offset : nullptr;
    }
    void DrawBufferRanges(GfxBuffer*, const VertexStreamSource*, int, const DrawBufferRange* ranges, int rangeCount,
                          VertexDeclaration*, const ShaderChannelMap&) override
    {
        drawnRanges += rangeCount;
        for (int i = 0; i < rangeCount; ++i)
            drawnVertices += ranges[i].vertexCount;
    }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferStream, 4194304u,
                                                         65536u);
    }
    ~MemoryDevice() override { ReleaseCommonResources(); }
};

std::vector<uint8_t> QuadVertices()
{
    std::vector<uint8_t> vertices(kQuadVertices * kStride);
    for (size_t index = 0; index < vertices.size(); ++index)
        vertices[index] = static_cast<uint8_t>(index);
    return vertices;
}

const uint16_t kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

// Every frame drew all its vertices.
void CheckDrawn(benchmark::State& state, const MemoryDevice& device, int64_t verticesPerFrame)
{
    CheckEqual(state, device.drawnVertices, int64_t(state.iterations()) * verticesPerFrame, "the vertices drawn");
}

// Each copy of the source in the target holds its bytes: the first and the last are checked.
void CheckCopies(benchmark::State& state, const std::vector<uint8_t>& target, const uint8_t* source, size_t size)
{
    CheckWork(state,
              target.size() >= size && std::memcmp(target.data(), source, size) == 0 &&
                  std::memcmp(target.data() + target.size() - size, source, size) == 0,
              "the target holds the copied vertices");
}

void BM_PlainMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t> quad = QuadVertices();
    std::vector<uint8_t> target(kFrameBytes);
    for (auto _ : state) {
        for (int chunk = 0; chunk < kChunks; ++chunk)
            std::memcpy(target.data() + size_t(chunk) * quad.size(), quad.data(), quad.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CheckCopies(state, target, quad.data(), quad.size());
}
BENCHMARK(BM_PlainMemcpy)->Name("Frame/PlainMemcpy");

void BM_Chunks(benchmark::State& state)
{
    const std::vector<uint8_t> quad = QuadVertices();
    MemoryDevice device;
    ShaderChannelMap channels;
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    for (auto _ : state) {
        device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        for (int chunk = 0; chunk < kChunks; ++chunk) {
            DynamicGeometryChunkHandle handle;
            if (!buffer.GetChunk(kStride, kQuadVertices, 6, kPrimitiveTriangles, handle))
                continue;
            std::memcpy(handle.vertexData, quad.data(), quad.size());
            std::memcpy(handle.indexData, kQuadTriangles, sizeof(kQuadTriangles));
            buffer.ReleaseChunk(handle, kQuadVertices, 6);
            buffer.DrawChunk(handle, channels, 1, nullptr, nullptr, 0);
        }
    }
    benchmark::DoNotOptimize(device.drawnRanges);
    CheckDrawn(state, device, kChunks * kQuadVertices);
}
BENCHMARK(BM_Chunks)->Name("Frame/Chunks");

void BM_BatchedQuads(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = QuadVertices();
    VertexData quad;
    quad.Resize(kQuadVertices, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0, kDefaultStreamsLayout,
                kDefaultChannelFormats);
    std::memcpy(quad.GetDataPtr(), bytes.data(), bytes.size());
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    MemoryDevice device;
    ShaderChannelMap channels;
    Matrix4x4f transform;
    transform.SetIdentity();
    for (auto _ : state) {
        device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
        if (!device.BeginBatchedDraw(channels, 3, kStride, nullptr, kChunks * kQuadVertices, kChunks * 4,
                                     kPrimitiveQuads))
            continue;
        for (int mesh = 0; mesh < kChunks; ++mesh)
            device.AppendBatchedMesh(transform, &quad, 0, kQuadVertices, quadIndices, 4, 0);
        device.EndBatchedDraw(0);
    }
    benchmark::DoNotOptimize(device.drawnRanges);
    CheckDrawn(state, device, kChunks * kQuadVertices);
}
BENCHMARK(BM_BatchedQuads)->Name("Frame/BatchedQuads");

// 10,000 lit cubes of 24 vertices (position, normal, coordinates: 32 bytes) batched the way the renderers do
// (at most 32000 indices a batch), each with its own world matrix, through the mesh layer's kernels.
constexpr int kCubes = 10000;
constexpr int kCubeVertices = 24;
constexpr int kCubeIndices = 36;
constexpr uint32_t kCubeChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
constexpr uint32_t kCubeStride = 32;
constexpr int kCubesPerBatch = 32000 / kCubeIndices;

struct CubeScene
{
    VertexData cube;
    uint16_t indices[kCubeIndices];
    std::vector<Matrix4x4f> worlds;

    CubeScene()
    {
        cube.Resize(kCubeVertices, kCubeChannels, 0, kDefaultStreamsLayout, kDefaultChannelFormats);
        float* floats = reinterpret_cast<float*>(cube.GetDataPtr());
        for (int value = 0; value < kCubeVertices * 8; ++value)
            floats[value] = float(value % 7) * 0.25f;
        for (int face = 0; face < 6; ++face) {
            const uint16_t base = static_cast<uint16_t>(face * 4);
            const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                      base, uint16_t(base + 2), uint16_t(base + 3)};
            std::copy(quad, quad + 6, indices + face * 6);
        }
        worlds.resize(kCubes);
        for (int index = 0; index < kCubes; ++index)
            worlds[index].SetTranslate(Vector3f(float(index % 100), float(index / 100), 0.0f));
    }
};

void DrawCubes(MemoryDevice& device, const CubeScene& scene)
{
    ShaderChannelMap channels;
    device.ResetDynamicGeometryForFrame(static_cast<int>(BeginDynamicGeometryFrame() + 1));
    for (int first = 0; first < kCubes; first += kCubesPerBatch) {
        const int count = std::min(kCubesPerBatch, kCubes - first);
        if (!device.BeginBatchedDraw(channels, kCubeChannels, kCubeStride, nullptr, count * kCubeVertices,
                                     count * kCubeIndices, kPrimitiveTriangles))
            continue;
        for (int cube = first; cube < first + count; ++cube)
            device.AppendBatchedMesh(scene.worlds[cube], &scene.cube, 0, kCubeVertices, scene.indices, kCubeIndices, 0);
        device.EndBatchedDraw(0);
    }
}

// Fill jobs: vertices per worker job; 0 writes everything on the calling thread.
void BM_BatchedCubes(benchmark::State& state)
{
    const CubeScene scene;
    MemoryDevice device;
    device.SetBatchFillJobVertices(static_cast<int>(state.range(0)));
    for (auto _ : state)
        DrawCubes(device, scene);
    benchmark::DoNotOptimize(device.drawnRanges);
    CheckDrawn(state, device, int64_t(kCubes) * kCubeVertices);
}
BENCHMARK(BM_BatchedCubes)->Name("Frame/BatchedCubes")->Arg(0)->Arg(512)->Arg(1024)->UseRealTime();

// The same vertex bytes copied, untransformed, into one buffer.
void BM_CubeCopy(benchmark::State& state)
{
    const CubeScene scene;
    const size_t cubeBytes = size_t(kCubeVertices) * kCubeStride;
    std::vector<uint8_t> target(cubeBytes * kCubes);
    for (auto _ : state) {
        for (int cube = 0; cube < kCubes; ++cube)
            std::memcpy(target.data() + cube * cubeBytes, scene.cube.GetDataPtr(), cubeBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    CheckCopies(state, target, static_cast<const uint8_t*>(scene.cube.GetDataPtr()), cubeBytes);
}
BENCHMARK(BM_CubeCopy)->Name("Frame/CubeCopy");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    CreateJobSystem();
    GetGpuCaps().hasNativeQuad = false;
    InstallBatchVertexFunctions();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio chunks / memcpy = %.2f (target at most 2)\n",
                    reporter.Ratio("Frame/Chunks", "Frame/PlainMemcpy"));
        std::printf("ratio batched quads / memcpy = %.2f (target at most 2)\n",
                    reporter.Ratio("Frame/BatchedQuads", "Frame/PlainMemcpy"));
        const double singleThreaded = reporter.TimeOf("Frame/BatchedCubes/0/real_time");
        for (const char* jobs : {"512", "1024"}) {
            const double time = reporter.TimeOf(std::string("Frame/BatchedCubes/") + jobs + "/real_time");
            std::printf("ratio batched cubes with fill jobs of %s vertices / on one thread = %.2f\n", jobs,
                        singleThreaded > 0.0 ? time / singleThreaded : 0.0);
        }
        std::printf("ratio batched cubes on one thread / plain copy = %.2f\n",
                    reporter.Ratio("Frame/BatchedCubes/0/real_time", "Frame/CubeCopy"));
    });
    DestroyJobSystem();
    return result;
}
