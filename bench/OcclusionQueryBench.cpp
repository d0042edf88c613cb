// The portal query (one job, near rectangle) against the ray query, the per-pixel brute force the same data implies,
// on a blob of 32 x 32 rooms with doorways and 10,000 objects, for 100 cameras at the west walls of rooms looking
// down their rows. Before timing both run once per camera and must list the own room's objects in view (its centre
// and east corners); the visible counts are printed. Each side sums the objects it listed over all cameras and must
// match its untimed count. Prints the ratio of medians over interleaved rounds (target: the portal query at most
// 0.5 times the ray query) and the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestRooms.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kRooms = 32;
constexpr int kObjects = 10000;
constexpr int kCameras = 100;

struct Scene
{
    OcclusionData* data = nullptr;
    std::vector<OcclusionCamera> cameras;
    std::vector<std::array<int32_t, 3>> own; // per camera
    int64_t portalCount = -1, rayCount = -1;
    bool ownListed = false;
};

// A query block and result over the scene's data.
struct Query
{
    explicit Query(const OcclusionData* data)
    {
        block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        context = CreateQueryContext(block, data);
        InitVisibleDepthBuffer(output.get());
    }
    ~Query() { ::operator delete[](block, std::align_val_t(16)); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The number of objects listed, -1 on a failed query.
    int32_t Run(const OcclusionCamera& camera, uint32_t flags)
    {
        objects = {objectData.data(), int32_t(objectData.size()), 0};
        result = {};
        result.objects = &objects;
        result.outputBuffer = output.get();
        const int32_t code = QueryCameraVisibility(context, flags, &result, &camera, 0, -1, nullptr, 0, 1, 0);
        return code == 0 ? IndexListValidCount(&objects) : -1;
    }
    bool Lists(const std::array<int32_t, 3>& wanted) const
    {
        const int32_t* end = objectData.data() + IndexListValidCount(&objects);
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](int32_t object) { return std::find(objectData.data(), end, object) != end; });
    }

    uint8_t* block;
    OcclusionQueryContext* context;
    std::unique_ptr<VisibleDepthBuffer> output = std::make_unique<VisibleDepthBuffer>();
    std::vector<int32_t> objectData = std::vector<int32_t>(kObjects);
    OcclusionIndexList objects{};
    VisibilityResult result{};
};

int64_t RunAll(Query& query, const Scene& scene, uint32_t flags)
{
    int64_t listed = 0;
    for (const OcclusionCamera& camera : scene.cameras) {
        const int32_t count = query.Run(camera, flags);
        if (count < 0)
            return -1;
        listed += count;
    }
    return listed;
}

const Scene& GetScene()
{
    static const Scene scene = [] {
        Scene made;
        std::vector<int32_t> centres;
        std::vector<std::array<int32_t, 3>> own;
        std::vector<uint8_t> blob;
        std::string error;
        if (!BakeOcclusionData(OcclusionRoomWorld(kRooms, kObjects, &centres, &own), {}, blob, error)) {
            std::fprintf(stderr, "the benchmark rooms were not baked: %s\n", error.c_str());
            return made;
        }
        OcclusionMemoryStream stream(blob.data(), blob.size());
        made.data = LoadOcclusionData(stream, nullptr);
        std::mt19937 random(212);
        const float forward[3] = {1, 0, 0};
        for (int at = 0; at < kCameras; ++at) {
            const int i = int(random() % (kRooms - 1)), k = int(random() % kRooms);
            const float eye[3] = {8.0f * float(i) + 0.5f, 2, 8.0f * float(k) + 4};
            made.cameras.push_back(LookCamera(eye, forward, 0.1f, 1000));
            made.own.push_back(own[size_t(k * kRooms + i)]);
        }
        Query query(made.data);
        made.ownListed = true;
        made.portalCount = made.rayCount = 0;
        for (size_t at = 0; at < made.cameras.size(); ++at) {
            const int32_t portal = query.Run(made.cameras[at], 0x2);
            made.ownListed = made.ownListed && portal >= 0 && query.Lists(made.own[at]);
            const int32_t ray = query.Run(made.cameras[at], 0x4);
            made.ownListed = made.ownListed && ray >= 0 && query.Lists(made.own[at]);
            made.portalCount += portal, made.rayCount += ray;
        }
        std::printf("visible objects over %d cameras: portal query %lld, ray query %lld\n", kCameras,
                    static_cast<long long>(made.portalCount), static_cast<long long>(made.rayCount));
        return made;
    }();
    return scene;
}

// One side: every camera's query in one mode, the objects listed summed.
void RunQueries(benchmark::State& state, uint32_t flags, int64_t Scene::*expected)
{
    const Scene& scene = GetScene();
    Query query(scene.data);
    int64_t listed = 0;
    for (auto _ : state) {
        listed = RunAll(query, scene, flags);
        KeepInMemory(listed);
    }
    CheckWork(state, scene.data && scene.ownListed, "every camera lists its own room") &&
        CheckEqual(state, listed, scene.*expected, "the objects listed");
    state.counters["listed"] = double(listed);
}

void BM_PortalQuery(benchmark::State& state)
{
    RunQueries(state, 0x2, &Scene::portalCount);
}

void BM_RayQuery(benchmark::State& state)
{
    RunQueries(state, 0x4, &Scene::rayCount);
}
BENCHMARK(BM_PortalQuery)->Name("Query/Portal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RayQuery)->Name("Query/Ray")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!GetScene().data)
        return 1;
    return RunBenchProgram(argc, argv, [](const TimingReporter& report) {
        std::printf("portal query / ray query: %.3f (target at most 0.5)\n",
                    report.Ratio("Query/Portal/real_time", "Query/Ray/real_time"));
    });
}
