// A 100-node skeleton pose taken to global space and back to local space by the animation runtime (PoseToGlobal,
// PoseToLocal), beside a plain loop doing the same work over flat arrays with the scalar quaternion and vector
// operations of the core math: translation, rotation (normalised, as the runtime's product does) and scale, then
// the inverse. Two shapes: a deep chain and a balanced binary tree.
#include "BenchTimings.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const uint32_t kNodes = 100;

enum Shape
{
    kDeep,     // node i under node i - 1
    kBalanced, // node i under node (i - 1) / 2
};

int32_t ParentOf(Shape shape, uint32_t node)
{
    if (node == 0)
        return -1;
    return static_cast<int32_t>(shape == kDeep ? node - 1 : (node - 1) / 2);
}

// Node i's local transform: a small turn about a tilted axis, an offset, and a scale near 1 so that a hundred
// levels neither vanish nor overflow.
struct LocalValue
{
    Vector3f t, s;
    Quaternionf q;
};
LocalValue LocalOf(uint32_t node)
{
    const float f = static_cast<float>(node % 11);
    const float angle = 0.05f + 0.02f * f;
    const Vector3f axis = Normalize(Vector3f(1.0f, 0.3f * f - 1.0f, 0.5f));
    const float s = std::sin(angle / 2);
    return LocalValue{Vector3f(0.1f * f, 1.0f, -0.05f * f), Vector3f(1.0f + 0.002f * f, 0.999f, 1.0f - 0.001f * f),
                      Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2))};
}

struct EnginePoses
{
    BlobRegionAllocator allocator;
    animation::Skeleton* skeleton;
    animation::SkeletonPose* local;
    animation::SkeletonPose* global;
    animation::SkeletonPose* back;

    explicit EnginePoses(Shape shape)
        : skeleton(animation::NewSkeleton(kNodes, 0, allocator)),
          local(animation::NewSkeletonPose(*skeleton, allocator)),
          global(animation::NewSkeletonPose(*skeleton, allocator)),
          back(animation::NewSkeletonPose(*skeleton, allocator))
    {
        for (uint32_t node = 0; node < kNodes; ++node) {
            skeleton->m_Node[node].m_ParentId = ParentOf(shape, node);
            const LocalValue value = LocalOf(node);
            local->m_X[node].t = math::float4(value.t.x, value.t.y, value.t.z, 0.0f);
            local->m_X[node].q = math::float4(value.q.x, value.q.y, value.q.z, value.q.w);
            local->m_X[node].s = math::float4(value.s.x, value.s.y, value.s.z, 1.0f);
        }
    }
    ~EnginePoses()
    {
        for (animation::SkeletonPose* pose : {local, global, back})
            animation::FreeSkeletonPose(pose, allocator);
        animation::FreeSkeleton(skeleton, allocator);
    }
};

// The peer's transform: translation, rotation, scale.
struct PlainXform
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

Vector3f Divide(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x / b.x, a.y / b.y, a.z / b.z);
}

struct PlainPoses
{
    std::vector<int32_t> parents;
    std::vector<PlainXform> local, global, back;

    explicit PlainPoses(Shape shape) : parents(kNodes), local(kNodes), global(kNodes), back(kNodes)
    {
        for (uint32_t node = 0; node < kNodes; ++node) {
            parents[node] = ParentOf(shape, node);
            const LocalValue value = LocalOf(node);
            local[node] = PlainXform{value.t, value.q, value.s};
        }
    }

    void ToGlobalAndBack()
    {
        for (uint32_t node = 0; node < kNodes; ++node) {
            const int32_t parent = parents[node];
            if (parent < 0) {
                global[node] = local[node];
                continue;
            }
            const PlainXform& p = global[static_cast<size_t>(parent)];
            const PlainXform& l = local[node];
            global[node] =
                PlainXform{p.t + RotateByQuaternion(p.q, Scale(p.s, l.t)), Normalize(p.q * l.q), Scale(p.s, l.s)};
        }
        for (uint32_t node = 0; node < kNodes; ++node) {
            const int32_t parent = parents[node];
            if (parent < 0) {
                back[node] = global[node];
                continue;
            }
            const PlainXform& p = global[static_cast<size_t>(parent)];
            const PlainXform& g = global[node];
            const Quaternionf inverse = Conjugate(p.q);
            back[node] = PlainXform{Divide(RotateByQuaternion(inverse, g.t - p.t), p.s), Normalize(inverse * g.q),
                                    Divide(g.s, p.s)};
        }
    }
};

// After the round trip each node's translation is its local one again (within what a hundred levels of float
// arithmetic lose); a pass left undone leaves the pose as it started.
bool SameTranslation(const Vector3f& back, const Vector3f& local)
{
    return Magnitude(back - local) < 0.05f;
}

void BM_EnginePose(benchmark::State& state, Shape shape)
{
    EnginePoses poses(shape);
    for (auto _ : state) {
        animation::PoseToGlobal(*poses.skeleton, *poses.local, *poses.global);
        animation::PoseToLocal(*poses.skeleton, *poses.global, *poses.back);
        benchmark::DoNotOptimize(poses.back->m_X.Get());
        benchmark::ClobberMemory();
    }
    bool roundTrip = true;
    for (uint32_t node = 0; node < kNodes; ++node) {
        const math::float4& t = poses.back->m_X[node].t;
        roundTrip = roundTrip && SameTranslation(Vector3f(t.x(), t.y(), t.z()), LocalOf(node).t);
    }
    CheckWork(state, roundTrip, "the pose taken to global space and back gives every local translation");
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK_CAPTURE(BM_EnginePose, deep, kDeep);
BENCHMARK_CAPTURE(BM_EnginePose, balanced, kBalanced);

void BM_PlainPose(benchmark::State& state, Shape shape)
{
    PlainPoses poses(shape);
    for (auto _ : state) {
        poses.ToGlobalAndBack();
        benchmark::DoNotOptimize(poses.back.data());
        benchmark::ClobberMemory();
    }
    bool roundTrip = true;
    for (uint32_t node = 0; node < kNodes; ++node)
        roundTrip = roundTrip && SameTranslation(poses.back[node].t, LocalOf(node).t);
    CheckWork(state, roundTrip, "the pose taken to global space and back gives every local translation");
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK_CAPTURE(BM_PlainPose, deep, kDeep);
BENCHMARK_CAPTURE(BM_PlainPose, balanced, kBalanced);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio engine / plain loop, deep chain    = %.2f (target at most 1.2)\n",
                    reporter.Ratio("BM_EnginePose/deep", "BM_PlainPose/deep"));
        std::printf("ratio engine / plain loop, balanced tree = %.2f (target at most 1.2)\n",
                    reporter.Ratio("BM_EnginePose/balanced", "BM_PlainPose/balanced"));
    });
}
