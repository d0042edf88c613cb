// One camera's light culling of 1,000 point and spot lights (gathering, the visibility job with its screen
// rects, the records), against a plain single-threaded loop of the grouped sphere test over the same lights;
// the time ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/Tests/Support/LightCullingCamera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
const int kLightCount = 1000;

// Lights scattered around a camera at the origin looking along +z (60 degrees, near 0.3, far 200); about a
// third of them in view.
struct LightScene
{
    ObjectModelBenchScope objects{&RegisterLightClassCallbacks};
    CameraCullingParameters parameters;
    CameraCullingInput input;
    std::vector<Sphere> spheres;

    LightScene()
    {
        if (!GetLightRegistry())
            CreateLightRegistry();
        MakeLightCullingCamera(0.3f, 200.0f, 50.0f, parameters, input);

        XorShiftRandom random(57);
        for (int i = 0; i < kLightCount; ++i) {
            GameObject* gameObject = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
            Light* light = static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID));
            Transform* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
            transform->SetPosition(
                Vector3f(random.RangeFloat(-150, 150), random.RangeFloat(-150, 150), random.RangeFloat(-50, 200)));
            light->SetType(i % 2 == 0 ? kLightPoint : kLightSpot);
            light->SetRange(random.RangeFloat(2, 10));
            light->GetWritableState().UpdateTransform(*transform);
            light->Precalc();
        }
        GetLightRegistry()->ForEach([&](Light& light) {
            const LightState& state = light.GetState();
            const float radius = state.m_Type == kLightSpot ? state.m_Range * state.spotSecant : state.m_Range;
            spheres.push_back(Sphere(state.GetWorldPosition(), radius));
        });
    }
    ~LightScene()
    {
        ObjectModelBenchScope::DeleteAll();
        DestroyLightRegistry();
    }
};

LightScene& Scene()
{
    static std::unique_ptr<LightScene> scene(new LightScene);
    return *scene;
}

// The lights in view by the grouped sphere test, counted untimed.
int32_t LightsInView(const LightScene& s)
{
    int32_t count = 0;
    for (const Sphere& sphere : s.spheres)
        count += IntersectSphereSimdPlanes(sphere, s.input.planeGroups, s.input.paddedPlaneCount) ? 1 : 0;
    return count;
}

void CheckInView(benchmark::State& state, size_t found, const char* what)
{
    const int32_t inView = LightsInView(Scene());
    CheckWork(state, inView > 0 && inView < kLightCount, "some lights are in view, not all") &&
        CheckEqual(state, found, size_t(inView), what);
}

// The lights the engine keeps, by its own measure: visible while the sphere reaches past its distance outside the
// planes (the distance to the nearest plane it lies behind), fading out up to twice that.
size_t LightsWithin(const LightScene& s, float reach)
{
    size_t count = 0;
    for (const Sphere& sphere : s.spheres)
        count += reach * sphere.radius > DistanceOutsidePlanes(sphere.center, s.input.planes, s.input.planeCount);
    return count;
}

void BM_PlainSphereLoop(benchmark::State& state)
{
    LightScene& s = Scene();
    std::vector<int32_t> visible(s.spheres.size());
    int32_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (size_t i = 0; i < s.spheres.size(); ++i)
            if (IntersectSphereSimdPlanes(s.spheres[i], s.input.planeGroups, s.input.paddedPlaneCount))
                visible[static_cast<size_t>(count++)] = static_cast<int32_t>(i);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    CheckInView(state, size_t(count), "the lights found in view");
    state.counters["visible"] = count;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLightCount);
}

void BM_LightCulling(benchmark::State& state)
{
    LightScene& s = Scene();
    CreateJobSystem(static_cast<int>(state.range(0)));
    ActiveLights active;
    dynamic_array<Vector4f> spheres;
    for (auto _ : state) {
        CullLightsForCamera(s.input, s.parameters, JobTicket(), active, spheres);
        benchmark::DoNotOptimize(active.lights.data());
    }
    DestroyJobSystem();
    // Lights whose screen shape has no area are left out: at least half the visible ones are listed, at most every
    // visible and fading one.
    const size_t listed = active.lights.size();
    CheckWork(state, listed >= LightsWithin(s, 1.0f) / 2 && listed <= LightsWithin(s, 2.0f),
              "the camera lists the lights in view (" + std::to_string(listed) + ")");
    state.counters["listed"] = static_cast<double>(active.lights.size());
    ReleaseActiveLights(active);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLightCount);
}

// The visibility job alone (sphere tests and screen rects of the visible lights) over the gathered lights.
void BM_VisibilityJob(benchmark::State& state)
{
    LightScene& s = Scene();
    CreateJobSystem(static_cast<int>(state.range(0)));
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<Vector4f> spheres(kMemTempAlloc);
    dynamic_array<int32_t> shadowFlags(kMemTempAlloc);
    GatherCullableLights(directional, local, spheres, shadowFlags, s.parameters);
    LocalLightCullingLists lists;
    for (auto _ : state) {
        JobTicket ticket;
        ScheduleLocalLightCulling(ticket, JobTicket(), s.input, spheres, local, lists, s.parameters);
        WaitForJobTicket(ticket);
        benchmark::DoNotOptimize(lists.visible.data());
    }
    DestroyJobSystem();
    CheckEqual(state, lists.visible.size(), LightsWithin(s, 1.0f), "the lights the job found visible");
    state.counters["visible"] = static_cast<double>(lists.visible.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLightCount);
}

BENCHMARK(BM_PlainSphereLoop)->Name("LightCull/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibilityJob)->Name("LightCull/VisibilityJob")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCulling)->Name("LightCull/Camera")->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio camera light culling / plain sphere loop = %.2f (target at most 2)\n",
                    reporter.Ratio("LightCull/Camera/1", "LightCull/PlainLoop"));
        std::printf("ratio visibility job / plain sphere loop = %.2f\n",
                    reporter.Ratio("LightCull/VisibilityJob/1", "LightCull/PlainLoop"));
    });
}
