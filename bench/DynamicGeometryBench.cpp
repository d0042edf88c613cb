// Per-frame geometry through dynamic chunks (1,000 small chunks got, written, released and drawn) and a batched
// draw of 1,000 quads, against a plain memcpy of the same vertex bytes into a preallocated buffer; the time
// ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/VertexData.h"

#include <cstdio>
#include <cstring>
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
    void DrawBufferRanges(GfxBuffer*, const VertexStreamSource*, int, const DrawBufferRange*, int rangeCount,
                          VertexDeclaration*, const ShaderChannelMap&) override
    {
        drawnRanges += rangeCount;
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
}
BENCHMARK(BM_BatchedQuads)->Name("Frame/BatchedQuads");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    GetGpuCaps().hasNativeQuad = false;
    InstallBatchVertexFunctions();
    // Five repetitions unless the command line says otherwise; the ratios use the fastest.
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nratio chunks / memcpy = %.2f (target at most 2)\n",
                reporter.Ratio("Frame/Chunks", "Frame/PlainMemcpy"));
    std::printf("ratio batched quads / memcpy = %.2f (target at most 2)\n",
                reporter.Ratio("Frame/BatchedQuads", "Frame/PlainMemcpy"));
    benchmark::Shutdown();
    return 0;
}
