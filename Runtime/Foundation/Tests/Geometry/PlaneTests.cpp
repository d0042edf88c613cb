#include "Runtime/Foundation/Tests/Geometry/GeometryTestSupport.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// A perspective-like frustum looking down -z: four slanted side planes, near at z = -1, far at z = -50.
void SlantedFrustumPlanes(Plane outPlanes[6])
{
    const float s = 1.0f / std::sqrt(2.0f);
    outPlanes[0] = Plane(Vector3f(s, 0, -s), 0);
    outPlanes[1] = Plane(Vector3f(-s, 0, -s), 0);
    outPlanes[2] = Plane(Vector3f(0, s, -s), 0);
    outPlanes[3] = Plane(Vector3f(0, -s, -s), 0);
    outPlanes[4] = Plane(Vector3f(0, 0, -1), -1);
    outPlanes[5] = Plane(Vector3f(0, 0, 1), 50);
}

bool SphereOutsideAnyPlane(const Sphere& sphere, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(sphere.center) < -sphere.radius)
            return true;
    return false;
}

TEST(FrustumCulling, BoxTouchingAPlaneIsInsideAndOneAMillionthBehindIsOutside)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    struct Case
    {
        AABB box;
        bool visible;
    };
    const Case cases[] = {
        {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), true},           // fills the frustum, faces on every plane
        {AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), true},     // touching the right plane from inside
        {AABB(Vector3f(-2, 0, 0), Vector3f(1, 1, 1)), true},          // outside, touching the left plane from behind
        {AABB(Vector3f(0, 0, 3), Vector3f(1, 1, 2)), true},           // outside, touching the far plane from behind
        {AABB(Vector3f(-2.000001f, 0, 0), Vector3f(1, 1, 1)), false}, // farthest corner 1e-6 behind the left plane
        {AABB(Vector3f(0, 3.000001f, 0), Vector3f(1, 2, 1)), false},  // and behind the top plane
        {AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), true},           // a point inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box centre " << c.box.m_Center);
        EXPECT_EQ(c.visible, IntersectAABBFrustum(c.box, planes));
        EXPECT_EQ(c.visible, IntersectAABBPlanes(c.box, planes, 6));
        EXPECT_EQ(c.visible, IntersectAABBPlanesMasked(c.box, planes, 63u));
        EXPECT_EQ(c.visible, TestPlanesAABB(planes, 6, c.box));
    }
}

TEST(FrustumCulling, NoPlanesOrAnEmptyMaskAcceptEverything)
{
    const AABB farAway(Vector3f(1e6f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBPlanes(farAway, nullptr, 0));
    EXPECT_TRUE(IntersectAABBPlanes(farAway, nullptr, -3));
    EXPECT_TRUE(IntersectAABBPlanesMasked(farAway, nullptr, 0u));
    EXPECT_TRUE(TestPlanesAABB(nullptr, 0, farAway));
}

TEST(FrustumCulling, MaskTestsOnlyTheSelectedPlanes)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    const AABB leftOfFrustum(Vector3f(-5, 0, 0), Vector3f(1, 1, 1)); // outside plane 0 only
    EXPECT_FALSE(IntersectAABBPlanesMasked(leftOfFrustum, planes, 1u << 0));
    EXPECT_TRUE(IntersectAABBPlanesMasked(leftOfFrustum, planes, 63u & ~1u));
    EXPECT_TRUE(TestPlanesAABB(planes + 1, 5, leftOfFrustum));
}

TEST(FrustumCulling, PlaneListsLongerThanAMaskAreTestedWhole)
{
    // 40 planes: the one that rejects sits beyond bit 31, where a mask cannot reach.
    std::vector<Plane> planes(40, Plane(Vector3f(0, 1, 0), 100));
    planes[35] = Plane(Vector3f(1, 0, 0), 0);
    const AABB leftOfPlane35(Vector3f(-5, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 40, leftOfPlane35));
    EXPECT_FALSE(IntersectAABBPlanes(leftOfPlane35, planes.data(), 40));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 31, leftOfPlane35));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 40, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1))));
}

TEST(FrustumCulling, NearestOutsidePlaneDistanceIsTheSmallestViolation)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    struct Case
    {
        Vector3f point;
        float distance;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), 0.0f},     // inside every plane
        {Vector3f(1, 1, 1), 0.0f},     // on three planes
        {Vector3f(-3, 0, 0), 2.0f},    // outside the left plane only
        {Vector3f(-3, 1.5f, 0), 0.5f}, // outside left by 2 and top by 0.5
        {Vector3f(4, -6, 9), 3.0f},    // outside three planes by 3, 5 and 8
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.distance, NearestOutsidePlaneDistance(c.point, planes, 6)) << c.point;
}

TEST(SimdPlaneGroups, SixPlanesMakeTwoGroupsWhoseLastTwoLanesRepeatTheLastPlane)
{
    Plane planes[6];
    SlantedFrustumPlanes(planes);
    SimdPlaneGroup groups[3];
    std::memset(groups, 0xff, sizeof(groups));
    ASSERT_EQ(8, PlanesToSimdGroups(planes, 6, groups));
    for (int i = 0; i < 8; ++i) {
        const Plane& expected = planes[i < 6 ? i : 5];
        const SimdPlaneGroup& group = groups[i / 4];
        EXPECT_EQ(expected.normal.x, group.normalX[i % 4]) << "lane " << i;
        EXPECT_EQ(expected.normal.y, group.normalY[i % 4]) << "lane " << i;
        EXPECT_EQ(expected.normal.z, group.normalZ[i % 4]) << "lane " << i;
        EXPECT_EQ(expected.distance, group.distance[i % 4]) << "lane " << i;
    }
    // The third group was never written.
    EXPECT_TRUE(std::isnan(groups[2].normalX[0]));

    EXPECT_EQ(0, PlanesToSimdGroups(planes, 0, groups));
    EXPECT_EQ(4, PlanesToSimdGroups(planes, 4, groups));
    EXPECT_EQ(8, PlanesToSimdGroups(planes, 5, groups));
    for (int lane = 1; lane < 4; ++lane)
        EXPECT_EQ(planes[4].distance, groups[1].distance[lane]);
}

TEST(SimdPlaneGroups, GroupedTestsAgreeWithThePlainTestsOnEveryBoxAndSphere)
{
    // Boxes and spheres touching each cube plane exactly, a millionth inside and a millionth outside, then
    // random ones around a slanted frustum.
    struct PlaneSet
    {
        Plane planes[6];
    };
    PlaneSet sets[2];
    UnitCubePlanes(sets[0].planes);
    SlantedFrustumPlanes(sets[1].planes);

    std::vector<AABB> boxes;
    std::vector<Sphere> spheres;
    const float offsets[] = {0.0f, 1e-6f, -1e-6f, 0.5f, -0.5f};
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            for (float offset : offsets) {
                Vector3f center;
                center[axis] = side * (2.0f + offset); // a unit box touching the cube face from outside at offset 0
                boxes.push_back(AABB(center, Vector3f(1, 1, 1)));
                spheres.push_back(Sphere(center, 1.0f));
            }
        }
    }
    XorShiftRandom random(5);
    // Random ones at the scale of the cube and at the scale of the slanted frustum.
    for (float scale : {1.0f, 10.0f}) {
        for (int i = 0; i < 1000; ++i) {
            Vector3f center(random.RangeFloat(-3, 3), random.RangeFloat(-3, 3), random.RangeFloat(-6, 1));
            center *= scale;
            Vector3f extent(random.RangeFloat(0, 1), random.RangeFloat(0, 1), random.RangeFloat(0, 1));
            boxes.push_back(AABB(center, extent * scale));
            spheres.push_back(Sphere(center, random.RangeFloat(0, 1) * scale));
        }
    }

    for (const PlaneSet& set : sets) {
        SimdPlaneGroup groups[2];
        const int padded = PlanesToSimdGroups(set.planes, 6, groups);
        int visibleBoxes = 0, visibleSpheres = 0;
        for (const AABB& box : boxes) {
            const bool expected = IntersectAABBPlanes(box, set.planes, 6);
            EXPECT_EQ(expected, IntersectAABBSimdPlanes(box, groups, padded)) << "box at " << box.m_Center;
            EXPECT_EQ(expected, IntersectAABBSimdPlanesScalar(box, groups, padded)) << "box at " << box.m_Center;
            visibleBoxes += expected;
        }
        for (const Sphere& sphere : spheres) {
            const bool expected = !SphereOutsideAnyPlane(sphere, set.planes, 6);
            EXPECT_EQ(expected, IntersectSphereSimdPlanes(sphere, groups, padded)) << "sphere at " << sphere.center;
            EXPECT_EQ(expected, IntersectSphereSimdPlanesScalar(sphere, groups, padded))
                << "sphere at " << sphere.center;
            visibleSpheres += expected;
        }
        // Both outcomes occur often enough for the agreement to mean something.
        EXPECT_GT(visibleBoxes, 100);
        EXPECT_LT(visibleBoxes, static_cast<int>(boxes.size()) - 100);
        EXPECT_GT(visibleSpheres, 100);
        EXPECT_LT(visibleSpheres, static_cast<int>(spheres.size()) - 100);
    }

    // The exact cases on the cube: touching passes, a millionth beyond fails, for boxes and spheres alike.
    SimdPlaneGroup cube[2];
    PlanesToSimdGroups(sets[0].planes, 6, cube);
    EXPECT_TRUE(IntersectAABBSimdPlanes(AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), cube, 8));
    EXPECT_FALSE(IntersectAABBSimdPlanes(AABB(Vector3f(2.000001f, 0, 0), Vector3f(1, 1, 1)), cube, 8));
    EXPECT_TRUE(IntersectSphereSimdPlanes(Sphere(Vector3f(0, 0, -2), 1.0f), cube, 8));
    EXPECT_FALSE(IntersectSphereSimdPlanes(Sphere(Vector3f(0, 0, -2.000001f), 1.0f), cube, 8));
}

// The exact distance test of a world sphere against a box under a rigid or uniformly scaled matrix.
bool SphereTouchesMovedBox(const AABB& box, const Matrix4x4f& m, float scale, const Sphere& sphere)
{
    Matrix4x4f inverse;
    InvertAffineMatrix(m, inverse);
    const Vector3f local = inverse.MultiplyPoint3(sphere.center);
    return SqrDistancePointAABB(local, box) < (sphere.radius / scale) * (sphere.radius / scale);
}

TEST(SphereAgainstMovedBox, RigidAndUniformlyScaledMatricesGiveTheExactAnswer)
{
    XorShiftRandom random(8);
    const AABB box(Vector3f(1, -1, 0.5f), Vector3f(2, 1, 0.5f));
    int hits = 0;
    for (int trial = 0; trial < 500; ++trial) {
        const bool scaled = trial % 2 == 1;
        const float scale = scaled ? random.RangeFloat(0.5f, 3) : 1.0f;
        Quaternionf rotation = Normalize(Quaternionf(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                                                     random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
        Matrix4x4f m;
        m.SetTRS(Vector3f(random.RangeFloat(-3, 3), random.RangeFloat(-3, 3), random.RangeFloat(-3, 3)), rotation,
                 Vector3f(scale, scale, scale));
        const Sphere sphere(Vector3f(random.RangeFloat(-6, 6), random.RangeFloat(-6, 6), random.RangeFloat(-6, 6)),
                            random.RangeFloat(0.1f, 4));
        const bool expected = SphereTouchesMovedBox(box, m, scale, sphere);
        EXPECT_EQ(expected, IntersectSphereTransformedAABB(box, m, scaled ? 1 : 0, sphere)) << "trial " << trial;
        hits += expected;
    }
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, 450);
}

TEST(SphereAgainstMovedBox, NonUniformAndSkewedMatricesNeverMissASphereThatReachesTheBox)
{
    struct Case
    {
        const char* name;
        Matrix4x4f m;
    };
    Matrix4x4f stretched;
    stretched.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), Vector3f(4, 1, 0.5f));
    Matrix4x4f skewed = stretched;
    skewed.Get(0, 1) += 1.5f; // the y axis leans toward x
    const Case cases[] = {{"stretched", stretched}, {"skewed", skewed}};
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    XorShiftRandom random(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3f corners[8];
        box.GetVertices(corners);
        // Spheres around points of the moved box (corners and the centre) always reach it.
        for (const Vector3f& corner : corners)
            EXPECT_TRUE(IntersectSphereTransformedAABB(box, c.m, kTransformNonUniformScale,
                                                       Sphere(c.m.MultiplyPoint3(corner), 0.01f)));
        EXPECT_TRUE(IntersectSphereTransformedAABB(box, c.m, kTransformNonUniformScale,
                                                   Sphere(c.m.MultiplyPoint3(box.m_Center), 0.01f)));
        // Random points inside the moved box.
        for (int i = 0; i < 100; ++i) {
            Vector3f local(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1));
            EXPECT_TRUE(IntersectSphereTransformedAABB(box, c.m, kTransformNonUniformScale,
                                                       Sphere(c.m.MultiplyPoint3(local), 0.001f)));
        }
        // Well beyond the moved box's bounding sphere nothing is reached (the skewed test widens the box a little).
        const AABB worldBox = TransformAABBByCorners(box, c.m);
        const float reach = Magnitude(worldBox.m_Extent);
        EXPECT_FALSE(
            IntersectSphereTransformedAABB(box, c.m, kTransformNonUniformScale,
                                           Sphere(worldBox.m_Center + Vector3f(reach * 2.0f + 5.0f, 0, 0), 1.0f)));
        EXPECT_FALSE(
            IntersectSphereTransformedAABB(box, c.m, kTransformNonUniformScale,
                                           Sphere(worldBox.m_Center - Vector3f(0, 0, reach * 2.0f + 10.0f), 4.0f)));
    }

    // Along a stretched axis the box reaches 4 units from its centre: a sphere 4.5 away needs a radius above 0.5.
    const Vector3f centre = stretched.MultiplyPoint3(Vector3f(0, 0, 0));
    const Vector3f stretchedAxis = Normalize(stretched.GetAxisX());
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, stretched, kTransformNonUniformScale,
                                               Sphere(centre + stretchedAxis * 4.5f, 0.6f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, stretched, kTransformNonUniformScale,
                                                Sphere(centre + stretchedAxis * 4.5f, 0.4f)));
}
} // namespace
