// World matrices and re-parenting over hierarchies of 10,000 and 100,000 transforms in three shapes: flat (every
// transform under one root), deep (one chain) and balanced (a binary tree). Each figure is reported as
// time per transform ("per_transform", in seconds with an SI prefix). The world-matrix figures are compared with plain
// loops that multiply the same matrices along the same parent links held in flat arrays.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
enum Shape : int
{
    kFlat = 0,
    kDeep = 1,
    kBalanced = 2,
};

size_t ParentIndex(int shape, size_t index)
{
    switch (shape) {
    case kFlat:
        return 0;
    case kDeep:
        return index - 1;
    default:
        return (index - 1) / 2;
    }
}

// A pose that carries scale and rotation, so that every local matrix is a full TRS.
void PoseFor(size_t index, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
{
    const float angle = 0.001f * static_cast<float>(index % 97);
    position = Vector3f(0.01f, 0.02f * static_cast<float>(index % 5), -0.01f);
    rotation = Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle));
    scale = Vector3f(1.0f, 1.0f + 0.0001f * static_cast<float>(index % 3), 1.0f);
}

class ObjectModelScope : public ObjectModelBenchScope
{
public:
    // count root transforms, each on its own active game object, posed by PoseFor.
    static std::vector<Transform*> MakeRoots(size_t count)
    {
        std::vector<Transform*> transforms(count);
        for (size_t index = 0; index < count; ++index) {
            GameObject* gameObject = static_cast<GameObject*>(
                ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            gameObject->Reset();
            Transform* transform = static_cast<Transform*>(
                ProduceObject(Transform::kClassID, 0, kMemTransform, ObjectCreationMode::Default));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            gameObject->Activate();
            Vector3f position, scale;
            Quaternionf rotation;
            PoseFor(index, position, rotation, scale);
            transform->SetLocalPositionRotationScale(position, rotation, scale);
            transforms[index] = transform;
        }
        return transforms;
    }

    // Links without announcements. Deep chains are linked from the bottom so that each link's cycle test
    // starts at a root.
    static void Link(std::vector<Transform*>& transforms, int shape)
    {
        const size_t count = transforms.size();
        for (size_t step = 1; step < count; ++step) {
            const size_t index = shape == kDeep ? count - step : step;
            transforms[index]->SetParent(transforms[ParentIndex(shape, index)], kParentNoNotification);
        }
    }
};

// The world matrices of a shape worked out plainly, untimed: world[i] = world[parent[i]] * local[i].
std::vector<Matrix4x4f> PlainWorlds(int shape, size_t count)
{
    std::vector<Matrix4x4f> world(count);
    for (size_t index = 0; index < count; ++index) {
        Vector3f position, scale;
        Quaternionf rotation;
        PoseFor(index, position, rotation, scale);
        Matrix4x4f local;
        local.SetTRS(position, rotation, scale);
        if (index == 0)
            world[0] = local;
        else
            MultiplyMatrices4x4(&world[ParentIndex(shape, index)], &local, &world[index]);
    }
    return world;
}

// A side's last world matrix (the last transform's) against the plain product's, within what the order of the float
// products changes over a hundred thousand levels.
void CheckLastWorld(benchmark::State& state, const Matrix4x4f& last, int shape, size_t count)
{
    const Matrix4x4f expected = PlainWorlds(shape, count).back();
    float largest = 0.0f;
    for (int e = 0; e < 16; ++e)
        largest = std::max(largest, std::fabs(last[e] - expected[e]) / (1.0f + std::fabs(expected[e])));
    CheckWork(state, largest < 1e-3f, "the last world matrix is the product along its parents");
}

void ReportPerTransform(benchmark::State& state, size_t count)
{
    state.counters["per_transform"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every transform's world matrix with every cache invalid, visited parent before child.
void BM_WorldMatrices(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    ObjectModelScope scope;
    std::vector<Transform*> transforms = ObjectModelScope::MakeRoots(count);
    ObjectModelScope::Link(transforms, shape);
    Matrix4x4f matrix;
    for (auto _ : state) {
        state.PauseTiming();
        transforms[0]->InvalidateCachesRecursively();
        state.ResumeTiming();
        for (Transform* transform : transforms)
            transform->CalculateLocalToWorldMatrix(matrix);
        benchmark::DoNotOptimize(matrix);
    }
    CheckLastWorld(state, matrix, shape, count);
    ReportPerTransform(state, count);
}

// The same products over flat arrays: world[i] = world[parent[i]] * local[i], with the local matrices ready.
void BM_PlainMatrixProduct(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    std::vector<Matrix4x4f> local(count), world(count);
    std::vector<size_t> parent(count);
    for (size_t index = 0; index < count; ++index) {
        Vector3f position, scale;
        Quaternionf rotation;
        PoseFor(index, position, rotation, scale);
        local[index].SetTRS(position, rotation, scale);
        parent[index] = index ? ParentIndex(shape, index) : 0;
    }
    for (auto _ : state) {
        world[0] = local[0];
        for (size_t index = 1; index < count; ++index)
            MultiplyMatrices4x4(&world[parent[index]], &local[index], &world[index]);
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    CheckLastWorld(state, world.back(), shape, count);
    ReportPerTransform(state, count);
}

// The plain loop again, building each local matrix from its pose as the transforms do.
void BM_PlainMatrixProductFromPoses(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    std::vector<Vector3f> positions(count), scales(count);
    std::vector<Quaternionf> rotations(count);
    std::vector<Matrix4x4f> world(count);
    std::vector<size_t> parent(count);
    for (size_t index = 0; index < count; ++index) {
        PoseFor(index, positions[index], rotations[index], scales[index]);
        parent[index] = index ? ParentIndex(shape, index) : 0;
    }
    for (auto _ : state) {
        world[0].SetTRS(positions[0], rotations[0], scales[0]);
        for (size_t index = 1; index < count; ++index) {
            Matrix4x4f local;
            local.SetTRS(positions[index], rotations[index], scales[index]);
            MultiplyMatrices4x4(&world[parent[index]], &local, &world[index]);
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    CheckLastWorld(state, world.back(), shape, count);
    ReportPerTransform(state, count);
}

// Builds the hierarchy from count roots with SetParent and the given options, parent before child. Each call
// walks the new parent's chain (cycle test, and the world pose when it is kept), so deep chains cost time in
// proportion to their depth.
void SetParentBuild(benchmark::State& state, int options)
{
    const int shape = static_cast<int>(state.range(0));
    const size_t count = static_cast<size_t>(state.range(1));
    ObjectModelScope scope;
    std::vector<Transform*> transforms;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectModelScope::DeleteAll();
        transforms = ObjectModelScope::MakeRoots(count);
        state.ResumeTiming();
        for (size_t index = 1; index < count; ++index)
            transforms[index]->SetParent(transforms[ParentIndex(shape, index)], options);
    }
    CheckWork(state,
              state.iterations() == 0 || transforms.back()->GetParent() == transforms[ParentIndex(shape, count - 1)],
              "the last transform hangs below its parent");
    ReportPerTransform(state, count);
}

void BM_SetParentKeepWorldPose(benchmark::State& state)
{
    SetParentBuild(state, kParentKeepWorldPose);
}

void BM_SetParentKeepLocalPose(benchmark::State& state)
{
    SetParentBuild(state, kParentKeepLocalPose);
}

void MatrixArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"shape", "count"});
    for (int shape : {kFlat, kDeep, kBalanced})
        for (int count : {10000, 100000})
            benchmark->Args({shape, count});
}

// Deep chains of 100,000 are left out: building one transform by transform walks 5e9 links.
void SetParentArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"shape", "count"})->Iterations(3)->Unit(benchmark::kMillisecond);
    for (int shape : {kFlat, kDeep, kBalanced})
        for (int count : {10000, 100000})
            if (shape != kDeep || count == 10000)
                benchmark->Args({shape, count});
}
} // namespace

BENCHMARK(BM_WorldMatrices)->Apply(MatrixArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMatrixProduct)->Apply(MatrixArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMatrixProductFromPoses)->Apply(MatrixArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetParentKeepWorldPose)->Apply(SetParentArguments);
BENCHMARK(BM_SetParentKeepLocalPose)->Apply(SetParentArguments);

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nworld matrices: transforms / plain products from poses\n");
        for (const char* shape : {"0", "1", "2"})
            for (const char* count : {"10000", "100000"}) {
                const std::string arguments = std::string("/shape:") + shape + "/count:" + count;
                std::printf(
                    "  shape %s, %s transforms: %.2f\n", shape, count,
                    reporter.Ratio("BM_WorldMatrices" + arguments, "BM_PlainMatrixProductFromPoses" + arguments));
            }
    });
}
