// Cluster reachability from 1,000 start clusters with light-sized spheres over a baked graph of 10,000 clusters
// (a 25 x 20 x 20 grid of 8-unit cubes, rectangle portals between face neighbours, one in eight a gate polygon
// with one of 128 gates, a quarter of them closed), against the same depth-first search written plainly over the
// same records: the same gate and sphere tests, a vector stack and vector visited bits. Each side sums the
// clusters it reached over all starts; the sums must agree with each other and with a count made once untimed.
// Prints the ratio of medians over interleaved rounds (target: the search 1.3 times as fast) and the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionReachability.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kSizeX = 25, kSizeY = 20, kSizeZ = 20;
constexpr float kCube = 8;
constexpr uint32_t kStarts = 1000;

struct Light
{
    uint32_t cluster;
    float centre[3];
    float radius;
};

struct Scene
{
    OcclusionData* data = nullptr;
    std::vector<Light> lights;
    uint32_t gates[4] = {};
    int64_t reached = -1; // the engine search's total, made once untimed
};

uint32_t ClusterAt(uint32_t x, uint32_t y, uint32_t z)
{
    return (z * kSizeY + y) * kSizeX + x;
}

OcclusionBakeInput MakeGraph()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {kSizeX * kCube, kSizeY * kCube, kSizeZ * kCube}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    input.tiles[0].cells.push_back({input.world, {}, {0}});
    input.clusters.resize(kSizeX * kSizeY * kSizeZ);
    std::mt19937 random(7);
    const uint32_t size[3] = {kSizeX, kSizeY, kSizeZ};
    for (uint32_t z = 0; z < kSizeZ; ++z)
        for (uint32_t y = 0; y < kSizeY; ++y)
            for (uint32_t x = 0; x < kSizeX; ++x) {
                const uint32_t at[3] = {x, y, z};
                for (uint32_t face = 0; face < 6; ++face) {
                    const uint32_t axis = face / 2, side = face % 2;
                    if ((side == 0 && at[axis] == 0) || (side == 1 && at[axis] + 1 == size[axis]))
                        continue;
                    uint32_t to[3] = {x, y, z};
                    to[axis] = side ? to[axis] + 1 : to[axis] - 1;
                    OcclusionBakeClusterPortal portal;
                    portal.target = ClusterAt(to[0], to[1], to[2]);
                    portal.face = face;
                    portal.plane = float(at[axis] + side) * kCube;
                    const uint32_t a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                    portal.extentMin[0] = float(at[a1]) * kCube, portal.extentMax[0] = float(at[a1] + 1) * kCube;
                    portal.extentMin[1] = float(at[a2]) * kCube, portal.extentMax[1] = float(at[a2] + 1) * kCube;
                    if (random() % 8 == 0) {
                        portal.gates = {int32_t(random() % 128)};
                        // The face as a square polygon.
                        for (int corner = 0; corner < 4; ++corner) {
                            OcclusionBakePoint point{};
                            point[axis] = portal.plane;
                            point[a1] = (corner == 1 || corner == 2) ? portal.extentMax[0] : portal.extentMin[0];
                            point[a2] = corner >= 2 ? portal.extentMax[1] : portal.extentMin[1];
                            portal.polygon.push_back(point);
                        }
                    }
                    input.clusters[ClusterAt(x, y, z)].portals.push_back(portal);
                }
            }
    return input;
}

const Scene& GetScene()
{
    static const Scene scene = [] {
        Scene made;
        std::vector<uint8_t> blob;
        std::string error;
        if (!BakeOcclusionData(MakeGraph(), {}, blob, error)) {
            std::fprintf(stderr, "the benchmark graph was not baked: %s\n", error.c_str());
            return made;
        }
        OcclusionMemoryStream stream(blob.data(), blob.size());
        made.data = LoadOcclusionData(stream, nullptr);
        std::mt19937 random(3);
        for (uint32_t& word : made.gates)
            word = uint32_t(random()) | uint32_t(random()) | uint32_t(random());
        for (uint32_t index = 0; index < kStarts; ++index) {
            Light light;
            const uint32_t x = random() % kSizeX, y = random() % kSizeY, z = random() % kSizeZ;
            light.cluster = ClusterAt(x, y, z);
            const uint32_t at[3] = {x, y, z};
            for (int axis = 0; axis < 3; ++axis)
                light.centre[axis] = (float(at[axis]) + float(random() % 100) / 100.0f) * kCube;
            light.radius = kCube * (1.0f + float(random() % 200) / 100.0f);
            made.lights.push_back(light);
        }
        return made;
    }();
    return scene;
}

// A query block bound to the scene's data with its gate state and a search of its own.
struct SearchSetUp
{
    SearchSetUp()
    {
        const Scene& scene = GetScene();
        context = MakeQueryContext(block.get(), kOcclusionQueryBlockBytes);
        BindOcclusionData(context, scene.data);
        SetGateState(context, scene.gates, 128);
        BeginQueryScope(&scope, context, 0);
        ready = InitClusterSearch(search.get(), &scope, 0);
    }
    ~SearchSetUp() { EndQueryScope(&scope); }
    std::unique_ptr<uint8_t[]> block{new uint8_t[kOcclusionQueryBlockBytes]};
    OcclusionQueryContext* context;
    QueryScope scope;
    std::unique_ptr<ClusterSearch> search = std::make_unique<ClusterSearch>();
    bool ready = false;
};

int64_t EngineReached(SearchSetUp& setUp, std::vector<int32_t>& storage)
{
    int64_t reached = 0;
    for (const Light& light : GetScene().lights) {
        OcclusionIndexList list{storage.data(), int32_t(storage.size()), 0};
        ClusterReachable(setUp.search.get(), &list, nullptr, light.cluster, light.centre, light.radius, nullptr);
        reached += list.count;
    }
    return reached;
}

// The yardstick's search: one light, the same tests, a vector stack and vector visited bits.
int64_t PlainSearch(const OcclusionQueryContext* context, const Light& light, std::vector<uint32_t>& stack,
                    std::vector<uint32_t>& visited)
{
    const OcclusionData* data = context->data;
    const uint8_t* clusters = OcclusionHeaderTable(data, kHeaderClusters);
    const uint8_t* portals = OcclusionHeaderTable(data, kHeaderClusterPortals);
    visited.assign((GetOcclusionClusterCount(data) + 31) / 32, 0);
    stack.clear();
    visited[light.cluster / 32] |= 1u << (light.cluster % 32);
    stack.push_back(light.cluster);
    int64_t reached = 1;
    float inner = 3.4028235e38f, outer = 3.4028235e38f;
    while (!stack.empty()) {
        const uint32_t cluster = stack.back();
        stack.pop_back();
        const uint8_t* record = clusters + size_t(cluster) * kClusterRecordBytes;
        const uint32_t first = OcclusionWordAt(record, 0), count = OcclusionWordAt(record, 4);
        for (uint32_t index = 0; index < count; ++index) {
            const uint8_t* portal = portals + size_t(first + index) * kPortalBytes;
            const uint32_t word = OcclusionWordAt(portal, 0);
            if ((word & kPortalOutside) || ((word & kPortalGate) && !GatesOpen(context, portal)))
                continue;
            const uint32_t target = word & kPortalTargetMask;
            if ((visited[target / 32] >> (target % 32)) & 1)
                continue;
            if (light.radius > 0 && !PortalWithinSphere(portal, data, light.centre, light.radius, &inner, &outer))
                continue;
            ++reached;
            visited[target / 32] |= 1u << (target % 32);
            stack.push_back(target);
        }
    }
    return reached;
}

void BM_ClusterReachable(benchmark::State& state)
{
    const Scene& scene = GetScene();
    SearchSetUp setUp;
    std::vector<int32_t> storage(kSizeX * kSizeY * kSizeZ);
    int64_t reached = 0;
    for (auto _ : state) {
        reached = EngineReached(setUp, storage);
        KeepInMemory(reached);
    }
    CheckWork(state, setUp.ready && setUp.scope.result == 0, "the searches ran with room") &&
        CheckEqual(state, reached, scene.reached, "the clusters reached");
    state.counters["reached"] = double(reached);
}

void BM_PlainSearch(benchmark::State& state)
{
    const Scene& scene = GetScene();
    SearchSetUp setUp;
    std::vector<uint32_t> stack, visited;
    int64_t reached = 0;
    for (auto _ : state) {
        reached = 0;
        for (const Light& light : scene.lights)
            reached += PlainSearch(setUp.context, light, stack, visited);
        KeepInMemory(reached);
    }
    CheckEqual(state, reached, scene.reached, "the clusters reached");
    state.counters["reached"] = double(reached);
}
BENCHMARK(BM_ClusterReachable)->Name("Reach/ClusterReachable")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainSearch)->Name("Reach/PlainSearch")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    Scene& scene = const_cast<Scene&>(GetScene());
    if (!scene.data)
        return 1;
    {
        SearchSetUp setUp;
        std::vector<int32_t> storage(kSizeX * kSizeY * kSizeZ);
        scene.reached = EngineReached(setUp, storage);
    }
    std::printf("graph: %u clusters, %u starts, %lld clusters reached in all\n", kSizeX * kSizeY * kSizeZ, kStarts,
                static_cast<long long>(scene.reached));
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nplain search / ClusterReachable = %.2f (medians; target at least 1.3)\n",
                    reporter.Ratio("Reach/PlainSearch/real_time", "Reach/ClusterReachable/real_time"));
    });
}
