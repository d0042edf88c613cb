// The navigation manager against the mesh and its query driven directly. Paths: 10,000 random point pairs on the
// 16 x 16-tile maze, each CalculatePolygonPath then CalculatePathCorners through the manager, against NavMeshQuery
// driven through the same steps (both nearest polygons, the sliced search on the same budget, the path copy and
// the corner path). Loading: LoadData of the 256-tile maze asset into a manager without a mesh and unloading it,
// against a fresh mesh taking the same blobs with AddTile and being destroyed. Prints both ratios (manager / direct,
// targets at most 1.1 and 1.2) with the load average.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kPairCount = 10000;
constexpr int kMaxNodes = 4096;
constexpr int kIterations = 65535;
constexpr int kMaxCorners = 256;

struct World
{
    NavMeshData* data = nullptr;
    NavMeshManager* manager = nullptr;
    NavMeshQuery* query = nullptr;
    std::vector<Vector3f> starts;
    std::vector<Vector3f> ends;
};

World& GetWorld()
{
    static World* world = [] {
        auto* made = new World;
        std::vector<dynamic_array<uint8_t>> blobs;
        std::string error;
        const NavMeshBakeInput input = NavMazeBakeInput();
        if (!BakeNavMeshTiles(input, blobs, error)) {
            std::fprintf(stderr, "bake failed: %s\n", error.c_str());
            std::exit(1);
        }
        made->data = static_cast<NavMeshData*>(
            ProduceObject(NavMeshData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        made->data->SetNavMeshParams(input.params);
        for (dynamic_array<uint8_t>& blob : blobs) {
            NavMeshTileData tile;
            tile.m_MeshData = blob;
            made->data->GetNavMeshTiles().push_back(tile);
        }
        made->manager = new NavMeshManager();
        if (made->manager->LoadData(*made->data) != 1) {
            std::fprintf(stderr, "the maze did not load\n");
            std::exit(1);
        }
        made->query = CreateNavMeshQuery(made->manager->GetMesh(), kMaxNodes);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(0.5f, NavMazeExtent() - 0.5f);
        // Only points with a polygon in reach: the manager keeps the last path for the others, the plain steps not.
        const auto onMesh = [&](const Vector3f& point) {
            PolyRef ref = 0;
            Vector3f nearest;
            made->query->FindNearestPoly(point, made->manager->GetQueryExtents(), QueryFilter(), &ref, &nearest);
            return ref != 0;
        };
        while (int(made->starts.size()) < kPairCount) {
            const Vector3f start(coordinate(random), 0.0f, coordinate(random));
            const Vector3f end(coordinate(random), 0.0f, coordinate(random));
            if (!onMesh(start) || !onMesh(end))
                continue;
            made->starts.push_back(start);
            made->ends.push_back(end);
        }
        return made;
    }();
    return *world;
}

// The manager's steps, spelled out on a query of the same size.
int DirectPath(NavMeshQuery& query, const Vector3f& extents, const QueryFilter& filter, const Vector3f& source,
               const Vector3f& target, dynamic_array<PolyRef>& polygons, Vector3f* corners)
{
    PolyRef endRef = 0, startRef = 0;
    Vector3f endPos, startPos;
    query.FindNearestPoly(target, extents, filter, &endRef, &endPos);
    query.FindNearestPoly(source, extents, filter, &startRef, &startPos);
    if (!endRef || !startRef)
        return 0;
    int count = 0;
    NavStatus status = query.InitSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
    if (!NavStatusFailed(status))
        status = query.UpdateSlicedFindPath(kIterations, nullptr);
    if (!NavStatusFailed(status))
        status = query.FinalizeSlicedFindPath(&count);
    if (NavStatusFailed(status) || count == 0)
        return 0;
    polygons.resize_uninitialized(size_t((count + 31) / 32 * 32));
    query.GetPath(polygons.data(), &count, int(polygons.size()));
    if ((status & StatusPartialResult) &&
        NavStatusFailed(query.ClosestPointOnPoly(polygons[size_t(count - 1)], endPos, &endPos)))
        return 0;
    int cornerCount = 0;
    query.FindStraightPath(startPos, endPos, polygons.data(), count, corners, nullptr, nullptr, &cornerCount,
                           kMaxCorners);
    return cornerCount;
}

// The corners of one pass over the pairs, as the query driven directly finds them (untimed, once).
long CornersPerPass()
{
    static const long corners = [] {
        World& world = GetWorld();
        dynamic_array<PolyRef> polygons(kMemTempAlloc);
        Vector3f found[kMaxCorners];
        long total = 0;
        for (int pair = 0; pair < kPairCount; ++pair)
            total += DirectPath(*world.query, world.manager->GetQueryExtents(), QueryFilter(),
                                world.starts[size_t(pair)], world.ends[size_t(pair)], polygons, found);
        return total;
    }();
    return corners;
}

void CheckCorners(benchmark::State& state, long total)
{
    CheckEqual(state, total, long(state.iterations()) * CornersPerPass(), "the corners of every pass's paths");
}

void BM_ManagerPaths(benchmark::State& state)
{
    World& world = GetWorld();
    NavMeshPathRecord* path = NavMeshPathRecord::Create();
    Vector3f corners[kMaxCorners];
    const QueryFilter filter;
    long total = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairCount; ++pair) {
            world.manager->CalculatePolygonPath(*path, world.starts[size_t(pair)], world.ends[size_t(pair)], filter);
            total += world.manager->CalculatePathCorners(corners, kMaxCorners, *path);
        }
    }
    benchmark::DoNotOptimize(total);
    CheckCorners(state, total);
    NavMeshPathRecord::Destroy(path);
}

void BM_DirectPaths(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<PolyRef> polygons(kMemTempAlloc);
    Vector3f corners[kMaxCorners];
    const QueryFilter filter;
    long total = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairCount; ++pair)
            total += DirectPath(*world.query, world.manager->GetQueryExtents(), filter, world.starts[size_t(pair)],
                                world.ends[size_t(pair)], polygons, corners);
    }
    benchmark::DoNotOptimize(total);
    CheckCorners(state, total);
}

void BM_ManagerLoad(benchmark::State& state)
{
    World& world = GetWorld();
    NavMeshManager manager;
    int64_t loaded = 0;
    for (auto _ : state) {
        const int result = manager.LoadData(*world.data);
        benchmark::DoNotOptimize(result);
        loaded += result == 1 && manager.GetMesh() != nullptr;
        manager.UnloadData(*world.data);
    }
    CheckEqual(state, loaded, int64_t(state.iterations()), "the loads that gave a mesh");
}

void BM_DirectLoad(benchmark::State& state)
{
    World& world = GetWorld();
    int64_t tiles = 0;
    for (auto _ : state) {
        TiledNavMesh* mesh = CreateTiledNavMesh();
        mesh->Init(world.data->GetNavMeshParams());
        for (NavMeshTileData& tile : world.data->GetNavMeshTiles())
            mesh->AddTile(tile.m_MeshData.data(), int32_t(tile.m_MeshData.size()), 0, 1, nullptr);
        tiles += mesh->GetTilesInUse();
        DestroyTiledNavMesh(mesh);
    }
    CheckEqual(state, tiles, int64_t(state.iterations()) * int64_t(world.data->GetNavMeshTiles().size()),
               "the tiles added");
}

// Both sides find the same corner counts.
bool SidesAgree()
{
    World& world = GetWorld();
    NavMeshPathRecord* path = NavMeshPathRecord::Create();
    dynamic_array<PolyRef> polygons(kMemTempAlloc);
    Vector3f corners[kMaxCorners];
    const QueryFilter filter;
    long manager = 0, direct = 0;
    for (int pair = 0; pair < kPairCount; ++pair) {
        world.manager->CalculatePolygonPath(*path, world.starts[size_t(pair)], world.ends[size_t(pair)], filter);
        manager += world.manager->CalculatePathCorners(corners, kMaxCorners, *path);
        direct += DirectPath(*world.query, world.manager->GetQueryExtents(), filter, world.starts[size_t(pair)],
                             world.ends[size_t(pair)], polygons, corners);
    }
    NavMeshPathRecord::Destroy(path);
    return manager == direct && manager > 2 * kPairCount;
}

BENCHMARK(BM_ManagerPaths)->Name("NavMeshManagerPaths/Manager")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPaths)->Name("NavMeshManagerPaths/Direct")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLoad)->Name("NavMeshManagerLoad/Manager")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectLoad)->Name("NavMeshManagerLoad/Direct")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    ObjectModelBenchScope objects(&RegisterNavigationClassCallbacks);
    if (!SidesAgree()) {
        std::fprintf(stderr, "the manager's paths differ from the query's\n");
        return 1;
    }
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\npaths: manager / direct = %.2f (target at most 1.1)\n",
                    reporter.Ratio("NavMeshManagerPaths/Manager", "NavMeshManagerPaths/Direct"));
        std::printf("load: manager / direct = %.2f (target at most 1.2)\n",
                    reporter.Ratio("NavMeshManagerLoad/Manager", "NavMeshManagerLoad/Direct"));
    });
    World& world = GetWorld();
    DestroyNavMeshQuery(world.query);
    delete world.manager;
    return result;
}
