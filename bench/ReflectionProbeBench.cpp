// Probe selection for 10,000 renderers among 16 and 64 cube probes through the registry, against a plain loop
// over the same boxes that keeps the best two by the same order (importance, overlap, centre distance) with the
// same blend and box-projection rules; the time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
const int kRendererCount = 10000;

struct PlainProbe
{
    Vector3f min, max, center;
    int importance;
    bool boxProjection;
};

// 64 probes with 4 to 20 unit boxes over a 100 x 20 x 100 courtyard, a fifth with box projection, and renderers of
// 0.5 to 3 units scattered over it.
struct ProbeScene
{
    ObjectModelBenchScope objects{&RegisterReflectionProbeClassCallbacks};
    std::vector<ReflectionProbe*> probes;
    std::vector<AABB> renderers;
    std::map<int, std::unique_ptr<ReflectionProbeRegistry>> registries;

    ProbeScene()
    {
        XorShiftRandom random(91);
        for (int i = 0; i < 64; ++i) {
            GameObject* gameObject = CreateGameObjectWithComponents("Probe", "Transform", "ReflectionProbe", nullptr);
            gameObject->QueryTransform()->SetPosition(
                Vector3f(random.RangeFloat(-50, 50), random.RangeFloat(0, 20), random.RangeFloat(-50, 50)));
            auto* probe = static_cast<ReflectionProbe*>(gameObject->FindComponentExactClass(ReflectionProbe::kClassID));
            probe->m_BoxSize = Vector3f(random.RangeFloat(4, 20), random.RangeFloat(4, 20), random.RangeFloat(4, 20));
            probe->m_Importance = 1 + i % 2;
            probe->m_BoxProjection = i % 5 == 0;
            probes.push_back(probe);
        }
        for (int i = 0; i < kRendererCount; ++i)
            renderers.push_back(
                AABB(Vector3f(random.RangeFloat(-50, 50), random.RangeFloat(0, 20), random.RangeFloat(-50, 50)),
                     Vector3f(random.RangeFloat(0.25f, 1.5f), random.RangeFloat(0.25f, 1.5f),
                              random.RangeFloat(0.25f, 1.5f))));
    }
    ~ProbeScene()
    {
        registries.clear();
        ObjectModelBenchScope::DeleteAll();
    }
    ReflectionProbeRegistry& Registry(int count)
    {
        auto& registry = registries[count];
        if (!registry) {
            registry = std::make_unique<ReflectionProbeRegistry>();
            for (int i = 0; i < count; ++i)
                registry->AddProbe(*probes[static_cast<size_t>(i)]);
            registry->RebuildProbeData();
        }
        return *registry;
    }
};

ProbeScene& Scene()
{
    static std::unique_ptr<ProbeScene> scene(new ProbeScene);
    return *scene;
}

// The plain side's boxes of a registry's probes.
std::vector<PlainProbe> PlainBoxes(const ReflectionProbeRegistry& registry)
{
    std::vector<PlainProbe> boxes;
    for (size_t i = 0; i < registry.GetCubeBounds().size(); ++i) {
        const AABB& box = registry.GetCubeBounds()[i];
        boxes.push_back({box.GetMin(), box.GetMax(), box.m_Center, registry.GetCubeData()[i].importance,
                         registry.GetCubeData()[i].positionAndBoxProjection.w > 0.0f});
    }
    return boxes;
}

// One renderer's selection written plainly: the best two boxes by importance, overlap and centre distance, the blend
// and the box projection. Adds the renderer to selected when a probe reaches it; the blend with the projection terms.
inline float PlainBlend(const std::vector<PlainProbe>& boxes, const AABB& bounds, int& selected)
{
    const Vector3f rmin = bounds.GetMin(), rmax = bounds.GetMax(), c = bounds.m_Center;
    int best[2] = {-1, -1};
    float volume[2] = {0, 0};
    const auto better = [&](int a, float va, int b, float vb) {
        if (b < 0)
            return true;
        if (boxes[size_t(a)].importance != boxes[size_t(b)].importance)
            return boxes[size_t(a)].importance > boxes[size_t(b)].importance;
        if ((va - vb) * (va - vb) > 0.00001f)
            return va > vb;
        return SqrMagnitude(boxes[size_t(a)].center - c) < SqrMagnitude(boxes[size_t(b)].center - c);
    };
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        const PlainProbe& p = boxes[size_t(i)];
        const float dx = std::min(p.max.x, rmax.x) - std::max(p.min.x, rmin.x);
        const float dy = std::min(p.max.y, rmax.y) - std::max(p.min.y, rmin.y);
        const float dz = std::min(p.max.z, rmax.z) - std::max(p.min.z, rmin.z);
        if (dx < 0 || dy < 0 || dz < 0)
            continue;
        const float v = std::max(dx * dy * dz, 0.00001f);
        if (better(i, v, best[0], volume[0])) {
            best[1] = best[0], volume[1] = volume[0];
            best[0] = i, volume[0] = v;
        } else if (better(i, v, best[1], volume[1])) {
            best[1] = i, volume[1] = v;
        }
    }
    if (best[0] < 0)
        return 0.0f;
    ++selected;
    const Vector3f e = bounds.m_Extent;
    const float total = std::max(8.0f * e.x * e.y * e.z, 0.00001f);
    float blend = 1.0f;
    if (best[1] >= 0) {
        const PlainProbe& a = boxes[size_t(best[0])];
        const PlainProbe& b = boxes[size_t(best[1])];
        const auto inside = [](const PlainProbe& in, const PlainProbe& out) {
            return in.min.x >= out.min.x && in.min.y >= out.min.y && in.min.z >= out.min.z && in.max.x <= out.max.x &&
                   in.max.y <= out.max.y && in.max.z <= out.max.z;
        };
        if (b.importance < a.importance || inside(a, b))
            blend = volume[0] / total;
        else if (inside(b, a))
            blend = 1.0f - volume[1] / total;
        else
            blend = volume[0] / (volume[0] + volume[1]);
    }
    for (int k = 0; k < 2; ++k)
        if (best[k] >= 0 && boxes[size_t(best[k])].boxProjection) {
            const PlainProbe& p = boxes[size_t(best[k])];
            const Vector3f min(std::min(p.min.x, rmin.x), std::min(p.min.y, rmin.y), std::min(p.min.z, rmin.z));
            const Vector3f max(std::max(p.max.x, rmax.x), std::max(p.max.y, rmax.y), std::max(p.max.z, rmax.z));
            blend += (min.x + max.x) + (min.y + max.y) + (min.z + max.z);
        }
    return blend;
}

// The renderers a probe reaches, by each side, untimed.
int EngineSelected(const ReflectionProbeRegistry& registry)
{
    int selected = 0;
    ReflectionProbeBlendData data;
    for (const AABB& bounds : Scene().renderers) {
        registry.ComputeBlendData(bounds, 0, 1, data);
        selected += data.probe0Weight > 0.0f;
    }
    return selected;
}

int PlainSelected(const ReflectionProbeRegistry& registry)
{
    const std::vector<PlainProbe> boxes = PlainBoxes(registry);
    int selected = 0;
    for (const AABB& bounds : Scene().renderers)
        PlainBlend(boxes, bounds, selected);
    return selected;
}

// The last pass reached as many renderers as the other side does: the same selection made.
void CheckSelected(benchmark::State& state, int selected, int other)
{
    CheckWork(state, other > 0 && other < kRendererCount, "the probes reach some renderers, not all") &&
        CheckEqual(state, selected, other, "the renderers the last pass gave a probe");
}

void BM_ComputeBlendData(benchmark::State& state)
{
    ProbeScene& scene = Scene();
    const ReflectionProbeRegistry& registry = scene.Registry(static_cast<int>(state.range(0)));
    ReflectionProbeBlendData data;
    int selected = 0;
    for (auto _ : state) {
        selected = 0;
        for (const AABB& bounds : scene.renderers) {
            registry.ComputeBlendData(bounds, 0, 1, data);
            KeepInMemory(data);
            selected += data.probe0Weight > 0.0f;
        }
    }
    CheckSelected(state, selected, PlainSelected(registry));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRendererCount);
}

void BM_PlainLoop(benchmark::State& state)
{
    ProbeScene& scene = Scene();
    const ReflectionProbeRegistry& registry = scene.Registry(static_cast<int>(state.range(0)));
    const std::vector<PlainProbe> boxes = PlainBoxes(registry);
    float sink = 0.0f;
    int selected = 0;
    for (auto _ : state) {
        selected = 0;
        for (const AABB& bounds : scene.renderers)
            sink += PlainBlend(boxes, bounds, selected);
    }
    benchmark::DoNotOptimize(sink);
    CheckSelected(state, selected, EngineSelected(registry));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRendererCount);
}

BENCHMARK(BM_ComputeBlendData)
    ->Name("ReflectionProbe/ComputeBlendData")
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("ReflectionProbe/PlainLoop")->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        for (const char* count : {"16", "64"})
            std::printf("\nratio ComputeBlendData / plain loop, %s probes = %.2f (target at most 1.5)", count,
                        reporter.Ratio(std::string("ReflectionProbe/ComputeBlendData/") + count,
                                       std::string("ReflectionProbe/PlainLoop/") + count));
        std::printf("\n");
    });
}
