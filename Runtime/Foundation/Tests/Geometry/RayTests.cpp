#include "Runtime/Foundation/Tests/Geometry/GeometryTestSupport.h"

#include "Runtime/Foundation/Math/Intersection.h"

#include <cmath>

namespace {
const float kUntouched = 12345.0f;

TEST(RayPlane, ParallelRaysWriteNothingAndPlanesBehindGiveANegativeDistance)
{
    const Plane floor(Vector3f(0, 1, 0), 0);
    struct Case
    {
        Ray ray;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), true, 2.0f},           // straight down
        {Ray(Vector3f(0, 2, 0), Vector3f(0, -2, 0)), true, 1.0f},           // t counts lengths of the direction
        {Ray(Vector3f(0, 2, 0), Vector3f(0, 1, 0)), false, -2.0f},          // plane behind the origin
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), false, 0.0f},           // origin on the plane
        {Ray(Vector3f(0, 2, 0), Vector3f(1, 0, 0)), false, kUntouched},     // parallel
        {Ray(Vector3f(0, 2, 0), Vector3f(1, 1e-6f, 0)), false, kUntouched}, // within the parallel tolerance
    };
    for (const Case& c : cases) {
        float t = kUntouched;
        EXPECT_EQ(c.hit, IntersectRayPlane(c.ray, floor, t)) << c.ray.direction;
        EXPECT_FLOAT_EQ(c.t, t) << c.ray.direction;
    }
}

TEST(RayPlane, SegmentsCrossOnlyBetweenTheirEnds)
{
    const Plane plane(Vector3f(1, 0, 0), -1); // x = 1
    Vector3f point(kUntouched, 0, 0);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(4, 4, 0), plane, point));
    EXPECT_EQ(Vector3f(1, 1, 0), point);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, 5, 0), Vector3f(3, 5, 0), plane, point)) << "an end on the plane";
    EXPECT_EQ(Vector3f(1, 5, 0), point);
    point = Vector3f(kUntouched, 0, 0);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(2, 0, 0), Vector3f(4, 0, 0), plane, point));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 4, 0), plane, point)) << "parallel";
    EXPECT_EQ(kUntouched, point.x);
}

TEST(RayBox, SlabTestReportsEntryAndExitDistances)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        Ray ray;
        bool hit;
        float enter;
        float exit;
    };
    const Case cases[] = {
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4.0f, 6.0f},     // from outside
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 2)), true, -0.5f, 0.5f},     // from inside: negative entry
        {Ray(Vector3f(-5, -5, 0), Vector3f(1, 1, 0)), true, 4.0f, 6.0f},    // diagonal
        {Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), false, 0.0f, 0.0f},     // pointing away
        {Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0.0f, 0.0f},    // parallel, outside the y slab
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0.5f, 0)), false, 0.0f, 0.0f}, // passes above
    };
    for (const Case& c : cases) {
        float enter = kUntouched, exit = kUntouched;
        ASSERT_EQ(c.hit, IntersectRayAABB(c.ray, box, enter, exit)) << c.ray.origin;
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(c.enter, enter) << c.ray.origin;
        EXPECT_FLOAT_EQ(c.exit, exit) << c.ray.origin;
        float enterOnly = kUntouched;
        EXPECT_TRUE(IntersectRayAABB(c.ray, box, enterOnly));
        EXPECT_EQ(enter, enterOnly);
    }
}

TEST(RayBox, ExitPointIsWhereTheHalfLineLeavesTheBox)
{
    const MinMaxBounds box(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    struct Case
    {
        Vector3f origin;
        Vector3f direction;
        bool hit;
        Vector3f exit;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(1, 0, 0), true, Vector3f(2, 1, 1)},      // from inside
        {Vector3f(1, 1, 1), Vector3f(0, 0, -0.5f), true, Vector3f(1, 1, 0)},  // from inside, short direction
        {Vector3f(-3, 1, 1), Vector3f(1, 0, 0), true, Vector3f(2, 1, 1)},     // from outside: the exit, not the entry
        {Vector3f(1, 5, 1), Vector3f(0, -2, 0), true, Vector3f(1, 0, 1)},     // from outside along y
        {Vector3f(-1, -1, 1), Vector3f(1, 1, 0), true, Vector3f(2, 2, 1)},    // diagonal through a corner region
        {Vector3f(3, 1, 1), Vector3f(1, 0, 0), false, Vector3f()},            // box behind
        {Vector3f(1, 3, 1), Vector3f(1, 0, 0), false, Vector3f()},            // parallel to y, outside its slab
        {Vector3f(2, 1, 1), Vector3f(0, 1e-11f, 1), true, Vector3f(2, 1, 2)}, // parallel to y, on the x face
        {Vector3f(-1, 1, 1), Vector3f(1, 5, 0), false, Vector3f()},           // misses past a corner
    };
    for (const Case& c : cases) {
        Vector3f exit(kUntouched, kUntouched, kUntouched);
        ASSERT_EQ(c.hit, IntersectRayMinMaxAABBExit(c.origin, c.direction, box, exit)) << c.origin;
        if (c.hit)
            ExpectVectorNear(c.exit, exit, 1e-5f);
        else
            EXPECT_EQ(kUntouched, exit.x);
    }
}

TEST(RayTriangle, HitsBothFacesAndMissesEdgeOnTriangles)
{
    const Vector3f v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {"front face", Ray(Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -1)), true, 2.0f},
        {"back face", Ray(Vector3f(0.25f, 0.25f, -1), Vector3f(0, 0, 2)), true, 0.5f},
        {"through a vertex", Ray(Vector3f(0, 0, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"on the hypotenuse", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"outside u", Ray(Vector3f(1.5f, 0.1f, 1), Vector3f(0, 0, -1)), false, 0.0f},
        {"outside u + v", Ray(Vector3f(0.6f, 0.6f, 1), Vector3f(0, 0, -1)), false, 0.0f},
        {"behind the origin", Ray(Vector3f(0.25f, 0.25f, -1), Vector3f(0, 0, -1)), false, 0.0f},
        {"in the triangle's plane", Ray(Vector3f(-1, 0.25f, 0), Vector3f(1, 0, 0)), false, 0.0f},
        {"det below 1e-6", Ray(Vector3f(-0.75f, 0.25f, 5e-7f), Vector3f(1, 0, -5e-7f)), false, 0.0f},
        {"det just above 1e-6", Ray(Vector3f(-0.75f, 0.25f, 2e-6f), Vector3f(1, 0, -2e-6f)), true, 1.0f},
    };
    for (const Case& c : cases) {
        float t = kUntouched;
        EXPECT_EQ(c.hit, IntersectRayTriangle(c.ray, v0, v1, v2, t)) << c.name;
        EXPECT_EQ(c.hit, IntersectRayTriangle(c.ray, v0, v1, v2)) << c.name;
        if (c.hit)
            EXPECT_FLOAT_EQ(c.t, t) << c.name;
        else
            EXPECT_EQ(kUntouched, t) << c.name;
    }
}

TEST(TriangleMeasures, AreaAndPointToSegmentDistance)
{
    EXPECT_FLOAT_EQ(0.5f, TriangleArea(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)));
    EXPECT_FLOAT_EQ(6.0f, TriangleArea(Vector3f(0, 0, 1), Vector3f(0, 3, 1), Vector3f(4, 0, 1)));
    EXPECT_EQ(0.0f, TriangleArea(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)));

    struct Case
    {
        Vector2f p, a, b;
        float distance;
    };
    const Case cases[] = {
        {Vector2f(1, 1), Vector2f(0, 0), Vector2f(2, 0), 1.0f},  // above the middle
        {Vector2f(-3, 4), Vector2f(0, 0), Vector2f(2, 0), 5.0f}, // beyond a
        {Vector2f(5, 4), Vector2f(0, 0), Vector2f(2, 0), 5.0f},  // beyond b
        {Vector2f(3, 4), Vector2f(0, 0), Vector2f(0, 0), 5.0f},  // a segment without length is its point
        {Vector2f(1, 0), Vector2f(0, 0), Vector2f(2, 0), 0.0f},  // on the segment
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.distance, DistancePointSegment2D(c.p, c.a, c.b));
}
} // namespace
