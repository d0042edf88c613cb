#include "Runtime/Navigation/NavMeshCarveGeometry.h"
#include "Runtime/Navigation/NavMeshCarveTile.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace carve_geometry_tests {

CarvePolygon Polygon(std::initializer_list<Vector3f> points)
{
    CarvePolygon polygon(kMemTempAlloc);
    for (const Vector3f& p : points)
        polygon.push_back(p);
    return polygon;
}

// The unit square in carving's winding.
CarvePolygon UnitSquare()
{
    return Polygon({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
}

CarveShape Box(const Vector3f& center, const Vector3f& extents, const Vector3f& x = Vector3f(1, 0, 0),
               const Vector3f& y = Vector3f(0, 1, 0), const Vector3f& z = Vector3f(0, 0, 1))
{
    CarveShape shape{};
    shape.kind = kCarveShapeBox;
    shape.center = center;
    shape.extents = extents;
    shape.xAxis = x;
    shape.yAxis = y;
    shape.zAxis = z;
    const Vector3f half(std::fabs(x.x) * extents.x + std::fabs(y.x) * extents.y + std::fabs(z.x) * extents.z,
                        std::fabs(x.y) * extents.x + std::fabs(y.y) * extents.y + std::fabs(z.y) * extents.z,
                        std::fabs(x.z) * extents.x + std::fabs(y.z) * extents.y + std::fabs(z.z) * extents.z);
    shape.bounds = MinMaxBounds(center - half, center + half);
    return shape;
}

bool Inside(const CarvePlanes& planes, const Vector3f& p)
{
    for (const Plane& plane : planes)
        if (plane.GetDistanceToPoint(p) > 0.0f)
            return false;
    return true;
}

TEST(CarveClipTest, PlaneClippingTellsInsideOutsideAndCut)
{
    struct Case
    {
        const char* name;
        CarvePolygon polygon;
        Plane plane;
        int result;
        std::vector<Vector3f> out; // expected output when the result is 0
    };
    const Vector3f sentinel(9, 9, 9);
    std::vector<Case> cases;
    // The plane y = 0 holds every vertex: all inside, the output untouched.
    cases.push_back({"on the plane", UnitSquare(), Plane(Vector3f(0, 1, 0), 0), -1, {}});
    // x <= 0 meets the triangle only at its first corner.
    cases.push_back({"one vertex touching",
                     Polygon({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, -1)}),
                     Plane(Vector3f(1, 0, 0), 0),
                     0,
                     {Vector3f(0, 0, 0)}});
    cases.push_back({"all outside", UnitSquare(), Plane(Vector3f(1, 0, 0), 1), 1, {}});
    cases.push_back({"cut in half",
                     UnitSquare(),
                     Plane(Vector3f(1, 0, 0), -0.5f),
                     0,
                     {Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0.5f, 0, 1)}});
    for (const Case& c : cases) {
        CarvePolygon out = Polygon({sentinel});
        EXPECT_EQ(ClipPolygonByPlane(c.polygon, c.plane, out), c.result) << c.name;
        if (c.result == 0) {
            ASSERT_EQ(out.size(), c.out.size()) << c.name;
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i], c.out[i]) << c.name << " vertex " << i;
        } else {
            ASSERT_EQ(out.size(), 1u) << c.name;
            EXPECT_EQ(out[0], sentinel) << c.name;
        }
    }
}

TEST(CarveClipTest, ClippingByPlanesStopsEmptyAtTheFirstPlaneLeavingNothing)
{
    CarvePlanes planes(kMemTempAlloc);
    planes.push_back(Plane(Vector3f(1, 0, 0), -0.5f));  // x <= 0.5
    planes.push_back(Plane(Vector3f(0, 0, 1), -0.25f)); // z <= 0.25
    CarvePolygon polygon = UnitSquare(), scratch(kMemTempAlloc);
    ClipPolygonByPlanes(polygon, planes, scratch);
    float area = 0;
    for (size_t i = 2; i < polygon.size(); ++i)
        area += TriArea2D(polygon[0], polygon[i - 1], polygon[i]);
    EXPECT_NEAR(area, 2 * 0.125f, 1e-6f);

    planes.push_back(Plane(Vector3f(0, 0, -1), 2.0f)); // z >= 2: nothing
    planes.push_back(Plane(Vector3f(0, 0, 1), -1.0f));
    polygon = UnitSquare();
    ClipPolygonByPlanes(polygon, planes, scratch);
    EXPECT_TRUE(polygon.empty());
}

TEST(CarveWelderTest, WeldsWithinTheToleranceAcrossCellBorders)
{
    // The tile welder's tolerance is tileSize x 2^-14.
    EXPECT_EQ(CarveWeldTolerance(10.0f), std::ldexp(10.0f, -14));
    const float t = CarveWeldTolerance(10.0f);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    CarveVertexWelder welder;
    welder.Reset(t, vertices);
    // A cell is ten tolerances: 10 t sits on a border, the points around it lie in different cells.
    const float border = 10.0f * t;
    EXPECT_EQ(welder.FindOrAdd(Vector3f(border - 0.4f * t, 0, 0)), 0);
    EXPECT_EQ(welder.FindOrAdd(Vector3f(border + 0.4f * t, 0, 0)), 0);
    EXPECT_EQ(welder.FindOrAdd(Vector3f(border + 1.2f * t, 0, 0)), 1);
    EXPECT_EQ(welder.FindOrAdd(Vector3f(-0.3f * t, 0, 0.3f * t)), 2);
    EXPECT_EQ(welder.FindOrAdd(Vector3f(0.3f * t, 0, -0.3f * t)), 2);
    EXPECT_EQ(vertices.size(), 3u);

    CarvePolygonBuilder builder(t);
    EXPECT_EQ(builder.FindOrAddVertex(Vector3f(5, 0, 5)), 0);
    EXPECT_EQ(builder.FindOrAddVertex(Vector3f(5 + 0.9f * t, 0, 5)), 0);
    EXPECT_EQ(builder.FindOrAddVertex(Vector3f(5 + 1.1f * t, 0, 5)), 1);
    // A coordinate that is no number neither crashes nor welds.
    EXPECT_EQ(welder.FindOrAdd(Vector3f(std::nanf(""), 0, 0)), 3);
}

TEST(CarveVolumeTest, ABoxTurnedAboutUpKeepsFourMitredCorners)
{
    const float s = std::sqrt(0.5f);
    const CarveShape box =
        Box(Vector3f(1, 0.5f, 2), Vector3f(1, 0.5f, 1), Vector3f(s, 0, s), Vector3f(0, 1, 0), Vector3f(-s, 0, s));
    // The hull of the turned box is a square of 4 corners; offset, each corner stays a single mitre vertex.
    Vector3f corners[4] = {Vector3f(0, 0, -s * 2), Vector3f(-s * 2, 0, 0), Vector3f(0, 0, s * 2),
                           Vector3f(s * 2, 0, 0)};
    CarvePolygon2D hull(kMemTempAlloc), offset(kMemTempAlloc);
    ConvexHullXZ(corners, 4, hull);
    ASSERT_EQ(hull.size(), 4u);
    OffsetPolygon2D(hull, 0.5f, offset);
    ASSERT_EQ(offset.size(), 4u);
    for (const Vector2f& v : offset)
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 2 * s + 0.5f * std::sqrt(2.0f), 1e-4f);

    CarvePlanes planes(kMemTempAlloc);
    const Vector3f tile(1, 0, 2);
    ASSERT_TRUE(BuildBoxCarvePlanes(planes, box, tile, 2.0f, 0.5f));
    ASSERT_EQ(planes.size(), 6u); // four sides, bottom and top: upright, no horizontal pair
    for (int side = 0; side < 4; ++side)
        EXPECT_NEAR(-planes[size_t(side)].distance, 1.5f, 1e-4f) << side; // half size plus the radius
    EXPECT_TRUE(Inside(planes, Vector3f(0, -1.9f, 0)));                   // an agent standing below is cut away
    EXPECT_FALSE(Inside(planes, Vector3f(0, -2.1f, 0)));
    EXPECT_FALSE(Inside(planes, Vector3f(0, 1.1f, 0)));
    EXPECT_TRUE(Inside(planes, Vector3f(1.4f * s, 0, 1.4f * s)));
    EXPECT_FALSE(Inside(planes, Vector3f(1.6f * s, 0, 1.6f * s)));
}

TEST(CarveVolumeTest, TiltedShapesGetHorizontalPlanesAndAZeroUpFallsBackToUp)
{
    struct Case
    {
        const char* name;
        CarveShape shape;
        bool tilted;
        float top;    // highest point along up
        float height; // from lowest to highest
    };
    const float s = std::sqrt(0.5f);
    CarveShape leaning =
        Box(Vector3f(0, 0.5f, 0), Vector3f(0.5f, 2.0f, 0.5f), Vector3f(s, s, 0), Vector3f(-s, s, 0), Vector3f(0, 0, 1));
    leaning.kind = kCarveShapeCapsule;
    leaning.bounds = MinMaxBounds(Vector3f(-1.6f, -1.1f, -0.5f), Vector3f(1.6f, 2.1f, 0.5f));
    // On its side the up direction comes from the x axis, which stands upright: the shape is not tilted.
    CarveShape onItsSide =
        Box(Vector3f(0, 0.5f, 0), Vector3f(0.5f, 2.0f, 0.5f), Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    onItsSide.kind = kCarveShapeCapsule;
    // No axis has a vertical part: up comes out zero and falls back to (0, 1, 0).
    const CarveShape flat =
        Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    const float ring = 0.5f / std::cos(3.14159265f / 8.0f);
    const Case cases[] = {
        {"capsule leaning 45 degrees", leaning, true, 0, 0},
        {"capsule on its side", onItsSide, false, 0.5f + ring, 2 * ring},
        {"zero up vector", flat, false, 0, 0},
    };
    for (const Case& c : cases) {
        CarvePlanes planes(kMemTempAlloc);
        const bool built = c.shape.kind == kCarveShapeBox
                               ? BuildBoxCarvePlanes(planes, c.shape, Vector3f(0, 0, 0), 2.0f, 0.5f)
                               : BuildCapsuleCarvePlanes(planes, c.shape, Vector3f(0, 0, 0), 2.0f, 0.5f);
        ASSERT_TRUE(built) << c.name;
        ASSERT_GE(planes.size(), 5u) << c.name;
        const Plane& last = planes.back();
        const Plane& beforeLast = planes[planes.size() - 2];
        if (c.tilted) {
            // The world bounds: y from -1.1 - walkableHeight to 2.1.
            EXPECT_EQ(beforeLast.normal, Vector3f(0, -1, 0)) << c.name;
            EXPECT_FLOAT_EQ(beforeLast.distance, -3.1f) << c.name;
            EXPECT_EQ(last.normal, Vector3f(0, 1, 0)) << c.name;
            EXPECT_FLOAT_EQ(last.distance, -2.1f) << c.name;
            EXPECT_LT(planes[planes.size() - 3].normal.y, 0.98f) << c.name; // the shape's own top leans
        } else {
            // Bottom and top along (0, 1, 0) close the list.
            EXPECT_NEAR(last.normal.y, 1.0f, 1e-6f) << c.name;
            EXPECT_NEAR(beforeLast.normal.y, -1.0f, 1e-6f) << c.name;
            // The volume reaches from walkableHeight below the shape's lowest point to its highest.
            EXPECT_NEAR(-last.distance, c.top, 1e-5f) << c.name;
            EXPECT_NEAR(beforeLast.distance, (c.top - c.height) - 2.0f, 1e-5f) << c.name;
        }
    }
}

TEST(CarveVolumeTest, SimplifyAndOffsetKeepOrBevelCorners)
{
    // A point 0.005 off the segment of its neighbours goes at distance 0.01, stays at 0.001.
    for (float distance : {0.01f, 0.001f}) {
        CarvePolygon2D polygon(kMemTempAlloc);
        for (Vector2f v :
             {Vector2f(0, 0), Vector2f(0, 1), Vector2f(0.005f, 2), Vector2f(0, 3), Vector2f(1, 3), Vector2f(1, 0)})
            polygon.push_back(v);
        SimplifyPolygon2D(polygon, distance);
        EXPECT_EQ(polygon.size(), distance == 0.01f ? 4u : 6u) << distance;
    }
    // A right triangle: its right angle gets one mitre vertex, its two sharper corners a bevel of two each.
    CarvePolygon2D thin(kMemTempAlloc), out(kMemTempAlloc);
    for (Vector2f v : {Vector2f(0, 0), Vector2f(0, 1), Vector2f(5, 0)})
        thin.push_back(v);
    OffsetPolygon2D(thin, 0.1f, out);
    EXPECT_EQ(out.size(), 5u);
}

} // namespace carve_geometry_tests
