// Building and sorting a camera's render object lists for 10,000 visible objects with three material slots each:
// the list sort on the job system with one and four workers against a plain std::sort of the same records on
// one thread; the time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/SortInJobs.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const int kObjectCount = 10000;
const int kSlotCount = 3;
const int kMaterialCount = 40;

class BenchRenderSource : public RenderNodeSource
{
public:
    BenchRenderSource() : RenderNodeSource(kRendererMesh) {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return kSlotCount; }
    int GetMaterialInstanceID(int index) const override { return materials[index]; }
    int materials[kSlotCount] = {};
};

void RegisterBenchClasses()
{
    RegisterCameraClassCallbacks();
    RegisterMaterialClassCallbacks();
}

struct RenderListScene
{
    ObjectModelBenchScope objectModel{&RegisterBenchClasses};
    std::vector<BenchRenderSource> sources;
    CullResults results;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;

    RenderListScene() : sources(kObjectCount)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(gameObject->FindComponentExactClass(Camera::kClassID));
        loop = new RenderLoop(*camera);
        // Materials over a few queues, a fifth of them transparent.
        std::vector<int> materials;
        for (int i = 0; i < kMaterialCount; ++i) {
            Material* material = Material::CreateMaterial(0, 0);
            material->SetCustomRenderQueue(i % 5 == 0 ? 3000 : 2000 + (i % 3) * 225);
            materials.push_back(material->GetInstanceID());
        }
        XorShiftRandom random(55);
        for (int i = 0; i < kObjectCount; ++i) {
            BenchRenderSource& source = sources[size_t(i)];
            for (int& material : source.materials)
                material = materials[random.Next() % kMaterialCount];
            source.m_LightmapIndex = random.Next() % 4 == 0 ? kNoLightmapIndex : uint16_t(random.Next() % 3);
            source.m_SortingKey = 0x80008000u + random.Next() % 2;
            VisibleObject visible;
            visible.worldMatrix.SetIdentity();
            visible.worldAABB =
                AABB(Vector3f(random.RangeFloat(-60, 60), random.RangeFloat(-60, 60), random.RangeFloat(1, 100)),
                     Vector3f(1, 1, 1));
            visible.source = &source;
            results.visibleObjects.push_back(visible);
        }
        // What every run's lists must hold, from one untimed build.
        loop->BuildRenderObjectLists(results);
        records = loop->GetOpaqueObjects().size() + loop->GetTransparentObjects().size();
    }
    ~RenderListScene() { delete loop; }
    size_t records = 0;
};

RenderListScene& Scene()
{
    static RenderListScene scene;
    return scene;
}

// Each run starts on emptied lists; after it both lists hold every object's records (as one untimed build gives
// them), sorted when asked.
void ClearLists(RenderListScene& s)
{
    s.loop->GetOpaqueObjects().clear();
    s.loop->GetTransparentObjects().clear();
}

void CheckLists(benchmark::State& state, RenderListScene& s, bool sorted)
{
    dynamic_array<RenderObjectData>& opaque = s.loop->GetOpaqueObjects();
    dynamic_array<RenderObjectData>& transparent = s.loop->GetTransparentObjects();
    const PrePassOrderLess less{true};
    CheckEqual(state, opaque.size() + transparent.size(), s.records, "the records listed") &&
        CheckWork(state, !opaque.empty() && !transparent.empty(), "both lists hold records") &&
        CheckWork(state,
                  !sorted || (std::is_sorted(opaque.begin(), opaque.end(), less) &&
                              std::is_sorted(transparent.begin(), transparent.end(), less)),
                  "both lists are sorted");
}

void BM_BuildAndPlainSort(benchmark::State& state)
{
    RenderListScene& s = Scene();
    const PrePassOrderLess less{true};
    ClearLists(s);
    for (auto _ : state) {
        s.loop->BuildRenderObjectLists(s.results);
        for (dynamic_array<RenderObjectData>* list : {&s.loop->GetOpaqueObjects(), &s.loop->GetTransparentObjects()})
            std::sort(list->begin(), list->end(), less);
        benchmark::ClobberMemory();
    }
    CheckLists(state, s, true);
    state.counters["records"] = double(s.loop->GetOpaqueObjects().size() + s.loop->GetTransparentObjects().size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjectCount);
}

void BM_BuildAndSortInJobs(benchmark::State& state)
{
    CreateJobSystem(static_cast<int>(state.range(0)));
    RenderListScene& s = Scene();
    const PrePassOrderLess less{true};
    ClearLists(s);
    for (auto _ : state) {
        s.loop->BuildRenderObjectLists(s.results);
        JobTicket tickets[2];
        dynamic_array<RenderObjectData>* lists[2] = {&s.loop->GetOpaqueObjects(), &s.loop->GetTransparentObjects()};
        for (int i = 0; i < 2; ++i)
            SortInJobs(tickets[i], lists[i]->begin(), lists[i]->end(), less);
        for (JobTicket& ticket : tickets)
            WaitForJobTicket(ticket);
        benchmark::ClobberMemory();
    }
    DestroyJobSystem();
    CheckLists(state, s, true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjectCount);
}

void BM_BuildOnly(benchmark::State& state)
{
    RenderListScene& s = Scene();
    ClearLists(s);
    for (auto _ : state) {
        s.loop->BuildRenderObjectLists(s.results);
        benchmark::ClobberMemory();
    }
    CheckLists(state, s, false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjectCount);
}

BENCHMARK(BM_BuildOnly)->Name("RenderList/BuildOnly")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndPlainSort)->Name("RenderList/PlainSort")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndSortInJobs)->Name("RenderList/Jobs")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndSortInJobs)->Name("RenderList/Jobs")->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio plain sort / one worker = %.2f\n",
                    reporter.Ratio("RenderList/PlainSort", "RenderList/Jobs/1"));
        std::printf("ratio plain sort / four workers = %.2f (target at least 1)\n",
                    reporter.Ratio("RenderList/PlainSort", "RenderList/Jobs/4"));
    });
}
