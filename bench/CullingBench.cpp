// A camera's node-list culling (node filter, six planes four at a time, 32 layer distances) on the job system
// with one and four workers, against a plain loop over the same boxes with the plane test alone; the time
// ratios are printed after the runs. Also the spot-light frustum test of the per-object light lists.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
const int kNodeCount = 10000;

class BenchSource : public RenderNodeSource
{
public:
    BenchSource() : RenderNodeSource(kRendererMesh) {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterialInstanceID(int) const override { return 0; }
};

struct CullingScene
{
    BenchSource source;
    Plane planes[6];
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> visible;
    CameraCullingInput input;
    CameraCullingOutput output;

    CullingScene() : nodes(kNodeCount), bounds(kNodeCount), visible(kNodeCount)
    {
        // A 90-degree frustum looking down -z from the origin, near 1, far 100.
        const float s = 1.0f / std::sqrt(2.0f);
        planes[0] = Plane(Vector3f(s, 0, -s), 0);
        planes[1] = Plane(Vector3f(-s, 0, -s), 0);
        planes[2] = Plane(Vector3f(0, s, -s), 0);
        planes[3] = Plane(Vector3f(0, -s, -s), 0);
        planes[4] = Plane(Vector3f(0, 0, -1), -1);
        planes[5] = Plane(Vector3f(0, 0, 1), 100);
        SetCullingPlanes(input, planes, 6);
        input.cullDistanceMode = kCullDistanceSpherical;
        for (int i = 0; i < kCullingLayerCount; ++i)
            input.layerCullDistances[i] = 60.0f + 2.0f * static_cast<float>(i);

        XorShiftRandom random(10);
        for (int i = 0; i < kNodeCount; ++i) {
            const Vector3f center(random.RangeFloat(-60, 60), random.RangeFloat(-60, 60), random.RangeFloat(-110, 10));
            bounds[static_cast<size_t>(i)] = AABB(
                center, Vector3f(random.RangeFloat(0.5f, 4), random.RangeFloat(0.5f, 4), random.RangeFloat(0.5f, 4)));
            nodes[static_cast<size_t>(i)].source = &source;
            nodes[static_cast<size_t>(i)].layer = i % kCullingLayerCount;
        }
        input.nodeLists[kNodeListDynamic] = CullingNodeList{bounds.data(), nodes.data(), kNodeCount};
        output.visible[kNodeListDynamic] = IndexList(visible.data(), 0, kNodeCount);
    }
};

CullingScene& Scene()
{
    static CullingScene scene;
    return scene;
}

// The nodes inside the six planes, counted untimed.
int32_t InsidePlanes(const CullingScene& s)
{
    int32_t count = 0;
    for (int32_t i = 0; i < kNodeCount; ++i)
        count += IntersectAABBPlanes(s.bounds[static_cast<size_t>(i)], s.planes, 6) ? 1 : 0;
    return count;
}

void BM_PlainLoop(benchmark::State& state)
{
    CullingScene& s = Scene();
    int32_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (int32_t i = 0; i < kNodeCount; ++i)
            if (IntersectAABBPlanes(s.bounds[static_cast<size_t>(i)], s.planes, 6))
                s.visible[static_cast<size_t>(count++)] = i;
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    const int32_t inside = InsidePlanes(s);
    CheckWork(state, inside > 0, "some nodes lie inside the frustum") &&
        CheckEqual(state, count, inside, "the nodes found inside the planes");
    state.counters["visible"] = count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodeCount);
}

void BM_SceneCulling(benchmark::State& state)
{
    CreateJobSystem(static_cast<int>(state.range(0)));
    CullingScene& s = Scene();
    s.output.visible[kNodeListDynamic].count = 0;
    for (auto _ : state) {
        CullNodeListsAndWait(s.input, s.output);
        benchmark::DoNotOptimize(s.output.visible[kNodeListDynamic].count);
    }
    DestroyJobSystem();
    // Visible nodes pass the plane test too (the layer distances cull some more).
    const IndexList& visible = s.output.visible[kNodeListDynamic];
    bool inside = visible.count > 0 && visible.count <= InsidePlanes(s);
    for (int32_t i = 0; inside && i < visible.count; ++i)
        inside = IntersectAABBPlanes(s.bounds[static_cast<size_t>(visible.indices[i])], s.planes, 6);
    CheckWork(state, inside, "the visible list holds nodes inside the planes");
    state.counters["visible"] = s.output.visible[kNodeListDynamic].count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNodeCount);
}

// A spot light at the origin looking along +z (range 50, 60 degrees) against objects scattered around it.
void BM_SpotLightFrustum(benchmark::State& state)
{
    const int objectCount = 1000;
    ActiveLight light;
    light.range = 50.0f;
    light.spotAngle = 60.0f;
    light.worldToLight.SetIdentity();
    std::vector<Matrix4x4f> localToWorld(objectCount);
    XorShiftRandom random(11);
    for (Matrix4x4f& matrix : localToWorld)
        matrix.SetTranslate(
            Vector3f(random.RangeFloat(-40, 40), random.RangeFloat(-40, 40), random.RangeFloat(-20, 60)));
    const AABB localBounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    int expected = 0;
    for (const Matrix4x4f& matrix : localToWorld)
        expected += IsNodeOutsideSpotLight(light, localBounds, matrix) ? 1 : 0;
    int outside = 0;
    for (auto _ : state) {
        outside = 0;
        for (const Matrix4x4f& matrix : localToWorld)
            outside += IsNodeOutsideSpotLight(light, localBounds, matrix) ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
    CheckWork(state, expected > 0 && expected < objectCount, "the light leaves some objects out, not all") &&
        CheckEqual(state, outside, expected, "the objects outside the light");
    state.counters["outside"] = outside;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * objectCount);
}

BENCHMARK(BM_SpotLightFrustum)->Name("Cull/SpotLightFrustum")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("Cull/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneCulling)->Name("Cull/Jobs")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneCulling)->Name("Cull/Jobs")->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio one worker / plain loop = %.2f (target at most 1.2)\n",
                    reporter.Ratio("Cull/Jobs/1", "Cull/PlainLoop"));
        std::printf("ratio plain loop / four workers = %.2f (target at least 2)\n",
                    reporter.Ratio("Cull/PlainLoop", "Cull/Jobs/4"));
    });
}
