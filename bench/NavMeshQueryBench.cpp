// Box queries over a 32 x 32-tile navigation mesh with BV trees: TiledNavMesh::QueryPolygons for 100,000 random
// boxes against the same quantised BV walk written as one plain loop over a copy of the same hash and the same tile
// blobs, both handing polygons in batches of 32 to an empty visitor. Prints the ratio (engine / plain, target at
// most 1.3) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr int kTilesPerSide = 32;
constexpr int kSquaresPerTileSide = 5;
constexpr float kTileSize = 10.0f;
constexpr int kBoxCount = 100000;

struct Box
{
    Vector3f center;
    Vector3f extents;
};

class EmptyVisitor : public PolyQueryVisitor
{
public:
    void Process(const NavMeshTile*, const NavMeshPoly* const*, const PolyRef* refs, int count) override
    {
        benchmark::DoNotOptimize(refs);
        found += count;
    }
    long found = 0;
};

// The plain side's own copy of the hash: the same buckets, chaining the same tiles.
struct PlainTile
{
    const NavMeshTileHeader* header;
    const NavMeshPoly* polys;
    const NavBVNode* nodes;
    PolyRef base;
    int next;
};

struct World
{
    TiledNavMesh* mesh = nullptr;
    std::vector<dynamic_array<uint8_t>> blobs;
    std::vector<Box> boxes;
    std::vector<int> buckets;
    std::vector<PlainTile> tiles;
};

World& GetWorld()
{
    static World* world = [] {
        auto* made = new World;
        NavMeshBakeInput input;
        input.params.tileSize = kTileSize;
        input.params.walkableHeight = 2.0f;
        input.params.walkableRadius = 0.5f;
        input.params.walkableClimb = 0.4f;
        input.params.cellSize = 0.1f;
        input.bvTrees = true;
        const float square = kTileSize / kSquaresPerTileSide;
        const int squaresPerSide = kTilesPerSide * kSquaresPerTileSide;
        for (int j = 0; j < squaresPerSide; ++j) {
            for (int i = 0; i < squaresPerSide; ++i) {
                const float x0 = float(i) * square, z0 = float(j) * square;
                const float y = 0.05f * float((i * 7 + j * 3) % 5);
                NavMeshBakePolygon polygon;
                polygon.points = {Vector3f(x0, y, z0), Vector3f(x0, y, z0 + square),
                                  Vector3f(x0 + square, y, z0 + square), Vector3f(x0 + square, y, z0)};
                input.polygons.push_back(polygon);
            }
        }
        std::string error;
        if (!BakeNavMeshTiles(input, made->blobs, error)) {
            std::fprintf(stderr, "bake failed: %s\n", error.c_str());
            std::exit(1);
        }
        made->mesh = CreateTiledNavMesh();
        made->mesh->Init(input.params);
        made->buckets.assign(1024, -1);
        for (dynamic_array<uint8_t>& blob : made->blobs) {
            PolyRef ref = 0;
            if (made->mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref) != StatusSuccess) {
                std::fprintf(stderr, "a tile was refused\n");
                std::exit(1);
            }
            const NavMeshTile* tile = made->mesh->GetTileByRef(ref);
            const uint32_t bucket =
                (0x8DA6B343u * uint32_t(tile->header->x) + 0xD8163841u * uint32_t(tile->header->y)) & 1023u;
            made->tiles.push_back({tile->header, tile->polys, tile->bvTree, ref, made->buckets[bucket]});
            made->buckets[bucket] = int(made->tiles.size() - 1);
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(0.0f, kTileSize * kTilesPerSide), extent(0.5f, 3.0f);
        for (int index = 0; index < kBoxCount; ++index)
            made->boxes.push_back({Vector3f(coordinate(random), 0.1f, coordinate(random)),
                                   Vector3f(extent(random), 0.5f, extent(random))});
        return made;
    }();
    return *world;
}

int FloorCell(float value)
{
    const float q = value / kTileSize;
    return int(std::floor(q > -16777216.0f ? (q < 16777216.0f ? q : 16777216.0f) : -16777216.0f));
}

float Clamp(float value, float lo, float hi)
{
    return value > lo ? (value < hi ? value : hi) : lo;
}

// The walk of one tile, flushing 32 at a time.
void PlainQueryTile(const PlainTile& tile, const Vector3f& qmin, const Vector3f& qmax, PolyQueryVisitor& visitor,
                    const NavMeshTile* engineTile)
{
    const NavMeshTileHeader& header = *tile.header;
    int boxMin[3], boxMax[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = Clamp(qmin[axis], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
        const float hi = Clamp(qmax[axis], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
        boxMin[axis] = uint16_t(int(lo * header.bvQuantFactor) & 0xFFFE);
        boxMax[axis] = uint16_t(int(hi * header.bvQuantFactor + 1.0f) | 1);
    }
    const NavMeshPoly* polys[PolyQueryVisitor::kBatch];
    PolyRef refs[PolyQueryVisitor::kBatch];
    int pending = 0;
    const NavBVNode* node = tile.nodes;
    const NavBVNode* end = node + header.bvNodeCount;
    while (node < end) {
        const bool overlap = boxMin[0] <= node->bmax[0] && boxMax[0] >= node->bmin[0] && boxMin[1] <= node->bmax[1] &&
                             boxMax[1] >= node->bmin[1] && boxMin[2] <= node->bmax[2] && boxMax[2] >= node->bmin[2];
        const bool leaf = node->i >= 0;
        if (leaf && overlap) {
            if (pending == PolyQueryVisitor::kBatch) {
                visitor.Process(engineTile, polys, refs, pending);
                pending = 0;
            }
            polys[pending] = &tile.polys[node->i];
            refs[pending] = tile.base | PolyRef(node->i);
            ++pending;
        }
        node += (overlap || leaf) ? 1 : -node->i;
    }
    if (pending > 0)
        visitor.Process(engineTile, polys, refs, pending);
}

void PlainQuery(const World& world, const Box& box, PolyQueryVisitor& visitor)
{
    const Vector3f qmin = box.center - box.extents;
    const Vector3f qmax = box.center + box.extents;
    const int minX = std::max(FloorCell(qmin.x), 0), maxX = std::min(FloorCell(qmax.x), kTilesPerSide - 1);
    const int minY = std::max(FloorCell(qmin.z), 0), maxY = std::min(FloorCell(qmax.z), kTilesPerSide - 1);
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const uint32_t bucket = (0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y)) & 1023u;
            for (int index = world.buckets[bucket]; index != -1; index = world.tiles[index].next) {
                const PlainTile& tile = world.tiles[index];
                if (tile.header->x == x && tile.header->y == y)
                    PlainQueryTile(tile, qmin, qmax, visitor, nullptr);
            }
        }
    }
}

// The polygons one pass over the boxes finds, by the engine's query (untimed, once).
long PolygonsPerPass()
{
    static const long found = [] {
        World& world = GetWorld();
        EmptyVisitor visitor;
        for (const Box& box : world.boxes)
            world.mesh->QueryPolygons(box.center, box.extents, visitor);
        return visitor.found;
    }();
    return found;
}

void CheckFound(benchmark::State& state, const EmptyVisitor& visitor)
{
    CheckEqual(state, visitor.found, long(state.iterations()) * PolygonsPerPass(), "the polygons every pass found");
}

void BM_Engine(benchmark::State& state)
{
    World& world = GetWorld();
    EmptyVisitor visitor;
    for (auto _ : state) {
        for (const Box& box : world.boxes)
            world.mesh->QueryPolygons(box.center, box.extents, visitor);
    }
    benchmark::DoNotOptimize(visitor.found);
    CheckFound(state, visitor);
}

void BM_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    EmptyVisitor visitor;
    for (auto _ : state) {
        for (const Box& box : world.boxes)
            PlainQuery(world, box, visitor);
    }
    benchmark::DoNotOptimize(visitor.found);
    CheckFound(state, visitor);
}

bool SidesAgree()
{
    World& world = GetWorld();
    EmptyVisitor engine, plain;
    for (const Box& box : world.boxes) {
        world.mesh->QueryPolygons(box.center, box.extents, engine);
        PlainQuery(world, box, plain);
        if (engine.found != plain.found)
            return false;
    }
    return engine.found > kBoxCount;
}

BENCHMARK(BM_Engine)->Name("NavMeshQuery/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("NavMeshQuery/Plain")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's query finds other polygons than the plain walk\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("NavMeshQuery/Engine", "NavMeshQuery/Plain"));
    });
}
