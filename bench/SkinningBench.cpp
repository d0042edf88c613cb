// Skinning 10,000 vertices (position, normal, tangent; four bones each) through RunSkinJob against the same loop
// written plainly: the same weights and matrices, all sixteen elements blended, then the three vectors transformed,
// one vertex after the other into a second array.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinJob.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kVertices = 10000;
constexpr int kBones = 32;

struct SkinVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};

struct SkinScene
{
    std::vector<SkinVertex> source;
    std::vector<SkinVertex> destination;
    std::vector<BoneInfluence> influences;
    std::vector<Matrix4x4f> bones;

    SkinScene() : source(kVertices), destination(kVertices), influences(kVertices), bones(kBones)
    {
        for (int b = 0; b < kBones; ++b) {
            Matrix4x4f& m = bones[size_t(b)];
            for (int e = 0; e < 16; ++e)
                m[e] = std::sin(float(b * 16 + e)) * 0.5f;
            m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
            m.Get(3, 3) = 1.0f;
        }
        for (int v = 0; v < kVertices; ++v) {
            SkinVertex& vertex = source[size_t(v)];
            for (int c = 0; c < 3; ++c) {
                vertex.position[c] = std::cos(float(v * 3 + c));
                vertex.normal[c] = std::sin(float(v * 3 + c));
                vertex.tangent[c] = std::cos(float(v * 5 + c));
            }
            vertex.tangent[3] = 1.0f;
            influences[size_t(v)] = {{0.4f, 0.3f, 0.2f, 0.1f},
                                     {v % kBones, (v * 7 + 1) % kBones, (v * 13 + 2) % kBones, (v * 5 + 3) % kBones}};
        }
    }
};

SkinScene& Scene()
{
    static SkinScene scene;
    return scene;
}

// The engine's job over the scene into destination; the caller releases it.
SkinJob* MakeSkinJob(SkinScene& scene, SkinVertex* destination)
{
    SkinJob* job = AllocateSkinJob(kBones, 0);
    job->freeAfterRun = false;
    std::memcpy(job->skinMatrices, scene.bones.data(), sizeof(Matrix4x4f) * kBones);
    job->bonesPerVertex = 4;
    job->boneInfluences = scene.influences.data();
    job->boneCount = kBones;
    job->source = reinterpret_cast<const uint8_t*>(scene.source.data());
    job->destination = reinterpret_cast<uint8_t*>(destination);
    job->sourceStride = job->destinationStride = int(sizeof(SkinVertex));
    job->normalOffset = int(offsetof(SkinVertex, normal));
    job->tangentOffset = int(offsetof(SkinVertex, tangent));
    job->hasNormals = job->hasTangents = true;
    job->vertexCount = kVertices;
    return job;
}

// The same skinning written plainly: all sixteen elements blended, then the three vectors transformed.
inline void PlainSkin(const SkinScene& scene, SkinVertex* destination)
{
    for (int v = 0; v < kVertices; ++v) {
        const BoneInfluence& influence = scene.influences[size_t(v)];
        float m[16];
        for (int e = 0; e < 16; ++e)
            m[e] = influence.weight[0] * scene.bones[size_t(influence.boneIndex[0])][e] +
                   influence.weight[1] * scene.bones[size_t(influence.boneIndex[1])][e] +
                   influence.weight[2] * scene.bones[size_t(influence.boneIndex[2])][e] +
                   influence.weight[3] * scene.bones[size_t(influence.boneIndex[3])][e];
        const SkinVertex& in = scene.source[size_t(v)];
        SkinVertex& out = destination[v];
        for (int row = 0; row < 3; ++row) {
            out.position[row] =
                m[row] * in.position[0] + m[row + 4] * in.position[1] + m[row + 8] * in.position[2] + m[row + 12];
            out.normal[row] = m[row] * in.normal[0] + m[row + 4] * in.normal[1] + m[row + 8] * in.normal[2];
            out.tangent[row] = m[row] * in.tangent[0] + m[row + 4] * in.tangent[1] + m[row + 8] * in.tangent[2];
        }
        out.tangent[3] = in.tangent[3];
    }
}

// Each side starts on an emptied destination; after it every vertex matches the other way's, worked out untimed.
void CheckSkinned(benchmark::State& state, bool engineSide)
{
    SkinScene& scene = Scene();
    std::vector<SkinVertex> other(kVertices);
    if (engineSide) {
        PlainSkin(scene, other.data());
    } else {
        SkinJob* job = MakeSkinJob(scene, other.data());
        RunSkinJob(*job);
        ReleaseSkinJob(job);
    }
    float largest = 0.0f;
    for (int v = 0; v < kVertices; ++v)
        for (int c = 0; c < 3; ++c) {
            largest =
                std::max(largest, std::fabs(scene.destination[size_t(v)].position[c] - other[size_t(v)].position[c]));
            largest = std::max(largest, std::fabs(scene.destination[size_t(v)].normal[c] - other[size_t(v)].normal[c]));
        }
    CheckWork(state, largest < 1e-4f, "every vertex is skinned as the other way skins it");
}

void ClearDestination(SkinScene& scene)
{
    std::fill(scene.destination.begin(), scene.destination.end(), SkinVertex{});
}

void BM_RunSkinJob(benchmark::State& state)
{
    SkinScene& scene = Scene();
    SkinJob* job = MakeSkinJob(scene, scene.destination.data());
    ClearDestination(scene);
    for (auto _ : state) {
        RunSkinJob(*job);
        benchmark::ClobberMemory();
    }
    ReleaseSkinJob(job);
    CheckSkinned(state, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_PlainSkinLoop(benchmark::State& state)
{
    SkinScene& scene = Scene();
    ClearDestination(scene);
    for (auto _ : state) {
        PlainSkin(scene, scene.destination.data());
        benchmark::ClobberMemory();
    }
    CheckSkinned(state, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

BENCHMARK(BM_RunSkinJob);
BENCHMARK(BM_PlainSkinLoop);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio RunSkinJob / plain loop = %.2f (target at most 1.2)\n",
                    reporter.Ratio("BM_RunSkinJob", "BM_PlainSkinLoop"));
    });
}
