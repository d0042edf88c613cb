// Path searches over a 16 x 16-tile maze: 10,000 sliced searches run to completion plus the corner path, between
// random point pairs, through NavMeshQuery against a plain A* over arrays built once from the same tiles (the same
// portal-point node positions, the same 0.999 heuristic to the polygon's closest boundary point, the same binary heap
// and node hash, the same funnel). Prints the ratio (engine / plain, target at most 1.3) with the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
constexpr int kSearchCount = 10000;
constexpr int kMaxNodes = 4096;
constexpr int kMaxPath = 1024;
constexpr int kMaxCorners = 256;

struct Pair
{
    Vector3f start, end;
    PolyRef startRef, endRef;
};

// The plain side: polygons as dense indices with their vertices and portals copied out of the mesh once.
struct PlainEdge
{
    int target;
    Vector3f left, right;
};
struct PlainPoly
{
    Vector3f verts[kNavMeshVertsPerPoly];
    int vertCount;
    int firstEdge, edgeCount;
    PolyRef ref;
};

struct World
{
    TiledNavMesh* mesh = nullptr;
    NavMeshQuery* query = nullptr;
    std::vector<dynamic_array<uint8_t>> blobs;
    std::vector<Pair> pairs;
    std::vector<PlainPoly> polys;
    std::vector<PlainEdge> edges;
    std::unordered_map<PolyRef, int> index;
    NodePool* pool = nullptr;
    NodeQueue* open = nullptr;
};

World& GetWorld()
{
    static World* world = [] {
        auto* made = new World;
        const NavMeshBakeInput input = NavMazeBakeInput();
        std::string error;
        if (!BakeNavMeshTiles(input, made->blobs, error)) {
            std::fprintf(stderr, "bake failed: %s\n", error.c_str());
            std::exit(1);
        }
        made->mesh = CreateTiledNavMesh();
        made->mesh->Init(input.params);
        for (dynamic_array<uint8_t>& blob : made->blobs)
            made->mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr);
        made->query = CreateNavMeshQuery(made->mesh, kMaxNodes);

        // Dense copies of every polygon and its links.
        for (int t = 0; t < made->mesh->GetTileCapacity(); ++t) {
            const NavMeshTile* tile = made->mesh->GetTile(t);
            if (!tile->header)
                continue;
            const PolyRef base = made->mesh->GetTileRef(tile);
            for (int p = 0; p < tile->header->polyCount; ++p) {
                made->index[base | PolyRef(p)] = int(made->polys.size());
                PlainPoly poly{};
                poly.ref = base | PolyRef(p);
                poly.vertCount = made->mesh->GetPolyGeometry(poly.ref, poly.verts, nullptr, 0);
                made->polys.push_back(poly);
            }
        }
        for (PlainPoly& poly : made->polys) {
            poly.firstEdge = int(made->edges.size());
            for (const NavLink* link = made->mesh->GetFirstLink(poly.ref); link;
                 link = made->mesh->GetLink(link->next)) {
                PlainEdge edge{made->index.at(link->ref), Vector3f(), Vector3f()};
                made->query->GetPortalPoints(poly.ref, link->ref, &edge.left, &edge.right);
                made->edges.push_back(edge);
            }
            poly.edgeCount = int(made->edges.size()) - poly.firstEdge;
        }
        made->pool = new NodePool(kMaxNodes, int(NavNextPow2(kMaxNodes / 4)));
        made->open = new NodeQueue(kMaxNodes);

        std::mt19937 random(150);
        std::uniform_real_distribution<float> coordinate(0.0f, NavMazeExtent());
        QueryFilter filter;
        while (int(made->pairs.size()) < kSearchCount) {
            Pair pair;
            pair.start = Vector3f(coordinate(random), 0, coordinate(random));
            pair.end = Vector3f(coordinate(random), 0, coordinate(random));
            const Vector3f extents(0.1f, 1.0f, 0.1f);
            made->query->FindNearestPoly(pair.start, extents, filter, &pair.startRef, nullptr);
            made->query->FindNearestPoly(pair.end, extents, filter, &pair.endRef, nullptr);
            if (pair.startRef && pair.endRef)
                made->pairs.push_back(pair);
        }
        return made;
    }();
    return *world;
}

float ClosestBoundaryDistance(const PlainPoly& poly, const Vector3f& pos)
{
    float distances[kNavMeshVertsPerPoly], params[kNavMeshVertsPerPoly];
    if (DistancePtPolyEdgesSqr(pos, poly.verts, poly.vertCount, distances, params))
        return 0.0f;
    int best = 0;
    for (int k = 1; k < poly.vertCount; ++k)
        best = distances[k] < distances[best] ? k : best;
    const Vector3f a = poly.verts[best], b = poly.verts[(best + 1) % poly.vertCount];
    return Magnitude(pos - (a + (b - a) * params[best]));
}

// The prescribed A*: nodes keyed by the polygon's dense index, entered at the portal point nearest the parent.
int PlainSearch(World& world, int start, int goal, const Vector3f& startPos, const Vector3f& endPos, int* path)
{
    NodePool& pool = *world.pool;
    NodeQueue& open = *world.open;
    pool.Clear();
    open.Clear();
    NavNode* first = pool.GetNode(PolyRef(start) + 1);
    first->pos = startPos;
    first->total = 0.999f * ClosestBoundaryDistance(world.polys[size_t(start)], endPos);
    first->flags = kNavNodeOpen;
    open.Push(first);
    NavNode* best = first;
    float bestH = first->total;
    while (!open.Empty()) {
        NavNode* node = open.Pop();
        node->flags = (node->flags & ~kNavNodeOpen) | kNavNodeClosed;
        const int current = int(node->id - 1);
        if (current == goal) {
            best = node;
            break;
        }
        const NavNode* parent = pool.GetNodeAtIndex(NavNodeParent(*node));
        const PlainPoly& poly = world.polys[size_t(current)];
        for (int e = 0; e < poly.edgeCount; ++e) {
            const PlainEdge& edge = world.edges[size_t(poly.firstEdge + e)];
            const PolyRef id = PolyRef(edge.target) + 1;
            if (parent && parent->id == id)
                continue;
            NavNode* next = pool.GetNode(id);
            if (!next)
                continue;
            if ((next->flags & (kNavNodeOpen | kNavNodeClosed)) == 0) {
                const Vector3f span = edge.right - edge.left;
                const float lengthSqr = SqrMagnitude(span);
                float t = lengthSqr > 0.0001f ? Dot(node->pos - edge.left, span) / lengthSqr : 0.0f;
                t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
                next->pos = lengthSqr > 0.0001f ? edge.left + span * t : edge.left;
            }
            float cost = node->cost + Magnitude(next->pos - node->pos);
            float h = 0.0f;
            if (edge.target == goal)
                cost += Magnitude(next->pos - endPos);
            else
                h = 0.999f * ClosestBoundaryDistance(world.polys[size_t(edge.target)], endPos);
            if (h < bestH) {
                bestH = h;
                best = next;
            }
            const float total = cost + h;
            if ((next->flags & (kNavNodeOpen | kNavNodeClosed)) != 0 && total >= next->total)
                continue;
            const bool wasOpen = (next->flags & kNavNodeOpen) != 0;
            SetNavNodeParent(*next, pool.GetNodeIndex(node));
            next->cost = cost;
            next->total = total;
            next->flags &= ~kNavNodeClosed;
            if (wasOpen) {
                open.Modify(next);
            } else {
                next->flags |= kNavNodeOpen;
                open.Push(next);
            }
        }
    }
    int count = 0;
    for (const NavNode* node = best; node && count < kMaxPath; node = pool.GetNodeAtIndex(NavNodeParent(*node)))
        path[count++] = int(node->id - 1);
    for (int i = 0; i < count / 2; ++i) {
        const int swap = path[i];
        path[i] = path[count - 1 - i];
        path[count - 1 - i] = swap;
    }
    return count;
}

const PlainEdge* FindEdge(const World& world, int from, int to)
{
    const PlainPoly& poly = world.polys[size_t(from)];
    for (int e = 0; e < poly.edgeCount; ++e) {
        if (world.edges[size_t(poly.firstEdge + e)].target == to)
            return &world.edges[size_t(poly.firstEdge + e)];
    }
    return nullptr;
}

// The same funnel over the copied portals (ground polygons only).
int PlainFunnel(const World& world, const Vector3f& startPos, const Vector3f& endPos, const int* path, int count,
                Vector3f* out)
{
    int n = 0;
    out[n++] = startPos;
    Vector3f apex = startPos, left = startPos, right = startPos;
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    for (int i = 0; i < count && n < kMaxCorners; ++i) {
        Vector3f pl = endPos, pr = endPos;
        if (i + 1 < count) {
            const PlainEdge* edge = FindEdge(world, path[i], path[i + 1]);
            if (!edge)
                break;
            pl = edge->left;
            pr = edge->right;
        }
        if (TriArea2D(apex, right, pr) <= 0.0f) {
            if (VEqual(apex, right) || TriArea2D(apex, left, pr) > 0.0f) {
                right = pr;
                rightIndex = i;
            } else {
                apex = left;
                apexIndex = leftIndex;
                if (!VEqual(out[n - 1], apex))
                    out[n++] = apex;
                left = right = apex;
                leftIndex = rightIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
        if (TriArea2D(apex, left, pl) >= 0.0f) {
            if (VEqual(apex, left) || TriArea2D(apex, right, pl) < 0.0f) {
                left = pl;
                leftIndex = i;
            } else {
                apex = right;
                apexIndex = rightIndex;
                if (!VEqual(out[n - 1], apex))
                    out[n++] = apex;
                left = right = apex;
                leftIndex = rightIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    if (n > 0 && VEqual(out[n - 1], endPos))
        n--;
    if (n < kMaxCorners)
        out[n++] = endPos;
    return n;
}

// One pass over the pairs through the query: the corners of all the paths found.
long EnginePass(World& world)
{
    QueryFilter filter;
    static PolyRef path[kMaxPath];
    static Vector3f corners[kMaxCorners];
    long total = 0;
    for (const Pair& pair : world.pairs) {
        NavStatus status = world.query->InitSlicedFindPath(pair.startRef, pair.endRef, pair.start, pair.end, &filter);
        while ((status & StatusInProgress) != 0)
            status = world.query->UpdateSlicedFindPath(1 << 20, nullptr);
        int count = 0;
        world.query->FinalizeSlicedFindPath(&count);
        world.query->GetPath(path, &count, kMaxPath);
        int cornerCount = 0;
        world.query->FindStraightPath(pair.start, pair.end, path, count, corners, nullptr, nullptr, &cornerCount,
                                      kMaxCorners);
        total += cornerCount;
    }
    return total;
}

// The same pass through the plain search and funnel.
long PlainPass(World& world)
{
    static int path[kMaxPath];
    static Vector3f corners[kMaxCorners];
    long total = 0;
    for (const Pair& pair : world.pairs) {
        const int count =
            PlainSearch(world, world.index.at(pair.startRef), world.index.at(pair.endRef), pair.start, pair.end, path);
        total += PlainFunnel(world, pair.start, pair.end, path, count, corners);
    }
    return total;
}

// Every pass found about the corners the other side's search finds in one pass, untimed: the same searches made.
// The two funnels place a few corners differently (the plain one about 0.7% more over the 10,000 paths).
void CheckCorners(benchmark::State& state, long total, long (*otherPass)(World&))
{
    const long perPass = otherPass(GetWorld());
    const long expected = long(state.iterations()) * perPass;
    CheckWork(state, perPass > long(kSearchCount), "the searches find paths with corners") &&
        CheckWork(state, std::labs(total - expected) <= expected / 50,
                  "the corners of every pass's paths (" + std::to_string(total) + ", the other side's " +
                      std::to_string(expected) + ")");
}

// One side's passes, checked against the other side's corners.
void Passes(benchmark::State& state, long (*pass)(World&), long (*other)(World&))
{
    World& world = GetWorld();
    long total = 0;
    for (auto _ : state)
        total += pass(world);
    benchmark::DoNotOptimize(total);
    CheckCorners(state, total, other);
}

void BM_Engine(benchmark::State& state)
{
    Passes(state, &EnginePass, &PlainPass);
}

void BM_Plain(benchmark::State& state)
{
    Passes(state, &PlainPass, &EnginePass);
}

BENCHMARK(BM_Engine)->Name("NavPathSearch/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Plain)->Name("NavPathSearch/Plain")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.3)\n",
                    reporter.Ratio("NavPathSearch/Engine", "NavPathSearch/Plain"));
    });
}
