// One camera-facing billboard geometry job over 10,000 particles (job record and values made, preparation,
// quads written into a CPU buffer, record freed) against a plain loop writing the same 52-byte vertices.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const uint32_t kParticleCount = 10000;

struct GeometryData
{
    ParticleArrays* arrays = ParticleArrays::Create();
    std::vector<ParticleQuadVertex> out = std::vector<ParticleQuadVertex>(kParticleCount * 4);
    Matrix4x4f worldToCamera;

    GeometryData()
    {
        if (!arrays || !arrays->Resize(kParticleCount))
            std::abort();
        XorShiftRandom random(5);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            arrays->position[i] = Vector3f(random.GetFloat() * 10.0f, random.GetFloat() * 10.0f, random.GetFloat());
            arrays->velocity[i] = Vector3f();
            arrays->animatedVelocity[i] = Vector3f();
            arrays->rotation[i] = 0.0f;
            arrays->size[i] = 0.1f + random.GetFloat();
            arrays->color[i] = PackedColor32(200, 100, 50, 255);
            arrays->lifetimePercent[i] = random.GetFloat() * 100.0f;
        }
        worldToCamera.SetIdentity();
        worldToCamera.SetTranslate(Vector3f(-5.0f, -5.0f, -20.0f));
    }
};

GeometryData& Data()
{
    static GeometryData data;
    return data;
}

void EngineQuads(GeometryData& data, ParticleQuadVertex* out)
{
    ParticleGeometryJob* job = ParticleGeometryJob::Create(kParticleCount, false);
    if (!job)
        std::abort();
    job->HoldParticles(*data.arrays);
    job->params.worldToCamera = data.worldToCamera;
    job->params.maxSizeOffset = 100.0f;
    job->output.vertexData = out;
    job->output.vertexSize = kParticleCount * 4;
    RunParticleGeometryJob(job);
}

// The same quads with everything the job's settings make constant folded in: identity simulation space, the
// camera's basis, no rotation, facing normals, no texture sheet.
struct PlainQuadWriter
{
    explicit PlainQuadWriter(const GeometryData& data) : data(data)
    {
        Matrix4x4f cameraToWorld;
        InvertAffineMatrix(data.worldToCamera, cameraToWorld);
        right = cameraToWorld.GetAxisX();
        up = cameraToWorld.GetAxisY();
        normal = cameraToWorld.GetAxisZ();
    }

    void Write(ParticleQuadVertex* out) const
    {
        static const float cornerX[4] = {-1, 1, 1, -1};
        static const float cornerY[4] = {1, 1, -1, -1};
        static const float u[4] = {0, 1, 1, 0};
        static const float v[4] = {1, 1, 0, 0};
        const ParticleArrays& p = *data.arrays;
        for (uint32_t i = 0; i < kParticleCount; ++i, out += 4) {
            const Vector3f center = p.position[i];
            const float z = data.worldToCamera.MultiplyPoint3(center).z;
            const float h = std::min(std::max(0.0f, p.size[i]) * 0.5f, (z * 0.0f + 100.0f) * 0.5f);
            for (int k = 0; k < 4; ++k) {
                out[k].position = center + right * (cornerX[k] * h) + up * (cornerY[k] * h);
                out[k].normal = normal;
                out[k].color = p.color[i];
                out[k].u = out[k].nextU = u[k];
                out[k].v = out[k].nextV = v[k];
                out[k].blend = 0.0f;
                out[k].unused = 0.0f;
            }
        }
    }

    const GeometryData& data;
    Vector3f right, up, normal;
};

// Each side starts on an emptied buffer; after it every vertex stands where the other side puts it, untimed.
void ClearOutput(GeometryData& data)
{
    std::fill(data.out.begin(), data.out.end(), ParticleQuadVertex{});
}

void Finish(benchmark::State& state, bool engineSide)
{
    GeometryData& data = Data();
    benchmark::DoNotOptimize(data.out.data());
    benchmark::ClobberMemory();
    std::vector<ParticleQuadVertex> other(data.out.size());
    if (engineSide)
        PlainQuadWriter(data).Write(other.data());
    else
        EngineQuads(data, other.data());
    float largest = 0.0f;
    for (size_t k = 0; k < other.size(); ++k)
        largest = std::max(largest, Magnitude(data.out[k].position - other[k].position));
    CheckWork(state, largest < 1e-4f, "every quad's corners match the other way's");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_GeometryJob(benchmark::State& state)
{
    GeometryData& data = Data();
    ClearOutput(data);
    for (auto _ : state) {
        EngineQuads(data, data.out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, true);
}

void BM_PlainQuads(benchmark::State& state)
{
    GeometryData& data = Data();
    const PlainQuadWriter writer(data);
    ClearOutput(data);
    for (auto _ : state) {
        writer.Write(data.out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, false);
}

BENCHMARK(BM_GeometryJob)->Name("ParticleGeometry/Job")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQuads)->Name("ParticleGeometry/PlainQuads")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio geometry job / plain quads, 10,000 billboards = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleGeometry/Job", "ParticleGeometry/PlainQuads"));
    });
}
