#include "Runtime/Foundation/Tests/Geometry/GeometryTestSupport.h"

#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <cmath>
#include <vector>

namespace {
// Clip space to world space of a camera at the origin looking down -z (60 degrees, aspect 1.5, near 1,
// far 100).
Matrix4x4f PerspectiveClipToWorld()
{
    Matrix4x4f projection, inverse;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    InvertMatrix4x4Full(projection, inverse);
    return inverse;
}

TEST(FrustumCorners, PerspectiveCornersLieOnTheNearAndFarPlanesInCubeOrder)
{
    Vector3f corners[8];
    GetFrustumCorners(PerspectiveClipToWorld(), corners);
    const float nearHalfHeight = std::tan(30.0f * 3.14159265f / 180.0f);
    const float nearHalfWidth = nearHalfHeight * 1.5f;
    ExpectVectorNear(Vector3f(-nearHalfWidth, -nearHalfHeight, -1), corners[0], 1e-4f);
    ExpectVectorNear(Vector3f(nearHalfWidth, -nearHalfHeight, -1), corners[1], 1e-4f);
    ExpectVectorNear(Vector3f(nearHalfWidth, nearHalfHeight, -1), corners[2], 1e-4f);
    ExpectVectorNear(Vector3f(-nearHalfWidth, nearHalfHeight, -1), corners[3], 1e-4f);
    for (int i = 0; i < 4; ++i)
        ExpectVectorNear(corners[i] * 100.0f, corners[i + 4], 2e-2f); // far corner i + 4 behind near corner i
}

TEST(FrustumCorners, CornerWhereWVanishesIsTheOrigin)
{
    // w = x + 1: zero at every corner with x = -1 (corners 0, 3, 4 and 7).
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(3, 0) = 1.0f;
    m.Get(3, 3) = 1.0f;
    m.Get(0, 3) = 5.0f; // moves x so that a vanished corner cannot pass for a real one
    Vector3f corners[8];
    GetFrustumCorners(m, corners);
    for (int i : {0, 3, 4, 7})
        EXPECT_EQ(Vector3f(0, 0, 0), corners[i]) << "corner " << i;
    ExpectVectorNear(Vector3f(3, -0.5f, -0.5f), corners[1], 1e-6f);
    ExpectVectorNear(Vector3f(3, 0.5f, 0.5f), corners[6], 1e-6f);
}

TEST(FrustumSlices, FractionsZeroAndOneGiveTheFrustumAndSlicesInterpolate)
{
    Vector3f corners[8], slice[8];
    GetFrustumCorners(PerspectiveClipToWorld(), corners);
    GetFrustumSliceCorners(corners, 0.0f, 1.0f, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], slice[i]) << "corner " << i;

    GetFrustumSliceCorners(corners, 0.25f, 0.5f, slice);
    for (int i = 0; i < 4; ++i) {
        ExpectVectorNear(corners[i] + (corners[i + 4] - corners[i]) * 0.25f, slice[i], 1e-3f);
        ExpectVectorNear(corners[i] + (corners[i + 4] - corners[i]) * 0.5f, slice[i + 4], 1e-3f);
    }

    // The output may be the input.
    Vector3f inPlace[8];
    std::copy(corners, corners + 8, inPlace);
    GetFrustumSliceCorners(inPlace, 0.25f, 0.5f, inPlace);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], inPlace[i]) << "corner " << i;
}

TEST(FrustumSlices, SliceSphereContainsAllEightCorners)
{
    Vector3f corners[8];
    GetFrustumCorners(PerspectiveClipToWorld(), corners);
    // Thin near slices, deep ones and the whole frustum reach all three ways of building the sphere.
    const float slices[][2] = {{0.0f, 0.01f}, {0.0f, 0.1f}, {0.1f, 0.3f}, {0.5f, 1.0f}, {0.0f, 1.0f}, {0.99f, 1.0f}};
    for (const auto& range : slices) {
        Vector3f slice[8];
        GetFrustumSliceCorners(corners, range[0], range[1], slice);
        const Sphere sphere = CalculateFrustumSliceSphere(slice);
        ASSERT_TRUE(std::isfinite(sphere.radius));
        for (int i = 0; i < 8; ++i)
            EXPECT_LE(Magnitude(slice[i] - sphere.center), sphere.radius * 1.0001f + 1e-4f)
                << "slice " << range[0] << "-" << range[1] << " corner " << i;
    }
}

TEST(Circumsphere, PassesThroughFourPointsAndFallsBackToTheBoxSphereForCoplanarOnes)
{
    const Vector3f p0(1, 1, 1), p1(1, -1, -1), p2(-1, 1, -1), p3(-1, -1, 1); // a regular tetrahedron
    Sphere sphere = CalculateCircumsphere(p0, p1, p2, p3);
    ExpectVectorNear(Vector3f(0, 0, 0), sphere.center, 1e-5f);
    EXPECT_NEAR(std::sqrt(3.0f), sphere.radius, 1e-5f);

    const Vector3f offset(10, -20, 5);
    sphere = CalculateCircumsphere(p0 + offset, p1 + offset, p2 + offset, p3 + offset);
    ExpectVectorNear(offset, sphere.center, 1e-3f);
    EXPECT_NEAR(std::sqrt(3.0f), sphere.radius, 1e-3f);

    // Four points of one plane have no sphere through them: the answer is finite and still holds them.
    const Vector3f coplanar[][4] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 4, 0), Vector3f(0, 4, 0)},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)},
        {Vector3f(0, 0, 3), Vector3f(1, 1, 3), Vector3f(2, 2, 3), Vector3f(-5, -5, 3)},
    };
    for (const auto& points : coplanar) {
        sphere = CalculateCircumsphere(points[0], points[1], points[2], points[3]);
        ASSERT_TRUE(std::isfinite(sphere.center.x) && std::isfinite(sphere.center.y) &&
                    std::isfinite(sphere.center.z) && std::isfinite(sphere.radius));
        for (const Vector3f& p : points)
            EXPECT_LE(Magnitude(p - sphere.center), sphere.radius + 1e-5f);
    }
    sphere = CalculateCircumsphere(coplanar[0][0], coplanar[0][1], coplanar[0][2], coplanar[0][3]);
    ExpectVectorNear(Vector3f(1, 2, 0), sphere.center, 1e-6f);
    EXPECT_FLOAT_EQ(std::sqrt(5.0f), sphere.radius);
}

TEST(Pyramid, ApexThenFourBaseCornersAtTheGivenDistance)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f points[5];
    GetPyramidPoints(4.0f, 2.0f, m, points);
    const Vector3f expected[5] = {Vector3f(1, 2, 3), Vector3f(-1, 0, 7), Vector3f(3, 0, 7), Vector3f(3, 4, 7),
                                  Vector3f(-1, 4, 7)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], points[i]) << "point " << i;
}

struct ClipBuffers
{
    Vector3f points[kMaxClipPolygonVertices];
    Vector3f crossings[kMaxClipPolygonVertices];
    ClipOutput out{points, kMaxClipPolygonVertices, 0};
    ClipOutput intersections{crossings, kMaxClipPolygonVertices, 0};
};

const Vector3f kSquare[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
const Plane kRightHalf(Vector3f(1, 0, 0), -0.5f); // keeps x >= 0.5

TEST(DistanceOutsidePlanes, ZeroInsideElseTheDistanceToTheNearestPlaneThePointIsBehind)
{
    // x >= 0, y >= 0 and z <= 10.
    const Plane planes[3] = {Plane(Vector3f(1, 0, 0), 0.0f), Plane(Vector3f(0, 1, 0), 0.0f),
                             Plane(Vector3f(0, 0, -1), 10.0f)};
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(1, 1, 1), planes, 3));
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(0, 0, 10), planes, 3)); // on the planes is inside
    EXPECT_FLOAT_EQ(3.0f, DistanceOutsidePlanes(Vector3f(-3, 1, 1), planes, 3));
    // Behind two planes: the nearer one decides, whichever comes first.
    EXPECT_FLOAT_EQ(2.0f, DistanceOutsidePlanes(Vector3f(-5, -2, 1), planes, 3));
    EXPECT_FLOAT_EQ(2.0f, DistanceOutsidePlanes(Vector3f(-2, -5, 1), planes, 3));
    EXPECT_FLOAT_EQ(1.0f, DistanceOutsidePlanes(Vector3f(-4, 1, 11), planes, 3));
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(-4, 1, 11), planes, 0));
}

TEST(PolygonClipping, SquareClippedThroughItsMiddleKeepsEdgeOrder)
{
    ClipBuffers buffers;
    ASSERT_TRUE(ClipPolygonByPlane(kSquare, 4, kRightHalf, buffers.out, buffers.intersections));
    const Vector3f expected[4] = {Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0.5f, 1, 0)};
    ASSERT_EQ(4, buffers.out.count);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], buffers.points[i]) << "vertex " << i;
    ASSERT_EQ(2, buffers.intersections.count);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), buffers.crossings[0]);
    EXPECT_EQ(Vector3f(0.5f, 1, 0), buffers.crossings[1]);

    // The crossings accumulate across calls; the output is replaced.
    const Plane upperHalf(Vector3f(0, 1, 0), -0.5f);
    ASSERT_TRUE(ClipPolygonByPlane(kSquare, 4, upperHalf, buffers.out, buffers.intersections));
    EXPECT_EQ(4, buffers.out.count);
    EXPECT_EQ(4, buffers.intersections.count);
}

TEST(PolygonClipping, WholePolygonsSurviveOrVanishAndSizesOutsideAByteAreRefused)
{
    ClipBuffers buffers;
    const Plane keepsAll(Vector3f(1, 0, 0), 5.0f), keepsNone(Vector3f(1, 0, 0), -5.0f);
    ASSERT_TRUE(ClipPolygonByPlane(kSquare, 4, keepsAll, buffers.out, buffers.intersections));
    ASSERT_EQ(4, buffers.out.count);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kSquare[(i + 1) % 4], buffers.points[i]) << "each edge emits its end";
    EXPECT_EQ(0, buffers.intersections.count);

    EXPECT_FALSE(ClipPolygonByPlane(kSquare, 4, keepsNone, buffers.out, buffers.intersections));
    EXPECT_EQ(0, buffers.out.count);

    buffers.out.count = 9;
    EXPECT_FALSE(ClipPolygonByPlane(kSquare, 2, keepsAll, buffers.out, buffers.intersections));
    EXPECT_EQ(0, buffers.out.count) << "two vertices make no polygon";

    // A circle of n vertices: 255 fit the byte counts, 256 are refused before anything is written.
    std::vector<Vector3f> circle;
    for (int i = 0; i < 256; ++i) {
        float angle = 6.2831853f * static_cast<float>(i) / 256.0f;
        circle.push_back(Vector3f(std::cos(angle), std::sin(angle), 0));
    }
    EXPECT_TRUE(ClipPolygonByPlane(circle.data(), 255, keepsAll, buffers.out, buffers.intersections));
    EXPECT_EQ(255, buffers.out.count);
    EXPECT_FALSE(ClipPolygonByPlane(circle.data(), 256, keepsAll, buffers.out, buffers.intersections));
    EXPECT_EQ(0, buffers.out.count);
    EXPECT_EQ(0, buffers.intersections.count);
}

TEST(PolygonClipping, OutputThatDoesNotFitIsRefusedWithoutWritingPastTheBuffers)
{
    // Guard cells after a 3-vertex output and a 1-vertex crossing list.
    Vector3f points[4], crossings[2];
    const Vector3f guard(-7, -7, -7);
    points[3] = guard;
    crossings[1] = guard;
    ClipOutput out{points, 3, 0};
    ClipOutput intersections{crossings, 1, 0};
    EXPECT_FALSE(ClipPolygonByPlane(kSquare, 4, kRightHalf, out, intersections));
    EXPECT_EQ(0, out.count);
    EXPECT_EQ(0, intersections.count) << "a refused clip leaves the crossings as they were";
    EXPECT_EQ(guard, points[3]);
    EXPECT_EQ(guard, crossings[1]);
}

TEST(ScreenRect, GrowsByProjectedClippedVerticesAndStaysWithinTheScreen)
{
    // Two squares at z = 0: one wholly kept, one half cut by x >= 0.5, projected by the identity.
    const Vector3f vertices[8] = {Vector3f(0.6f, 0.2f, 0), Vector3f(0.9f, 0.2f, 0), Vector3f(0.9f, 0.4f, 0),
                                  Vector3f(0.6f, 0.4f, 0), Vector3f(0, -0.5f, 0),   Vector3f(1, -0.5f, 0),
                                  Vector3f(1, 0, 0),       Vector3f(0, 0, 0)};
    const uint8_t counts[2] = {4, 4};
    Matrix4x4f identity;
    identity.SetIdentity();
    MinMaxBounds bounds;
    ASSERT_TRUE(CalculateClippedScreenRect(vertices, counts, 2, kRightHalf, identity, bounds));
    ExpectVectorNear(Vector3f(0.5f, -0.5f, 0), bounds.m_Min, 1e-6f);
    ExpectVectorNear(Vector3f(1, 0.4f, 0), bounds.m_Max, 1e-6f);

    // The rectangle is not reset, and x and y are held to [-1, 1] while z is not.
    Matrix4x4f scale;
    scale.SetScale(Vector3f(4, 4, 4));
    ASSERT_TRUE(CalculateClippedScreenRect(vertices, counts, 2, kRightHalf, scale, bounds));
    ExpectVectorNear(Vector3f(0.5f, -1, 0), bounds.m_Min, 1e-6f);
    ExpectVectorNear(Vector3f(1, 1, 0), bounds.m_Max, 1e-6f);
}

TEST(ScreenRect, MoreThan64PolygonsOr128ClippedVerticesAreRefused)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    const Plane keepsAll(Vector3f(1, 0, 0), 5.0f);

    std::vector<Vector3f> triangles;
    for (int i = 0; i < 65; ++i) {
        triangles.push_back(Vector3f(0, 0, 0));
        triangles.push_back(Vector3f(0.1f, 0, 0));
        triangles.push_back(Vector3f(0, 0.1f, 0));
    }
    const std::vector<uint8_t> threes(65, 3);
    MinMaxBounds bounds;
    EXPECT_TRUE(CalculateClippedScreenRect(triangles.data(), threes.data(), 42, keepsAll, identity, bounds));
    EXPECT_FALSE(CalculateClippedScreenRect(triangles.data(), threes.data(), 65, keepsAll, identity, bounds));

    // Two polygons of 100 vertices: 200 clipped vertices do not fit the 128 of the scratch buffer.
    std::vector<Vector3f> circles;
    for (int polygon = 0; polygon < 2; ++polygon)
        for (int i = 0; i < 100; ++i) {
            float angle = 6.2831853f * static_cast<float>(i) / 100.0f;
            circles.push_back(Vector3f(0.5f * std::cos(angle), 0.5f * std::sin(angle), 0));
        }
    const uint8_t hundreds[2] = {100, 100};
    MinMaxBounds untouched(Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, 0.1f, 0));
    EXPECT_TRUE(CalculateClippedScreenRect(circles.data(), hundreds, 1, keepsAll, identity, untouched));
    untouched = MinMaxBounds(Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, 0.1f, 0));
    EXPECT_FALSE(CalculateClippedScreenRect(circles.data(), hundreds, 2, keepsAll, identity, untouched));
    EXPECT_EQ(Vector3f(-0.1f, -0.1f, 0), untouched.m_Min);
    EXPECT_EQ(Vector3f(0.1f, 0.1f, 0), untouched.m_Max);
}

bool InsideBox(const MinMaxBounds& box, const Vector3f& p, float tolerance)
{
    for (int axis = 0; axis < 3; ++axis)
        if (p[axis] < box.m_Min[axis] - tolerance || p[axis] > box.m_Max[axis] + tolerance)
            return false;
    return true;
}

TEST(FrustumInBox, FrustumInsideTheBoxGivesEveryFaceVertexWithItsExitPoint)
{
    // A small box-shaped frustum well inside a large box, extruded along +y: exits lie on the box's floor.
    Vector3f corners[8];
    Matrix4x4f identity;
    identity.SetIdentity();
    GetFrustumCorners(identity, corners);
    const MinMaxBounds box(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    dynamic_array<Vector3f> points;
    ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, Vector3f(0, 1, 0), box, points));
    ASSERT_EQ(48u, points.size()) << "six faces of four vertices, each with its exit point";
    for (size_t i = 0; i < points.size(); i += 2) {
        const Vector3f& vertex = points[i];
        const Vector3f& exit = points[i + 1];
        EXPECT_EQ(1.0f, std::fabs(vertex.x)) << vertex;
        EXPECT_EQ(1.0f, std::fabs(vertex.y)) << vertex;
        EXPECT_EQ(1.0f, std::fabs(vertex.z)) << vertex;
        ExpectVectorNear(Vector3f(vertex.x, -10, vertex.z), exit, 1e-4f);
    }
}

TEST(FrustumInBox, PartlyOutsideFrustumKeepsOnlyPointsWithinTheBoxAndCapsTheCut)
{
    Vector3f corners[8];
    GetFrustumCorners(PerspectiveClipToWorld(), corners);
    const MinMaxBounds box(Vector3f(-5, -5, -20), Vector3f(5, 5, 0)); // cuts the frustum's far part off
    const Vector3f direction = Normalize(Vector3f(0.3f, -1, 0.2f));
    dynamic_array<Vector3f> points;
    points.push_back(Vector3f(99, 99, 99)); // the output is appended to
    ASSERT_TRUE(ClipFrustumToBoxAndExtrude(corners, direction, box, points));
    ASSERT_GT(points.size(), 1u);
    EXPECT_EQ(Vector3f(99, 99, 99), points[0]);
    bool capOnBoxFace = false;
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_TRUE(InsideBox(box, points[i], 1e-3f)) << points[i];
        capOnBoxFace |= std::fabs(points[i].z + 20.0f) < 1e-3f;
    }
    EXPECT_TRUE(capOnBoxFace) << "the cut on the box's far face is part of the solid";

    // A frustum wholly outside the box adds nothing.
    const MinMaxBounds elsewhere(Vector3f(100, 100, 100), Vector3f(110, 110, 110));
    dynamic_array<Vector3f> none;
    EXPECT_TRUE(ClipFrustumToBoxAndExtrude(corners, direction, elsewhere, none));
    EXPECT_TRUE(none.empty());
}
} // namespace

namespace {
TEST(ExtractProjectionPlanes, OrthographicBoxGivesUnitPlanesFacingInwardInOrder)
{
    Matrix4x4f projection;
    projection.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 1.0f, 11.0f);
    Matrix4x4f view;
    view.SetScale(Vector3f(2.0f, 2.0f, 2.0f)); // planes stay unit length through a scaled matrix
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(&projection, &view, &worldToClip);
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(worldToClip, planes);
    // The box in world units is half of the camera-space one: x in [-2, 2], y in [-1, 1], z in [-5.5, -0.5].
    const struct
    {
        Vector3f normal;
        float distance;
    } expected[] = {
        {Vector3f(1, 0, 0), 2.0f},  {Vector3f(-1, 0, 0), 2.0f},  {Vector3f(0, 1, 0), 1.0f},
        {Vector3f(0, -1, 0), 1.0f}, {Vector3f(0, 0, -1), -0.5f}, {Vector3f(0, 0, 1), 5.5f},
    };
    for (int index = 0; index < kFrustumPlaneCount; ++index) {
        ExpectVectorNear(expected[index].normal, planes[index].normal, 1e-5f);
        EXPECT_NEAR(planes[index].distance, expected[index].distance, 1e-5f) << index;
    }
}

TEST(ExtractProjectionPlanes, PerspectivePlanesKeepInsidePointsAndDegenerateRowsKeepEverything)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    for (const Plane& plane : planes) {
        EXPECT_NEAR(Magnitude(plane.normal), 1.0f, 1e-5f);
        EXPECT_GT(plane.GetDistanceToPoint(Vector3f(0, 0, -10)), 0.0f);
    }
    EXPECT_LT(planes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, -0.5f)), 0.0f);
    EXPECT_LT(planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, -101.0f)), 0.0f);

    Matrix4x4f zero;
    zero.SetZero();
    ExtractProjectionPlanes(zero, planes);
    for (const Plane& plane : planes)
        EXPECT_EQ(plane.GetDistanceToPoint(Vector3f(3, 4, 5)), 0.0f);
}
} // namespace
