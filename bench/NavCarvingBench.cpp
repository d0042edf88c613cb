// The main thread's share of a frame in which 1 of 50 carving obstacles moves, over a floor of 10 x 10 tiles of 25
// squares each: NavMeshCarving's Update, Schedule and Apply (the carving job itself runs on the workers and is
// waited for untimed), against the same steps written plainly: the overlap tests of every tile's grown box against
// the moved obstacle's old and new bounds, and the same RemoveTile and AddTile calls with the same carved blobs.
// The obstacle moves between two places inside one tile, so each frame rebuilds that tile. Both sides check their
// mesh's tile count and a checksum of its polygons against the state the last move left. Prints the ratio
// (carving / plain, target at most 1.3) with the load average.
//
// Figures (2026-12-31, 14 workers, medians of 5 interleaved rounds, load average 25.5 26.0 20.0): real time 39.8 us
// against 23.0 us, carving / plain = 1.73, the 1.3 target missed; the main thread's CPU time 20.9 us against 22.3 us
// (0.94). The profile (perf) puts the difference in Schedule's wake-up of a worker (sem_post, futex wake) and the
// main thread being switched out after it on the loaded machine; Update's own scan is about 1% of the samples.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"
#include "bench/PlayerJobSystemScope.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kTiles = 10;
constexpr int kObstacles = 50;
const Vector3f kPlaces[2] = {Vector3f(3.0f, 0.5f, 5.0f), Vector3f(6.0f, 0.5f, 5.0f)};

struct World
{
    NavMeshData* data = nullptr;
    NavMeshManager* manager = nullptr;
    std::vector<NavMeshObstacle*> obstacles;
    // The plain side: its own mesh, the tiles' grown boxes, the moved tile's blob for each place.
    TiledNavMesh* plain = nullptr;
    dynamic_array<CarveTileBounds> grown{kMemDynamicArray};
    dynamic_array<uint8_t> carved[2];
    MinMaxBounds bounds[2];
    double checksums[2] = {0, 0};
    int carvingPlace = 1;
    int plainPlace = 1;
};

double Checksum(const TiledNavMesh& mesh)
{
    double sum = 0;
    for (int index = 0; index < mesh.GetTileCapacity(); ++index) {
        const NavMeshTile& tile = *mesh.GetTile(index);
        if (!tile.header)
            continue;
        for (int p = 0; p < tile.header->polyCount; ++p)
            for (int k = 0; k < tile.polys[p].vertCount; ++k) {
                const Vector3f v = GetTileVertex(tile, tile.polys[p].verts[k]);
                sum += double(v.x) * (p + 1) + double(v.z) * (k + 1);
            }
    }
    return sum;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

CarveShape MovedShape(World& world, int place)
{
    NavMeshObstacle& moved = *world.obstacles[0];
    moved.GetGameObject().QueryTransform()->SetPosition(kPlaces[place]);
    moved.UpdateState(0.1f);
    CarveShape shape;
    moved.FillCarveShape(shape);
    return shape;
}

// Moves the obstacle and refreshes the obstacles as the manager's slot does (untimed on both sides).
void Move(World& world, int place)
{
    world.obstacles[0]->GetGameObject().QueryTransform()->SetPosition(kPlaces[place]);
    world.manager->UpdateObstacles();
}

World& GetWorld()
{
    static World* world = [] {
        auto* made = new World;
        NavMeshBakeInput input;
        input.params = TestNavParams();
        for (int z = 0; z < kTiles * 5; ++z)
            for (int x = 0; x < kTiles * 5; ++x)
                input.polygons.push_back(
                    SquarePolygon(float(x) * 2.0f, float(z) * 2.0f, float(x + 1) * 2.0f, float(z + 1) * 2.0f));
        std::vector<dynamic_array<uint8_t>> blobs;
        std::string error;
        if (!BakeNavMeshTiles(input, blobs, error))
            Fail(error.c_str());
        made->data = static_cast<NavMeshData*>(
            ProduceObject(NavMeshData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        made->data->SetNavMeshParams(input.params);
        for (dynamic_array<uint8_t>& blob : blobs) {
            NavMeshTileData tile;
            tile.m_MeshData = blob;
            made->data->GetNavMeshTiles().push_back(tile);
        }
        made->manager = GetNavMeshManager();
        if (!made->manager || made->manager->LoadData(*made->data) != 1 || !made->manager->GetCarving())
            Fail("the floor did not load");
        // The moved obstacle in tile (0, 0), the others over the middle of other tiles.
        for (int index = 0; index < kObstacles; ++index) {
            GameObject* gameObject =
                CreateGameObjectWithComponents("Obstacle", "Transform", "NavMeshObstacle", nullptr);
            auto* obstacle =
                static_cast<NavMeshObstacle*>(gameObject->FindComponentDerivedFrom(NavMeshObstacle::kClassID));
            obstacle->SetSize(Vector3f(1, 1, 1));
            obstacle->SetCarveOnlyStationary(false);
            obstacle->SetCarving(true);
            const int tile = index * 2;
            gameObject->QueryTransform()->SetPosition(
                index == 0 ? kPlaces[0]
                           : Vector3f(float(tile % kTiles) * 10.0f + 5.0f, 0.5f, float(tile / kTiles) * 10.0f + 5.0f));
            made->obstacles.push_back(obstacle);
        }
        // The first pass carves every obstacle's tile; the moved obstacle ends at place 1.
        for (int place : {0, 1}) {
            Move(*made, place);
            NavMeshCarving& carving = *made->manager->GetCarving();
            carving.Update(*made->manager);
            carving.Schedule(*made->manager);
            carving.Apply(*made->manager);
        }

        // The plain side's data: the blobs the carving makes of tile (0, 0) for each place.
        const NavMeshParams& params = input.params;
        const NavMeshTileData* baked = made->manager->FindBakedTile(1, 0, 0);
        for (int place : {0, 1}) {
            CarveShape shape = MovedShape(*made, place);
            made->bounds[place] = shape.bounds;
            CarveTileResult result{};
            if (CarveTile(result, baked->m_MeshData.data(), int32_t(baked->m_MeshData.size()), 1, &shape,
                          params.walkableHeight, params.walkableRadius, params.tileSize) != kCarveTileCarved ||
                !result.data)
                Fail("the moved tile did not carve");
            made->carved[place].assign(result.data, result.data + result.dataSize);
            NavFree(result.data);
        }
        Move(*made, 1);
        made->manager->GetCarving()->Update(*made->manager); // the shape refreshed above: the tile again
        made->manager->GetCarving()->Schedule(*made->manager);
        made->manager->GetCarving()->Apply(*made->manager);
        made->manager->CollectBakedTileBounds(made->grown);
        for (CarveTileBounds& tile : made->grown) {
            const float grow = params.walkableRadius * 1.415f;
            tile.bounds.m_Min.x -= grow;
            tile.bounds.m_Min.z -= grow;
            tile.bounds.m_Max.x += grow;
            tile.bounds.m_Max.z += grow;
            tile.bounds.m_Max.y += params.walkableHeight;
        }
        // The plain mesh: the carved tiles as the carving left them, tile (0, 0) in place 1.
        made->plain = CreateTiledNavMesh();
        made->plain->Init(params);
        const TiledNavMesh& mesh = *made->manager->GetMesh();
        for (int index = 0; index < mesh.GetTileCapacity(); ++index) {
            const NavMeshTile& tile = *mesh.GetTile(index);
            if (tile.header && !(tile.header->x == 0 && tile.header->y == 0))
                made->plain->AddTile(tile.data, tile.dataSize, 0, 1, nullptr);
        }
        made->plain->AddTile(made->carved[1].data(), int32_t(made->carved[1].size()), 0, 1, nullptr);
        made->checksums[1] = Checksum(*made->plain);
        if (made->checksums[1] != Checksum(mesh))
            Fail("the plain mesh differs from the carved one");
        made->plain->RemoveTile(made->plain->GetTileRefAt(1, 0, 0), nullptr, nullptr);
        made->plain->AddTile(made->carved[0].data(), int32_t(made->carved[0].size()), 0, 1, nullptr);
        made->checksums[0] = Checksum(*made->plain);
        made->plain->RemoveTile(made->plain->GetTileRefAt(1, 0, 0), nullptr, nullptr);
        made->plain->AddTile(made->carved[1].data(), int32_t(made->carved[1].size()), 0, 1, nullptr);
        if (made->checksums[0] == made->checksums[1])
            Fail("the two places carve alike");
        return made;
    }();
    return *world;
}

void CheckMesh(benchmark::State& state, const TiledNavMesh& mesh, const World& world, int place)
{
    CheckEqual(state, int64_t(mesh.GetTilesInUse()), int64_t(kTiles * kTiles), "the mesh's tiles");
    CheckWork(state, Checksum(mesh) == world.checksums[place], "the polygons of the last move");
}

void BM_Carving(benchmark::State& state)
{
    World& world = GetWorld();
    NavMeshCarving& carving = *world.manager->GetCarving();
    int64_t jobs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.carvingPlace = 1 - world.carvingPlace;
        Move(world, world.carvingPlace);
        state.ResumeTiming();
        carving.Update(*world.manager);
        carving.Schedule(*world.manager);
        jobs += int64_t(carving.GetJobCount());
        state.PauseTiming();
        while (!carving.JobsDone())
            RunOneReadyJob();
        state.ResumeTiming();
        carving.Apply(*world.manager);
    }
    CheckEqual(state, jobs, int64_t(state.iterations()), "one job a frame");
    CheckMesh(state, *world.manager->GetMesh(), world, world.carvingPlace);
}

bool Overlap(const MinMaxBounds& a, const MinMaxBounds& b)
{
    return a.m_Min.x <= b.m_Max.x && b.m_Min.x <= a.m_Max.x && a.m_Min.y <= b.m_Max.y && b.m_Min.y <= a.m_Max.y &&
           a.m_Min.z <= b.m_Max.z && b.m_Min.z <= a.m_Max.z;
}

void BM_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    TiledNavMesh& mesh = *world.plain;
    int64_t rebuilt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int from = world.plainPlace;
        world.plainPlace = 1 - world.plainPlace;
        state.ResumeTiming();
        // The same untimed break as the carving side's wait for its job.
        state.PauseTiming();
        state.ResumeTiming();
        const MinMaxBounds& before = world.bounds[from];
        const MinMaxBounds& after = world.bounds[world.plainPlace];
        dynamic_array<uint8_t>& blob = world.carved[world.plainPlace];
        for (const CarveTileBounds& tile : world.grown) {
            if (!Overlap(before, tile.bounds) && !Overlap(after, tile.bounds))
                continue;
            if (const PolyRef ref = mesh.GetTileRefAt(tile.surfaceID, tile.x, tile.y))
                mesh.RemoveTile(ref, nullptr, nullptr);
            mesh.AddTile(blob.data(), int32_t(blob.size()), 0, tile.surfaceID, nullptr);
            ++rebuilt;
        }
    }
    CheckEqual(state, rebuilt, int64_t(state.iterations()), "one tile a frame");
    CheckMesh(state, mesh, world, world.plainPlace);
}

BENCHMARK(BM_Carving)->Name("NavCarvingFrame/Carving")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("NavCarvingFrame/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    PlayerJobSystemScope jobs(true);
    ObjectModelBenchScope objects(&RegisterNavigationClassCallbacks);
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nframe: carving / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("NavCarvingFrame/Carving", "NavCarvingFrame/Plain"));
    });
    DestroyTiledNavMesh(GetWorld().plain);
    return result;
}
