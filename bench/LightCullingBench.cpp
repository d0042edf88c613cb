// One camera's light culling of 1,000 point and spot lights (gathering, the visibility job with its screen
// rects, the records), against a plain single-threaded loop of the grouped sphere test over the same lights;
// the time ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <cstdio>
#include <memory>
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
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 200.0f);
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(&projection, &view, &parameters.worldToClip);
        parameters.forward = Vector3f(0.0f, 0.0f, 1.0f);
        parameters.cameraNear = 0.3f;
        parameters.cameraFar = 200.0f;
        parameters.nearClip = 0.3f;
        parameters.shadowDistance = 50.0f;
        Plane planes[kFrustumPlaneCount];
        ExtractProjectionPlanes(parameters.worldToClip, planes);
        SetCullingPlanes(input, planes, kFrustumPlaneCount);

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
    state.counters["listed"] = static_cast<double>(active.lights.size());
    ReleaseActiveLights(active);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLightCount);
}

BENCHMARK(BM_PlainSphereLoop)->Name("LightCull/PlainLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCulling)->Name("LightCull/Camera")->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    TimingReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    std::printf("\nratio camera light culling / plain sphere loop = %.2f (target at most 2)\n",
                reporter.Ratio("LightCull/Camera/1", "LightCull/PlainLoop"));
    benchmark::Shutdown();
    return 0;
}
