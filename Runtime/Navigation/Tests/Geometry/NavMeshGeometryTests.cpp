#include "Runtime/Navigation/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nav_mesh_geometry_tests {

const Vector3f kA(0, 1, 0), kB(0, 2, 1), kC(1, 3, 0); // a sloped triangle over (0,0), (0,1), (1,0)

struct HeightCase
{
    const char* name;
    Vector3f point;
    bool over;
    float height;
};

TEST(NavMeshGeometry, ClosestHeightPointTriangleAcceptsOnlyATinyToleranceOutside)
{
    // Barycentric u runs along a-c (x), v along a-b (z); u + v = 1 is the hypotenuse.
    const HeightCase cases[] = {
        {"inside", Vector3f(0.25f, 9, 0.25f), true, 1.0f + 2.0f * 0.25f + 1.0f * 0.25f},
        {"on a vertex", Vector3f(0, 9, 0), true, 1.0f},
        {"0.00005 beyond the hypotenuse", Vector3f(0.500025f, 9, 0.500025f), true, 2.5f},
        {"0.00005 below the x edge", Vector3f(0.5f, 9, -0.00005f), true, 2.0f},
        {"0.001 beyond the hypotenuse", Vector3f(0.5005f, 9, 0.5005f), false, 0},
        {"0.001 before the z edge", Vector3f(-0.001f, 9, 0.5f), false, 0},
    };
    for (const HeightCase& c : cases) {
        float height = -100.0f;
        EXPECT_EQ(ClosestHeightPointTriangle(c.point, kA, kB, kC, height), c.over) << c.name;
        if (c.over) {
            EXPECT_NEAR(height, c.height, 0.001f) << c.name;
        }
    }
    float height = 0;
    EXPECT_FALSE(ClosestHeightPointTriangle(Vector3f(0, 0, 0), kA, kA, kC, height)) << "degenerate";
}

TEST(NavMeshGeometry, ClosestPtPointTriangleFindsProjectionVertexAndEdge)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 0, 2);
    Vector3f closest;
    ClosestPtPointTriangle(Vector3f(0.5f, 3, 0.5f), a, b, c, closest);
    EXPECT_EQ(closest, Vector3f(0.5f, 0, 0.5f));
    ClosestPtPointTriangle(Vector3f(5, 1, -1), a, b, c, closest);
    EXPECT_EQ(closest, b);
    ClosestPtPointTriangle(Vector3f(2, 0, 2), a, b, c, closest);
    EXPECT_NEAR(closest.x, 1.0f, 1e-6f);
    EXPECT_NEAR(closest.z, 1.0f, 1e-6f);
}

TEST(NavMeshGeometry, SquaresTouchingDoNotOverlapButOverlappingByAMillimetreDo)
{
    const Vector3f left[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    const Vector3f touching[4] = {{1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}};
    const Vector3f overlapping[4] = {{0.999f, 0, 0}, {0.999f, 0, 1}, {2, 0, 1}, {2, 0, 0}};
    const Vector3f apart[4] = {{3, 0, 0}, {3, 0, 1}, {4, 0, 1}, {4, 0, 0}};
    EXPECT_FALSE(OverlapPolyPoly2D(left, 4, touching, 4));
    EXPECT_TRUE(OverlapPolyPoly2D(left, 4, overlapping, 4));
    EXPECT_TRUE(OverlapPolyPoly2D(overlapping, 4, left, 4));
    EXPECT_FALSE(OverlapPolyPoly2D(left, 4, apart, 4));
}

TEST(NavMeshGeometry, SegmentDistancesMeasureAgainstTheSegment)
{
    float t = -1.0f;
    const Vector3f p(1, 2, 3);
    EXPECT_FLOAT_EQ(DistancePtSegSqr2D(Vector3f(4, 0, 7), p, p, t), 25.0f);
    EXPECT_EQ(t, 0.0f);
    t = -1.0f;
    EXPECT_FLOAT_EQ(DistancePtSegSqr(Vector3f(1, 4, 3), p, p, t), 4.0f);
    EXPECT_EQ(t, 0.0f);

    // A point on the plane through the middle of a sloped segment, perpendicular to it.
    const Vector3f from(0, 0, 0), to(2, 2, 0);
    EXPECT_NEAR(DistancePtSegSqr(Vector3f(0, 2, 0), from, to, t), 2.0f, 1e-5f);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    // In 2D the same point is nearest the start.
    EXPECT_NEAR(DistancePtSegSqr2D(Vector3f(0, 2, 0), from, to, t), 0.0f, 1e-6f);
    EXPECT_EQ(t, 0.0f);
    // Beyond the end the parameter is clamped.
    EXPECT_NEAR(DistancePtSegSqr2D(Vector3f(5, 0, 0), from, to, t), 9.0f, 1e-5f);
    EXPECT_EQ(t, 1.0f);
}

TEST(NavMeshGeometry, SegmentAgainstConvexPolygon)
{
    const Vector3f square[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    float tmin, tmax;
    int segMin, segMax;
    ASSERT_TRUE(IntersectSegmentPoly2D({0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, square, 4, tmin, tmax, segMin, segMax));
    EXPECT_EQ(tmin, 0.0f);
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_EQ(segMin, -1);
    EXPECT_EQ(segMax, -1);

    ASSERT_TRUE(IntersectSegmentPoly2D({-1, 0, 1}, {1, 0, 1}, square, 4, tmin, tmax, segMin, segMax));
    EXPECT_NEAR(tmin, 0.5f, 1e-6f);
    EXPECT_EQ(segMin, 0) << "enters over the edge from vertex 0 to 1 (x = 0)";
    EXPECT_EQ(segMax, -1) << "ends inside";

    EXPECT_FALSE(IntersectSegmentPoly2D({3, 0, -1}, {3, 0, 5}, square, 4, tmin, tmax, segMin, segMax));
}

TEST(NavMeshGeometry, PointInPolygonAndEdgeDistances)
{
    const Vector3f square[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    EXPECT_TRUE(PointInConvexPoly({1, 5, 1}, square, 4));
    EXPECT_TRUE(PointInConvexPoly({0, 0, 1}, square, 4)) << "an edge counts as inside";
    EXPECT_FALSE(PointInConvexPoly({2.01f, 0, 1}, square, 4));
    EXPECT_TRUE(PointInConvexPoly({9, 9, 9}, square, 0));

    float distances[4], params[4];
    EXPECT_TRUE(DistancePtPolyEdgesSqr({0.5f, 0, 1}, square, 4, distances, params));
    // distances[j] is the edge from vertex j to j + 1.
    EXPECT_NEAR(distances[0], 0.25f, 1e-6f);
    EXPECT_NEAR(params[0], 0.5f, 1e-6f);
    EXPECT_NEAR(distances[2], 2.25f, 1e-6f);
    EXPECT_FALSE(DistancePtPolyEdgesSqr({3, 0, 1}, square, 4, distances, params));
}

TEST(NavMeshGeometry, BoxCornersAreaAndEquality)
{
    Vector3f corners[8];
    OrientedBoxCorners(corners, {10, 0, 0}, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(corners[0], Vector3f(9, -2, -3));
    EXPECT_EQ(corners[5], Vector3f(11, -2, 3));
    EXPECT_EQ(corners[7], Vector3f(11, 2, 3));
    EXPECT_GT(TriArea2D({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 0.0f) << "a clockwise corner seen from above";
    EXPECT_TRUE(VEqual({1, 1, 1}, {1, 1, 1.00005f}));
    EXPECT_FALSE(VEqual({1, 1, 1}, {1, 1, 1.0001f}));
}

} // namespace nav_mesh_geometry_tests
