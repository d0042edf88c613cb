#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nav_mesh_query_tests {

struct QueryDeleter
{
    void operator()(NavMeshQuery* query) const { DestroyNavMeshQuery(query); }
};
using QueryPtr = std::unique_ptr<NavMeshQuery, QueryDeleter>;

// A mesh of every tile of one bake, with a query over it.
struct BakedMesh
{
    explicit BakedMesh(const std::vector<NavMeshBakePolygon>& polygons, int maxNodes = 4096)
        : BakedMesh(BakeTiles(polygons), maxNodes)
    {
    }

    BakedMesh(std::vector<dynamic_array<uint8_t>> baked, int maxNodes)
    {
        blobs = std::move(baked);
        mesh = MakeMesh();
        for (dynamic_array<uint8_t>& blob : blobs)
            EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusSuccess);
        query.reset(CreateNavMeshQuery(mesh.get(), maxNodes));
        EXPECT_NE(query, nullptr);
    }

    PolyRef Nearest(const Vector3f& point) const
    {
        PolyRef ref = 0;
        query->FindNearestPoly(point, Vector3f(0.1f, 1.0f, 0.1f), filter, &ref, nullptr);
        EXPECT_NE(ref, 0u) << "no polygon at " << point.x << ", " << point.z;
        return ref;
    }

    // Runs a whole sliced search; the path and the final status.
    NavStatus Search(const Vector3f& from, const Vector3f& to, std::vector<PolyRef>& path, int maxPath = 256,
                     int budget = 1000000)
    {
        NavStatus status = query->InitSlicedFindPath(Nearest(from), Nearest(to), from, to, &filter);
        while (status == StatusInProgress || (status & StatusInProgress) != 0)
            status = query->UpdateSlicedFindPath(budget, nullptr);
        int count = 0;
        status = query->FinalizeSlicedFindPath(&count);
        if (NavStatusFailed(status))
            return status;
        path.assign(size_t(count > 0 ? count : 1), 0);
        int copied = 0;
        status = query->GetPath(path.data(), &copied, maxPath);
        path.resize(size_t(copied));
        return status;
    }

    std::vector<dynamic_array<uint8_t>> blobs;
    MeshPtr mesh;
    QueryPtr query;
    QueryFilter filter;
};

std::vector<NavMeshBakePolygon> Strip()
{
    return SquareGrid(0, 0, 10, 1);
}

TEST(NavMeshQuerySearch, StripGivesEveryPolygonInOrder)
{
    BakedMesh baked(Strip());
    std::vector<PolyRef> path;
    EXPECT_EQ(baked.Search(Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 0.5f), path), StatusSuccess);
    ASSERT_EQ(path.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(path[size_t(i)], baked.Nearest(Vector3f(float(i) + 0.5f, 0, 0.5f))) << i;

    std::vector<PolyRef> exact;
    EXPECT_EQ(baked.Search(Vector3f(0.5f, 0, 0.5f), Vector3f(9.5f, 0, 0.5f), exact, 10),
              StatusSuccess | StatusBufferTooSmall)
        << "a path of exactly the room fills it";
    EXPECT_EQ(exact.size(), 10u);
}

TEST(NavMeshQuerySearch, StartEqualToEndIsOnePolygonAtOnce)
{
    BakedMesh baked(Strip());
    const PolyRef ref = baked.Nearest(Vector3f(3.5f, 0, 0.5f));
    EXPECT_EQ(baked.query->InitSlicedFindPath(ref, ref, Vector3f(3.2f, 0, 0.5f), Vector3f(3.7f, 0, 0.5f),
                                              &baked.filter),
              StatusSuccess);
    int count = 0;
    EXPECT_EQ(baked.query->FinalizeSlicedFindPath(&count), StatusSuccess);
    EXPECT_EQ(count, 1);
    PolyRef path[2] = {};
    EXPECT_EQ(baked.query->GetPath(path, &count, 2), StatusSuccess);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(path[0], ref);
}

TEST(NavMeshQuerySearch, PartialFinishEndsAtTheFurthestPolygonOfAnExistingPathTheSearchReached)
{
    BakedMesh baked(Strip());
    std::vector<PolyRef> existing;
    for (int i = 0; i < 10; ++i)
        existing.push_back(baked.Nearest(Vector3f(float(i) + 0.5f, 0, 0.5f)));
    // Two iterations reach no further than the third polygon's neighbours.
    EXPECT_EQ(baked.query->InitSlicedFindPath(existing[0], existing[9], Vector3f(0.5f, 0, 0.5f),
                                              Vector3f(9.5f, 0, 0.5f), &baked.filter),
              StatusInProgress);
    int done = 0;
    EXPECT_EQ(baked.query->UpdateSlicedFindPath(2, &done), StatusInProgress);
    EXPECT_EQ(done, 2);
    int count = 0;
    EXPECT_EQ(baked.query->FinalizeSlicedFindPathPartial(existing.data(), 10, &count), StatusSuccess);
    EXPECT_EQ(count, 3) << "the first, second and third polygons have nodes";
    PolyRef path[8] = {};
    EXPECT_EQ(baked.query->GetPath(path, &count, 8), StatusSuccess);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(path[2], existing[2]);
    EXPECT_EQ(baked.query->FinalizeSlicedFindPathPartial(existing.data(), 0, &count), StatusFailure);
}

// Tiles leave between slices: links into a removed tile are gone, and an open node inside one fails the search.
TEST(NavMeshQuerySearch, TileRemovedBetweenSlices)
{
    struct Case
    {
        int iterations;    // before the removal
        NavStatus after;   // the next slice's status
        float lastReached; // x of the furthest polygon of the path, or -1 for none
    };
    const Case cases[] = {
        {3, StatusSuccess, 9.5f},   // frontier still in tile 0: the search ends at the removed tile's border
        {12, StatusFailure, -1.0f}, // an open node lies in tile 1
    };
    for (const Case& c : cases) {
        BakedMesh baked(SquareGrid(0, 0, 30, 1));
        const Vector3f from(0.5f, 0, 0.5f), to(29.5f, 0, 0.5f);
        EXPECT_EQ(baked.query->InitSlicedFindPath(baked.Nearest(from), baked.Nearest(to), from, to, &baked.filter),
                  StatusInProgress);
        EXPECT_EQ(baked.query->UpdateSlicedFindPath(c.iterations, nullptr), StatusInProgress);
        const PolyRef middle = baked.mesh->GetTileRefAt(1, 1, 0);
        ASSERT_NE(middle, 0u);
        ASSERT_EQ(baked.mesh->RemoveTile(middle, nullptr, nullptr), StatusSuccess);
        const NavStatus status = baked.query->UpdateSlicedFindPath(1000, nullptr);
        EXPECT_EQ(status & (StatusSuccess | StatusFailure), c.after) << c.iterations;
        int count = 0;
        const NavStatus finished = baked.query->FinalizeSlicedFindPath(&count);
        if (c.lastReached < 0.0f) {
            EXPECT_EQ(finished, StatusFailure);
            continue;
        }
        EXPECT_EQ(finished, StatusSuccess | StatusPartialResult);
        std::vector<PolyRef> path(size_t(count), 0);
        ASSERT_FALSE(NavStatusFailed(baked.query->GetPath(path.data(), &count, count)));
        EXPECT_EQ(path.back(), baked.Nearest(Vector3f(c.lastReached, 0, 0.5f)));
    }
}

TEST(NavMeshQuerySearch, UnreachableGoalEndsPartialAtTheNearestPolygon)
{
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(0, 0, 3, 3);
    polygons.push_back(SquarePolygon(6, 1, 7, 2));
    BakedMesh baked(polygons);
    std::vector<PolyRef> path;
    EXPECT_EQ(baked.Search(Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 1.5f), path), 0x40000040u);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), baked.Nearest(Vector3f(0.5f, 0, 0.5f)));
    EXPECT_EQ(path.back(), baked.Nearest(Vector3f(2.5f, 0, 1.5f)));
}

// From one corner of the maze the way to either far corner runs through every corridor: 64 nodes are far too few.
// Towards the near-side corner the polygons closest to the goal are the first ones reached, not the last.
TEST(NavMeshQuerySearch, SmallPoolOnTheMazeRunsOutOfNodesAndEndsAtTheReachedPolygonNearestTheGoal)
{
    BakedMesh baked(BakeTiles(NavMazeBakeInput()), 64);
    const float near = 0.5f * NavMazeSquareSize(), far = NavMazeExtent() - near;
    const Vector3f start(near, 0, near);
    for (const Vector3f& goal : {Vector3f(far, 0, far), Vector3f(far, 0, near)}) {
        SCOPED_TRACE(testing::Message() << "goal " << goal.x << ", " << goal.z);
        std::vector<PolyRef> path;
        const NavStatus status = baked.Search(start, goal, path, 256, 7);
        EXPECT_EQ(status, StatusSuccess | StatusOutOfNodes | StatusPartialResult);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), baked.Nearest(start));
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            Vector3f left, right;
            EXPECT_EQ(baked.query->GetPortalPoints(path[i], path[i + 1], &left, &right), StatusSuccess) << i;
        }

        // The search keeps its nodes: the last polygon is the one of them whose boundary comes closest to the goal.
        const NodePool& pool = *baked.query->GetNodePool();
        ASSERT_EQ(pool.GetNodeCount(), 64);
        auto distanceToGoal = [&](PolyRef ref) {
            Vector3f closest;
            EXPECT_EQ(baked.query->ClosestPointOnPolyBoundary(ref, goal, &closest), StatusSuccess);
            return Magnitude(goal - closest);
        };
        const float lastDistance = distanceToGoal(path.back());
        for (int index = 1; index <= pool.GetNodeCount(); ++index)
            EXPECT_LE(lastDistance, distanceToGoal(pool.GetNodeAtIndex(uint32_t(index))->id)) << "node " << index;
    }
}

TEST(NavMeshQuerySearch, RefusedStartAndBadReferencesFail)
{
    BakedMesh baked(Strip());
    const PolyRef a = baked.Nearest(Vector3f(0.5f, 0, 0.5f));
    const PolyRef b = baked.Nearest(Vector3f(5.5f, 0, 0.5f));
    QueryFilter none;
    none.includeFlags = 0;
    EXPECT_EQ(baked.query->InitSlicedFindPath(a, b, Vector3f(), Vector3f(), &none), StatusFailure);
    EXPECT_EQ(baked.query->InitSlicedFindPath(0, b, Vector3f(), Vector3f(), &baked.filter),
              StatusFailure | StatusInvalidParam);
    EXPECT_EQ(baked.query->InitSlicedFindPath(a, b ^ (PolyRef(1) << 48), Vector3f(), Vector3f(), &baked.filter),
              StatusFailure | StatusInvalidParam);
    int count = 7;
    EXPECT_EQ(baked.query->FinalizeSlicedFindPath(&count), StatusFailure);
    EXPECT_EQ(count, 0);

    QueryPtr noNodes(CreateNavMeshQuery(baked.mesh.get(), 0));
    ASSERT_NE(noNodes, nullptr);
    EXPECT_EQ(noNodes->InitSlicedFindPath(a, b, Vector3f(), Vector3f(), &baked.filter),
              StatusFailure | StatusInvalidParam);
    EXPECT_EQ(CreateNavMeshQuery(baked.mesh.get(), 65535), nullptr);
    EXPECT_EQ(CreateNavMeshQuery(baked.mesh.get(), -1), nullptr);
    QueryPtr big(CreateNavMeshQuery(baked.mesh.get(), 4096));
    QueryPtr crowd(CreateNavMeshQuery(baked.mesh.get(), 500));
    QueryPtr tiny(CreateNavMeshQuery(baked.mesh.get(), 3));
    EXPECT_EQ(big->GetNodePool()->GetHashSize(), 1024);
    EXPECT_EQ(crowd->GetNodePool()->GetHashSize(), 128);
    EXPECT_EQ(tiny->GetNodePool()->GetHashSize(), 1);
}

TEST(NavMeshQueryNearest, PrefersTheCloserPolygonInHeight)
{
    // Two floors over the same ground, the lower 0.5 below the point and the upper 0.6 above it.
    BakedMesh baked({SquarePolygon(0, 0, 2, 2, 0.0f), SquarePolygon(0, 0, 2, 2, 1.1f)});
    PolyRef ref = 0;
    Vector3f point;
    baked.query->FindNearestPoly(Vector3f(1, 0.5f, 1), Vector3f(1, 2, 1), baked.filter, &ref, &point);
    ASSERT_NE(ref, 0u);
    EXPECT_FLOAT_EQ(point.y, 0.0f);
    baked.query->FindNearestPoly(Vector3f(1, 0.6f, 1), Vector3f(1, 2, 1), baked.filter, &ref, &point);
    EXPECT_FLOAT_EQ(point.y, 1.1f);
    baked.query->FindNearestPoly(Vector3f(30, 0, 30), Vector3f(1, 1, 1), baked.filter, &ref, &point);
    EXPECT_EQ(ref, 0u);
}

TEST(NavMeshQueryCorners, OnePolygonAndCoincidingEnds)
{
    BakedMesh baked(Strip());
    const PolyRef ref = baked.Nearest(Vector3f(0.5f, 0, 0.5f));
    Vector3f points[4];
    uint8_t flags[4] = {};
    PolyRef refs[4] = {};
    int count = 0;
    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.8f), &ref, 1, points, flags,
                                            refs, &count, 4),
              StatusSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(flags[0], kStraightPathStart);
    EXPECT_EQ(flags[1], kStraightPathEnd);
    EXPECT_EQ(refs[0], ref);
    EXPECT_EQ(refs[1], 0u);

    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f + 1.0f / 32768.0f, 0, 0.5f), &ref,
                                            1, points, flags, refs, &count, 4),
              StatusSuccess);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(flags[0], kStraightPathEnd);
    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(), Vector3f(), &ref, 1, points, flags, refs, &count, 1),
              StatusFailure | StatusInvalidParam);
}

TEST(NavMeshQueryCorners, AroundACornerTheFunnelTurnsAtItsVertex)
{
    // An L: along x, then up z from the last square.
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(0, 0, 4, 1);
    polygons.push_back(SquarePolygon(3, 1, 4, 2));
    polygons.push_back(SquarePolygon(3, 2, 4, 3));
    BakedMesh baked(polygons);
    std::vector<PolyRef> path;
    ASSERT_EQ(baked.Search(Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 2.5f), path), StatusSuccess);
    ASSERT_EQ(path.size(), 6u);
    Vector3f points[8];
    uint8_t flags[8] = {};
    int count = 0;
    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 2.5f), path.data(),
                                            int(path.size()), points, flags, nullptr, &count, 8),
              StatusSuccess);
    ASSERT_EQ(count, 3);
    EXPECT_NEAR(points[1].x, 3.0f, 1e-5f);
    EXPECT_NEAR(points[1].z, 1.0f, 1e-5f);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], kStraightPathEnd);

    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 2.5f), path.data(),
                                            int(path.size()), points, flags, nullptr, &count, 2),
              StatusSuccess | StatusBufferTooSmall);
    EXPECT_EQ(count, 2);
}

TEST(NavMeshQueryCorners, EnteringAnOffMeshConnectionIsFlaggedAtItsSnappedStart)
{
    BakedMesh baked({SquarePolygon(0, 0, 2, 2), SquarePolygon(5, 0, 7, 2)});
    OffMeshConnectionParams params;
    params.startPos = Vector3f(1.5f, 0.1f, 1.0f);
    params.endPos = Vector3f(5.5f, 0.1f, 1.0f);
    params.radius = 0.5f;
    params.flags = 1;
    const PolyRef connection = baked.mesh->AddOffMeshConnection(params);
    ASSERT_NE(connection, 0u);
    std::vector<PolyRef> path;
    ASSERT_EQ(baked.Search(Vector3f(0.5f, 0, 1.0f), Vector3f(6.5f, 0, 1.0f), path), StatusSuccess);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1], connection);
    Vector3f points[8];
    uint8_t flags[8] = {};
    PolyRef refs[8] = {};
    int count = 0;
    EXPECT_EQ(baked.query->FindStraightPath(Vector3f(0.5f, 0, 1.0f), Vector3f(6.5f, 0, 1.0f), path.data(), 3, points,
                                            flags, refs, &count, 8),
              StatusSuccess);
    const OffMeshConnection* record = baked.mesh->GetOffMeshConnectionByRef(connection);
    int entries = 0;
    for (int i = 0; i < count; ++i) {
        if (flags[i] != kStraightPathOffMeshConnection)
            continue;
        entries++;
        EXPECT_TRUE(VEqual(points[i], record->ends[0].snappedPos));
        EXPECT_EQ(refs[i], connection);
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(flags[count - 1], kStraightPathEnd);
}

TEST(NavMeshQueryPortals, AcrossATileBorderOnlyTheLinkedPart)
{
    // The left square's border edge at x = 10 runs z 0 to 2; the right tile covers z 0 to 1 of it.
    BakedMesh baked({SquarePolygon(8, 0, 10, 2), SquarePolygon(10, 0, 12, 1)});
    const PolyRef left = baked.Nearest(Vector3f(9, 0, 1));
    const PolyRef right = baked.Nearest(Vector3f(11, 0, 0.5f));
    Vector3f a, b;
    ASSERT_EQ(baked.query->GetPortalPoints(left, right, &a, &b), StatusSuccess);
    EXPECT_NEAR(a.x, 10.0f, 1e-5f);
    EXPECT_NEAR(b.x, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(a.z - b.z), 1.0f, 0.02f) << "only the linked half";
    EXPECT_NEAR(std::fmin(a.z, b.z), 0.0f, 0.02f);

    BakedMesh strip(Strip());
    const PolyRef p0 = strip.Nearest(Vector3f(0.5f, 0, 0.5f));
    const PolyRef p1 = strip.Nearest(Vector3f(1.5f, 0, 0.5f));
    const PolyRef p5 = strip.Nearest(Vector3f(5.5f, 0, 0.5f));
    ASSERT_EQ(strip.query->GetPortalPoints(p0, p1, &a, &b), StatusSuccess);
    EXPECT_FLOAT_EQ(std::fabs(a.z - b.z), 1.0f) << "the whole shared edge inside a tile";
    EXPECT_EQ(strip.query->GetPortalPoints(p0, p5, &a, &b), StatusFailure | StatusInvalidParam);
}

TEST(NavMeshQueryHeight, OutsideTheTrianglesTheNearestEdgeAndWithoutThemTheLargestFloat)
{
    // A ramp rising along x: y = x.
    NavMeshBakePolygon ramp;
    ramp.points = {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 2, 2), Vector3f(2, 2, 0)};
    BakedMesh baked({ramp});
    const PolyRef ref = baked.Nearest(Vector3f(1, 1, 1));
    float height = 0.0f;
    ASSERT_EQ(baked.query->GetPolyHeight(ref, Vector3f(1.5f, 5, 1), &height), StatusSuccess);
    EXPECT_NEAR(height, 1.5f, 1e-5f);
    ASSERT_EQ(baked.query->GetPolyHeight(ref, Vector3f(3.0f, 0, 1), &height), StatusSuccess);
    EXPECT_NEAR(height, 2.0f, 1e-5f) << "the edge at x = 2";
    ASSERT_EQ(baked.query->GetPolyHeight(ref, Vector3f(-1.0f, 0, 1), &height), StatusSuccess);
    EXPECT_NEAR(height, 0.0f, 1e-5f) << "the edge at x = 0";
    EXPECT_EQ(baked.query->GetPolyHeight(0, Vector3f(), &height), StatusFailure | StatusInvalidParam);

    std::vector<dynamic_array<uint8_t>> blobs = BakeTiles({SquarePolygon(0, 0, 1, 1)});
    auto* details =
        reinterpret_cast<PolyDetail*>(blobs[0].data() + GetNavMeshTileSections(blobs[0].data()).detailMeshes);
    details[0].triCount = 0;
    MeshPtr mesh = MakeMesh();
    PolyRef tileRef = 0;
    ASSERT_EQ(mesh->AddTile(blobs[0].data(), int32_t(blobs[0].size()), 0, 1, &tileRef), StatusSuccess);
    QueryPtr query(CreateNavMeshQuery(mesh.get(), 16));
    const PolyRef polyRef = tileRef; // polygon 0 of the tile
    ASSERT_TRUE(mesh->IsValidPolyRef(polyRef));
    ASSERT_EQ(query->GetPolyHeight(polyRef, Vector3f(0.5f, 0, 0.5f), &height), StatusSuccess);
    EXPECT_EQ(height, 3.4028235e38f);
}

} // namespace nav_mesh_query_tests
