// One camera-facing billboard geometry job over 10,000 particles (job record and values made, preparation,
// quads written into a CPU buffer, record freed) against a plain loop writing the same 52-byte vertices.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"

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

void Finish(benchmark::State& state, const std::vector<ParticleQuadVertex>& out)
{
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_GeometryJob(benchmark::State& state)
{
    GeometryData& data = Data();
    for (auto _ : state) {
        ParticleGeometryJob* job = ParticleGeometryJob::Create(kParticleCount, false);
        if (!job)
            std::abort();
        job->HoldParticles(*data.arrays);
        job->params.worldToCamera = data.worldToCamera;
        job->params.maxSizeOffset = 100.0f;
        job->output.vertexData = data.out.data();
        job->output.vertexSize = kParticleCount * 4;
        RunParticleGeometryJob(job);
        benchmark::ClobberMemory();
    }
    Finish(state, data.out);
}

// The same quads with everything the job's settings make constant folded in: identity simulation space, the
// camera's basis, no rotation, facing normals, no texture sheet.
void BM_PlainQuads(benchmark::State& state)
{
    GeometryData& data = Data();
    Matrix4x4f cameraToWorld;
    InvertAffineMatrix(data.worldToCamera, cameraToWorld);
    const Vector3f right = cameraToWorld.GetAxisX();
    const Vector3f up = cameraToWorld.GetAxisY();
    const Vector3f normal = cameraToWorld.GetAxisZ();
    const float cornerX[4] = {-1, 1, 1, -1};
    const float cornerY[4] = {1, 1, -1, -1};
    const float u[4] = {0, 1, 1, 0};
    const float v[4] = {1, 1, 0, 0};
    for (auto _ : state) {
        const ParticleArrays& p = *data.arrays;
        ParticleQuadVertex* out = data.out.data();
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
        benchmark::ClobberMemory();
    }
    Finish(state, data.out);
}

BENCHMARK(BM_GeometryJob)->Name("ParticleGeometry/Job")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQuads)->Name("ParticleGeometry/PlainQuads")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nratio geometry job / plain quads, 10,000 billboards = %.2f (target at most 1.5)\n",
                reporter.Ratio("ParticleGeometry/Job", "ParticleGeometry/PlainQuads"));
    PrintLoadAverage();
    benchmark::Shutdown();
    return 0;
}
