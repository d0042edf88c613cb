// One mesh-particle geometry job over 10,000 particles of a 24-vertex cube (job record and values made,
// preparation, copies and indices written into CPU buffers, record freed) against a plain loop transforming and
// copying the same vertices into the same layout with the same batched indices.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/MeshParticleGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const uint32_t kParticleCount = 10000;
const uint32_t kCubeVertices = 24;
const uint32_t kCubeIndices = 36;
// Position, normal, colour.
const uint32_t kStride = 28;

struct MeshData
{
    ParticleArrays* arrays = ParticleArrays::Create();
    MeshGeometryData* cube = MeshGeometryData::Create(kMemVertexData);
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> cubeIndices;
    MeshParticleBatchTable table;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

    MeshData()
    {
        if (!arrays || !cube || !arrays->Resize(kParticleCount) || !arrays->EnableAxisOfRotation())
            std::abort();
        XorShiftRandom random(5);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            arrays->position[i] = Vector3f(random.GetFloat() * 10.0f, random.GetFloat() * 10.0f, random.GetFloat());
            arrays->velocity[i] = Vector3f();
            arrays->animatedVelocity[i] = Vector3f();
            arrays->axisOfRotation[i] = Vector3f(0.0f, 1.0f, 0.0f);
            arrays->rotation[i] = random.GetFloat() * 6.0f;
            arrays->size[i] = 0.1f + random.GetFloat();
            arrays->color[i] = PackedColor32(200, 100, 50, 255);
            arrays->randomSeed[i] = random.Next();
            arrays->lifetimePercent[i] = random.GetFloat() * 100.0f;
        }
        // A unit cube: four vertices per face with the face's normal.
        for (int face = 0; face < 6; ++face) {
            Vector3f n(0, 0, 0), a(0, 0, 0), b(0, 0, 0);
            n[face / 2] = face % 2 ? -1.0f : 1.0f;
            a[(face / 2 + 1) % 3] = 0.5f;
            b[(face / 2 + 2) % 3] = 0.5f;
            const uint16_t first = static_cast<uint16_t>(positions.size());
            for (const Vector3f& corner : {a + b, a - b, -a - b, b - a}) {
                positions.push_back(n * 0.5f + corner);
                normals.push_back(n);
            }
            cubeIndices.insert(cubeIndices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first,
                                                   uint16_t(first + 2), uint16_t(first + 3)});
        }
        VertexData& data = cube->vertexData;
        if (!data.Resize(kCubeVertices, 0x03, 0, kDefaultStreamsLayout, kDefaultChannelFormats))
            std::abort();
        for (uint32_t v = 0; v < kCubeVertices; ++v) {
            uint32_t stride = 0;
            std::memcpy(data.GetChannelData(kShaderChannelVertex, v, stride), &positions[v], sizeof(Vector3f));
            std::memcpy(data.GetChannelData(kShaderChannelNormal, v, stride), &normals[v], sizeof(Vector3f));
        }
        table.meshCount = 1;
        table.vertexStride = kStride;
        table.normalTangentMask = 2;
        table.channelMask = 7;
        table.meshes[0] = {cube, cubeIndices.data(), kCubeIndices, kCubeVertices, {}};
        if (!LayOutMeshParticleBatches(table, *arrays) || table.batchCount == 0)
            std::abort();
        const MeshParticleBatch& last = table.batches[table.batchCount - 1];
        if (last.firstParticle != kParticleCount)
            std::abort();
        vertices.resize(size_t(last.vertexEnd) * kStride);
        indices.resize(last.indexEnd);
    }
};

MeshData& Data()
{
    static MeshData data;
    return data;
}

// One particle's copy written plainly, the job's constants folded in: one mesh, unit render scale, local space, a
// turn about the particle's axis, no texture sheet, a white mesh.
inline void PlainParticle(const MeshData& data, uint32_t i, uint32_t base, uint8_t* out, uint16_t* outIndex)
{
    const ParticleArrays& p = *data.arrays;
    const float half = p.rotation[i] * 0.5f;
    const float s = std::sin(half);
    const Vector3f axis = p.axisOfRotation[i];
    Matrix4x4f rotation;
    rotation.SetTR(p.position[i], Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)));
    const float* r = rotation.GetPtr();
    const float size = p.size[i];
    for (uint32_t v = 0; v < kCubeVertices; ++v, out += kStride) {
        const Vector3f q = data.positions[v] * size;
        const Vector3f n = data.normals[v];
        const Vector3f position(r[0] * q.x + r[4] * q.y + r[8] * q.z + r[12],
                                r[1] * q.x + r[5] * q.y + r[9] * q.z + r[13],
                                r[2] * q.x + r[6] * q.y + r[10] * q.z + r[14]);
        const Vector3f normal(r[0] * n.x + r[4] * n.y + r[8] * n.z, r[1] * n.x + r[5] * n.y + r[9] * n.z,
                              r[2] * n.x + r[6] * n.y + r[10] * n.z);
        std::memcpy(out, &position, 12);
        std::memcpy(out + 12, &normal, 12);
        std::memcpy(out + 24, &p.color[i], 4);
    }
    for (uint32_t k = 0; k < kCubeIndices; ++k)
        outIndex[k] = static_cast<uint16_t>(data.cubeIndices[k] + base);
}

void PlainCopies(const MeshData& data, uint8_t* out, uint16_t* outIndex)
{
    uint32_t base = 0;
    for (uint32_t i = 0; i < kParticleCount; ++i) {
        if (base + kCubeVertices >= MeshParticleBatchTable::kBatchVertexLimit)
            base = 0;
        PlainParticle(data, i, base, out, outIndex);
        out += size_t(kCubeVertices) * kStride;
        outIndex += kCubeIndices;
        base += kCubeVertices;
    }
}

// Each side starts on emptied buffers; after its passes every particle's copy is where the plain copies put it.
void ClearBuffers(MeshData& data)
{
    std::fill(data.vertices.begin(), data.vertices.end(), uint8_t(0));
    std::fill(data.indices.begin(), data.indices.end(), uint16_t(0));
}

void Finish(benchmark::State& state, const MeshData& data)
{
    benchmark::DoNotOptimize(data.vertices.data());
    benchmark::DoNotOptimize(data.indices.data());
    benchmark::ClobberMemory();
    std::vector<uint8_t> vertices(data.vertices.size());
    std::vector<uint16_t> indices(data.indices.size());
    PlainCopies(data, vertices.data(), indices.data());
    float largest = 0.0f;
    for (size_t at = 0; at + kStride <= vertices.size(); at += kStride) {
        Vector3f ours, expected;
        std::memcpy(&ours, data.vertices.data() + at, 12);
        std::memcpy(&expected, vertices.data() + at, 12);
        largest = std::max(largest, Magnitude(ours - expected));
    }
    CheckWork(state, largest < 1e-4f && indices == data.indices, "every particle's copy is written");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_MeshJob(benchmark::State& state)
{
    MeshData& data = Data();
    const MeshParticleBatch& last = data.table.batches[data.table.batchCount - 1];
    ClearBuffers(data);
    for (auto _ : state) {
        ParticleGeometryJob* job = ParticleGeometryJob::Create(kParticleCount, false);
        if (!job)
            std::abort();
        job->HoldParticles(*data.arrays);
        // The job drops the geometry reference the preparation would have taken.
        data.cube->AddRef();
        job->meshBatches = data.table;
        job->localSpace = true;
        job->output.vertexData = data.vertices.data();
        job->output.indexData = data.indices.data();
        job->output.vertexSize = last.vertexEnd;
        job->output.indexSize = last.indexEnd;
        RunParticleGeometryJob(job);
        benchmark::ClobberMemory();
    }
    Finish(state, data);
}

void BM_PlainCopies(benchmark::State& state)
{
    MeshData& data = Data();
    ClearBuffers(data);
    for (auto _ : state) {
        PlainCopies(data, data.vertices.data(), data.indices.data());
        benchmark::ClobberMemory();
    }
    Finish(state, data);
}

BENCHMARK(BM_MeshJob)->Name("MeshParticles/Job")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopies)->Name("MeshParticles/PlainCopies")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio geometry job / plain copies, 10,000 cube particles = %.2f (target at most 1.5)\n",
                    reporter.Ratio("MeshParticles/Job", "MeshParticles/PlainCopies"));
    });
}
