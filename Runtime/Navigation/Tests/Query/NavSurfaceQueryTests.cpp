#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nav_surface_query_tests {

struct QueryDeleter
{
    void operator()(NavMeshQuery* query) const { DestroyNavMeshQuery(query); }
};

struct Surface
{
    explicit Surface(const std::vector<NavMeshBakePolygon>& polygons)
    {
        blobs = BakeTiles(polygons);
        mesh = MakeMesh();
        for (dynamic_array<uint8_t>& blob : blobs)
            EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, nullptr), StatusSuccess);
        query.reset(CreateNavMeshQuery(mesh.get(), 256));
    }
    PolyRef At(float x, float z, float y = 0.0f) const
    {
        PolyRef ref = 0;
        query->FindNearestPoly(Vector3f(x, y, z), Vector3f(0.05f, 0.3f, 0.05f), filter, &ref, nullptr);
        EXPECT_NE(ref, 0u);
        return ref;
    }
    std::vector<dynamic_array<uint8_t>> blobs;
    MeshPtr mesh;
    std::unique_ptr<NavMeshQuery, QueryDeleter> query;
    QueryFilter filter;
};

TEST(NavSurfaceRaycast, EndInsideTheStartPolygon)
{
    Surface surface(SquareGrid(0, 0, 4, 1));
    RaycastHit hit;
    PolyRef path[4];
    int count = 0;
    const PolyRef start = surface.At(0.5f, 0.5f);
    EXPECT_EQ(surface.query->Raycast(start, Vector3f(0.2f, 0, 0.5f), Vector3f(0.8f, 0, 0.5f), surface.filter, &hit,
                                     path, &count, 4),
              StatusSuccess);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hit.hitNormalX, 0.0f);
    EXPECT_EQ(hit.hitNormalZ, 0.0f);
    EXPECT_NEAR(hit.pathCost, 0.6f, 1e-5f);
}

TEST(NavSurfaceRaycast, ThroughAWallAndAgainstAFilteredPolygon)
{
    // Four squares along x; the third is area 3, which the second filter leaves out.
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(0, 0, 4, 1);
    polygons[2].area = 3;
    polygons[2].flags = 1u << 3;
    Surface surface(polygons);
    surface.filter.areaCost[3] = 2.0f;
    RaycastHit hit;
    PolyRef path[8];
    int count = 0;
    const PolyRef start = surface.At(0.5f, 0.5f);
    EXPECT_EQ(surface.query->Raycast(start, Vector3f(0.5f, 0, 0.5f), Vector3f(6.5f, 0, 0.5f), surface.filter, &hit,
                                     path, &count, 8),
              StatusSuccess);
    EXPECT_NEAR(hit.t, 3.5f / 6.0f, 1e-5f);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(hit.hitPolyRef, 0u);
    EXPECT_NEAR(hit.hitNormalX, -1.0f, 1e-5f) << "the wall at x = 4 faces back along the ray";
    EXPECT_NEAR(hit.hitNormalZ, 0.0f, 1e-5f);
    // 0.5 + 1 + 1 at cost 1 and 1 at cost 2: 4.5 units of ray.
    EXPECT_NEAR(hit.pathCost, 4.5f, 1e-4f);

    QueryFilter groundOnly;
    groundOnly.includeFlags = 1;
    EXPECT_EQ(surface.query->Raycast(start, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), groundOnly, &hit, path,
                                     &count, 8),
              StatusSuccess);
    EXPECT_EQ(hit.hitPolyRef, surface.At(2.5f, 0.5f));
    EXPECT_EQ(hit.lastPolyRef, surface.At(1.5f, 0.5f));
    EXPECT_NEAR(hit.t, 1.5f / 3.0f, 1e-5f);
    EXPECT_EQ(surface.query->Raycast(start, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), groundOnly, &hit, path,
                                     &count, 1),
              StatusSuccess | StatusBufferTooSmall);
    EXPECT_EQ(surface.query->Raycast(0, Vector3f(), Vector3f(), groundOnly, &hit, path, &count, 1),
              StatusFailure | StatusInvalidParam);
}

TEST(NavSurfaceRaycast, AcrossATileBorderOnlyThroughTheLinkedPart)
{
    // The left square's border edge at x = 10 runs z 0 to 2; the right tile covers z 0 to 1 of it.
    Surface surface({SquarePolygon(8, 0, 10, 2), SquarePolygon(10, 0, 12, 1)});
    const PolyRef left = surface.At(9, 1);
    RaycastHit hit;
    PolyRef path[4];
    int count = 0;
    EXPECT_EQ(surface.query->Raycast(left, Vector3f(9, 0, 0.5f), Vector3f(11, 0, 0.5f), surface.filter, &hit, path,
                                     &count, 4),
              StatusSuccess);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(hit.lastPolyRef, surface.At(11, 0.5f));

    EXPECT_EQ(surface.query->Raycast(left, Vector3f(9, 0, 1.5f), Vector3f(11, 0, 1.5f), surface.filter, &hit, path,
                                     &count, 4),
              StatusSuccess);
    EXPECT_NEAR(hit.t, 0.5f, 1e-5f) << "stopped where the border is not linked";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hit.hitPolyRef, 0u);
    EXPECT_NEAR(hit.hitNormalX, -1.0f, 1e-5f);
}

TEST(NavSurfaceMove, IntoANeighbourAndAgainstAWall)
{
    Surface surface(SquareGrid(0, 0, 3, 1));
    const PolyRef start = surface.At(0.5f, 0.5f);
    Vector3f result;
    PolyRef visited[8];
    int count = 0;
    EXPECT_EQ(surface.query->MoveAlongSurface(start, Vector3f(0.5f, 0, 0.5f), Vector3f(1.4f, 0, 0.6f), surface.filter,
                                              &result, visited, &count, 8),
              StatusSuccess);
    EXPECT_EQ(result.x, 1.4f);
    EXPECT_EQ(result.z, 0.6f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[0], start);
    EXPECT_EQ(visited[1], surface.At(1.5f, 0.5f));

    EXPECT_EQ(surface.query->MoveAlongSurface(start, Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 2.0f),
                                              surface.filter, &result, visited, &count, 8),
              StatusSuccess);
    EXPECT_NEAR(result.x, 0.5f, 1e-5f);
    EXPECT_NEAR(result.z, 1.0f, 1e-5f) << "the nearest point of the wall at z = 1";
    EXPECT_EQ(count, 1);

    QueryFilter none;
    none.includeFlags = 0;
    EXPECT_EQ(surface.query->MoveAlongSurface(start, Vector3f(0.5f, 0, 0.5f), Vector3f(1.4f, 0, 0.6f), none, &result,
                                              visited, &count, 8),
              StatusFailure);
}

TEST(NavSurfaceNeighbourhood, SkipsOverlappingUnlinkedPolygonsAndOffMeshConnections)
{
    // Ground A and B, a ramp up from B, and a raised walk D, E, G that comes back over A without a link to it.
    std::vector<NavMeshBakePolygon> polygons = {SquarePolygon(0, 0, 1, 1), SquarePolygon(1, 0, 2, 1)};
    NavMeshBakePolygon ramp;
    ramp.points = {Vector3f(1, 0, 1), Vector3f(1, 1, 2), Vector3f(2, 1, 2), Vector3f(2, 0, 1)};
    polygons.push_back(ramp);
    polygons.push_back(SquarePolygon(1, 2, 2, 3, 1.0f));
    polygons.push_back(SquarePolygon(0, 2, 1, 3, 1.0f));
    polygons.push_back(SquarePolygon(0, 0, 1, 2, 1.0f));
    polygons.push_back(SquarePolygon(5, 5, 6, 6));
    Surface surface(polygons);
    OffMeshConnectionParams params;
    params.startPos = Vector3f(0.5f, 0, 0.5f);
    params.endPos = Vector3f(5.5f, 0, 5.5f);
    params.radius = 0.3f;
    params.flags = 1;
    params.bidirectional = 1;
    ASSERT_NE(surface.mesh->AddOffMeshConnection(params), 0u);

    const PolyRef start = surface.At(0.5f, 0.5f);
    const PolyRef overGround = surface.At(0.5f, 1.5f, 1.0f);
    const PolyRef farAway = surface.At(5.5f, 5.5f);
    PolyRef refs[16];
    PolyRef parents[16];
    int count = 0;
    EXPECT_EQ(surface.query->FindLocalNeighbourhood(start, Vector3f(0.5f, 0, 0.5f), 10.0f, surface.filter, refs,
                                                    parents, &count, 16),
              StatusSuccess);
    EXPECT_EQ(count, 5) << "A, B, the ramp, D and E";
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(refs[i], overGround);
        EXPECT_NE(refs[i], farAway);
    }
    EXPECT_EQ(refs[0], start);
    EXPECT_EQ(parents[0], 0u);

    EXPECT_EQ(surface.query->FindLocalNeighbourhood(start, Vector3f(0.5f, 0, 0.5f), 10.0f, surface.filter, refs,
                                                    parents, &count, 2),
              StatusSuccess | StatusBufferTooSmall);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(surface.query->FindLocalNeighbourhood(start, Vector3f(0.5f, 0, 0.5f), 0.2f, surface.filter, refs,
                                                    nullptr, &count, 16),
              StatusSuccess);
    EXPECT_EQ(count, 1) << "every portal lies beyond the radius";
}

TEST(NavSurfaceWalls, HalfCoveredBorderGivesOnePortalAndOneWall)
{
    Surface surface({SquarePolygon(8, 0, 10, 2), SquarePolygon(10, 0, 12, 1)});
    const PolyRef left = surface.At(9, 1);
    Vector3f segments[16 * 2];
    PolyRef refs[16];
    int count = 0;
    EXPECT_EQ(surface.query->GetPolyWallSegments(left, surface.filter, segments, refs, &count, 16), StatusSuccess);
    int portals = 0, bordersWalls = 0;
    for (int i = 0; i < count; ++i) {
        const bool onBorder = std::fabs(segments[i * 2].x - 10.0f) < 1e-4f && std::fabs(segments[i * 2 + 1].x - 10.0f) < 1e-4f;
        if (!onBorder)
            continue;
        if (refs[i] != 0) {
            portals++;
            EXPECT_EQ(refs[i], surface.At(11, 0.5f));
        } else {
            bordersWalls++;
            EXPECT_NEAR(std::fmax(segments[i * 2].z, segments[i * 2 + 1].z), 2.0f, 0.02f);
        }
    }
    EXPECT_EQ(portals, 1);
    EXPECT_EQ(bordersWalls, 1);
    EXPECT_EQ(count, 5) << "three plain walls, the portal and the wall beside it";

    EXPECT_EQ(surface.query->GetPolyWallSegments(left, surface.filter, segments, nullptr, &count, 16),
              StatusSuccess);
    EXPECT_EQ(count, 4) << "without references the portal is left out";
    EXPECT_EQ(surface.query->GetPolyWallSegments(left, surface.filter, segments, nullptr, &count, 2),
              StatusSuccess | StatusBufferTooSmall);
    EXPECT_EQ(count, 2);
}

TEST(NavSurfaceWalls, DistanceToWallOnAWallAndOnAnIslandWithoutWalls)
{
    Surface surface(SquareGrid(0, 0, 3, 3));
    float distance = -1.0f;
    Vector3f position(9, 9, 9);
    Vector3f normal;
    uint32_t flags = 0;
    EXPECT_EQ(surface.query->FindDistanceToWall(surface.At(1.5f, 0.5f), Vector3f(1.5f, 0, 0.0f), surface.filter,
                                                &distance, &position, &normal, &flags),
              StatusSuccess);
    EXPECT_NEAR(distance, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-5f);
    EXPECT_EQ(flags, 1u);

    EXPECT_EQ(surface.query->FindDistanceToWall(surface.At(1.5f, 1.5f), Vector3f(1.5f, 0, 1.2f), surface.filter,
                                                &distance, &position, &normal, nullptr),
              StatusSuccess);
    EXPECT_NEAR(distance, 1.2f, 1e-5f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f) << "pointing from the wall at z = 0 back to the centre";

    // An island whose every edge leads back to itself has no wall at all.
    std::vector<dynamic_array<uint8_t>> blobs = BakeTiles({SquarePolygon(0, 0, 1, 1)});
    NavMeshPoly& poly = PolysOf(blobs[0])[0];
    for (int k = 0; k < poly.vertCount; ++k)
        poly.neis[k] = 1;
    MeshPtr mesh = MakeMesh();
    PolyRef tileRef = 0;
    ASSERT_EQ(mesh->AddTile(blobs[0].data(), int32_t(blobs[0].size()), 0, 1, &tileRef), StatusSuccess);
    std::unique_ptr<NavMeshQuery, QueryDeleter> query(CreateNavMeshQuery(mesh.get(), 16));
    position = Vector3f(9, 9, 9);
    flags = 77;
    EXPECT_EQ(query->FindDistanceToWall(tileRef, Vector3f(0.5f, 0, 0.5f), QueryFilter(), &distance, &position,
                                        &normal, &flags),
              StatusSuccess);
    EXPECT_EQ(distance, std::sqrt(3.4028235e38f));
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.z, 0.0f);
    EXPECT_EQ(position.x, 9.0f) << "untouched";
    EXPECT_EQ(flags, 77u);
    EXPECT_EQ(query->FindDistanceToWall(0, Vector3f(), QueryFilter(), &distance, &position, &normal, &flags),
              StatusFailure | StatusInvalidParam);
}

} // namespace nav_surface_query_tests
