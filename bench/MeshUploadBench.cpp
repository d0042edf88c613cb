// Upload of a 65,000-vertex mesh (position, normal, UV0 in one stream and 16-bit indices) to the recording
// device, and decompression of the same mesh's compressed form, against a memcpy of the same vertex and index
// bytes. The time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kColumns = 250;
constexpr uint32_t kRows = 260; // 65,000 vertices

// A grid: every vertex set, two triangles per cell.
Mesh& SourceMesh()
{
    static Mesh* mesh = [] {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterAllClasses();
        Mesh* made = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        const uint32_t count = kColumns * kRows;
        made->GetVertexData().Resize(count, 0x0B, 0, kDefaultStreamsLayout, kDefaultChannelFormats);
        for (uint32_t vertex = 0; vertex < count; ++vertex) {
            const float x = float(vertex % kColumns), y = float(vertex / kColumns);
            (made->GetVertexBegin() + vertex).Set(Vector3f(x, y, 0.01f * x * y));
            (made->GetNormalBegin() + vertex).Set(Vector3f(0, 0, 1));
            (made->GetUVAccessor(0) + vertex).Set(Vector2f(x / kColumns, y / kRows));
        }
        std::vector<uint16_t> indices;
        for (uint32_t row = 0; row + 1 < kRows; ++row)
            for (uint32_t column = 0; column + 1 < kColumns; ++column) {
                const uint16_t a = uint16_t(row * kColumns + column), b = uint16_t(a + 1), c = uint16_t(a + kColumns),
                               d = uint16_t(c + 1);
                for (uint16_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
        MeshGeometryData& shared = made->GetSharedData();
        shared.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices.data()),
                                  reinterpret_cast<const uint8_t*>(indices.data() + indices.size()));
        shared.subMeshes[0].indexCount = uint32_t(indices.size());
        shared.subMeshes[0].vertexCount = count;
        return made;
    }();
    return *mesh;
}

size_t GeometryBytes(const Mesh& mesh)
{
    return mesh.GetVertexData().GetDataSize() + mesh.GetSharedData().indexBuffer.size();
}

// The recording device's copies of the mesh's vertex and index buffers.
std::pair<std::vector<uint8_t>*, std::vector<uint8_t>*> DeviceBytes(Mesh& mesh)
{
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(buffers, 0x0B) || !buffers.indexBuffer || buffers.streamCount == 0 ||
        !buffers.streams[0].buffer)
        return {nullptr, nullptr};
    return {&static_cast<RecordingGfxBuffer*>(buffers.streams[0].buffer)->bytes,
            &static_cast<RecordingGfxBuffer*>(buffers.indexBuffer)->bytes};
}

void Upload(benchmark::State& state)
{
    Mesh& mesh = SourceMesh();
    // One device for every repetition: the mesh's buffers are refilled in place.
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    // The buffers made once, then emptied: only the timed uploads can fill them again.
    mesh.SetChangeFlags(mesh.GetChangeFlags() | kMeshVerticesDirty | kMeshIndicesDirty);
    mesh.UploadDeviceBuffers();
    auto [vertices, indices] = DeviceBytes(mesh);
    if (!vertices)
        return state.SkipWithError("the mesh has no device buffers");
    std::fill(vertices->begin(), vertices->end(), uint8_t(0));
    std::fill(indices->begin(), indices->end(), uint8_t(0));
    for (auto _ : state) {
        mesh.SetChangeFlags(mesh.GetChangeFlags() | kMeshVerticesDirty | kMeshIndicesDirty);
        mesh.UploadDeviceBuffers();
        device.ClearCalls();
        benchmark::ClobberMemory();
    }
    std::tie(vertices, indices) = DeviceBytes(mesh);
    const VertexData& data = mesh.GetVertexData();
    const auto& source = mesh.GetSharedData().indexBuffer;
    CheckWork(state,
              vertices && vertices->size() >= data.GetDataSize() &&
                  std::memcmp(vertices->data(), data.GetDataPtr(), data.GetDataSize()) == 0 &&
                  indices->size() >= source.size() && std::memcmp(indices->data(), source.data(), source.size()) == 0,
              "the device's buffers hold the mesh's vertices and indices");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GeometryBytes(mesh)));
}

void Decompress(benchmark::State& state)
{
    Mesh& source = SourceMesh();
    static CompressedMesh compressed;
    if (compressed.m_Vertices.m_NumItems == 0)
        compressed.Compress(source, GetMeshCompressionSettings(1));
    Mesh* target = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    for (auto _ : state) {
        compressed.Decompress(*target);
        benchmark::ClobberMemory();
    }
    // The grid again, within what the level's quantising loses: the last vertex at the far corner.
    const uint32_t count = kColumns * kRows;
    if (CheckEqual(state, target->GetVertexCount(), count, "the vertices decompressed")) {
        std::vector<Vector3f> positions(count);
        target->GetVertices(positions.data());
        const float x = float(kColumns - 1), y = float(kRows - 1);
        CheckWork(state, Magnitude(positions.back() - Vector3f(x, y, 0.01f * x * y)) < 0.5f,
                  "the last vertex is the grid's far corner");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(GeometryBytes(*target)));
    DeleteObject(target);
}

void PlainMemcpy(benchmark::State& state)
{
    const Mesh& mesh = SourceMesh();
    std::vector<uint8_t> from(GeometryBytes(mesh), 3);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, to == from, "the copy holds the bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}

BENCHMARK(Upload)->Name("Mesh/UploadToRecordingDevice");
BENCHMARK(Decompress)->Name("Mesh/DecompressLevel1");
BENCHMARK(PlainMemcpy)->Name("Memcpy/VertexAndIndexBytes");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio upload / memcpy of the vertex and index bytes = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Mesh/UploadToRecordingDevice", "Memcpy/VertexAndIndexBytes"));
        std::printf("ratio decompression / memcpy of the vertex and index bytes = %.2f\n",
                    reporter.Ratio("Mesh/DecompressLevel1", "Memcpy/VertexAndIndexBytes"));
    });
}
