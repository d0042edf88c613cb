#include "Runtime/Foundation/Tests/Geometry/GeometryTestSupport.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cmath>

namespace {
const AABB kBox(Vector3f(1, 2, 3), Vector3f(1, 2, 3)); // from (0, 0, 0) to (2, 4, 6)

TEST(BoxDistance, SurfaceAndInsidePointsAreTheirOwnClosestPointAtDistanceZero)
{
    const Vector3f points[] = {
        Vector3f(0, 2, 3), Vector3f(2, 2, 3), Vector3f(1, 0, 3),          Vector3f(1, 4, 3), // faces
        Vector3f(1, 2, 0), Vector3f(1, 2, 6), Vector3f(0, 0, 0),          Vector3f(2, 4, 6), // faces and corners
        Vector3f(0, 4, 3), Vector3f(1, 2, 3), Vector3f(1.5f, 0.5f, 5.5f),                    // edge and inside
    };
    for (const Vector3f& p : points) {
        Vector3f closest(-100, -100, -100);
        float sqrDistance = -1.0f;
        ClosestPointOnAABB(p, kBox, closest, sqrDistance);
        EXPECT_EQ(0.0f, sqrDistance) << p;
        EXPECT_EQ(p, closest);
        EXPECT_EQ(0.0f, SqrDistancePointAABB(p, kBox)) << p;
        EXPECT_TRUE(kBox.IsInside(p)) << p;
    }
}

TEST(BoxDistance, OutsidePointsClampOnlyTheAxesTheyLeave)
{
    struct Case
    {
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    const Case cases[] = {
        {Vector3f(-1, 2, 3), Vector3f(0, 2, 3), 1.0f},    // beyond one face
        {Vector3f(3, 5, 3), Vector3f(2, 4, 3), 2.0f},     // beyond an edge
        {Vector3f(-2, -3, 10), Vector3f(0, 0, 6), 29.0f}, // beyond a corner
        {Vector3f(1, 2, 6.5f), Vector3f(1, 2, 6), 0.25f}, // just past the far face
    };
    for (const Case& c : cases) {
        Vector3f closest;
        float sqrDistance;
        ClosestPointOnAABB(c.point, kBox, closest, sqrDistance);
        EXPECT_EQ(c.closest, closest) << c.point;
        EXPECT_FLOAT_EQ(c.sqrDistance, sqrDistance) << c.point;
        EXPECT_FLOAT_EQ(c.sqrDistance, SqrDistancePointAABB(c.point, kBox)) << c.point;
        EXPECT_FALSE(kBox.IsInside(c.point)) << c.point;
    }
}

TEST(BoxCorners, CentreExtentAndMinMaxBoxesListTheirCornersInTheirOwnOrders)
{
    Vector3f corners[8];
    kBox.GetVertices(corners);
    const Vector3f xFastest[8] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0), Vector3f(2, 4, 0),
                                  Vector3f(0, 0, 6), Vector3f(2, 0, 6), Vector3f(0, 4, 6), Vector3f(2, 4, 6)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(xFastest[i], corners[i]) << "corner " << i;

    MinMaxBounds(kBox).GetVertices(corners);
    const Vector3f ring[8] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 4, 0), Vector3f(0, 4, 0),
                              Vector3f(0, 0, 6), Vector3f(2, 0, 6), Vector3f(2, 4, 6), Vector3f(0, 4, 6)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ring[i], corners[i]) << "corner " << i;
}

TEST(BoxContainment, InnerBoxMayShareFacesWithTheOuterOne)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(IsContainedInAABB(outer, outer));
    EXPECT_TRUE(IsContainedInAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsContainedInAABB(AABB(Vector3f(1, 1, 1.5f), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsContainedInAABB(outer, AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1))));
}

TEST(BoxOverlap, TouchingBoxesIntersectOnlyInTheInclusiveTests)
{
    struct Case
    {
        AABB other;
        bool strict;
        bool inclusive;
    };
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const Case cases[] = {
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false, true},             // touching on x
        {AABB(Vector3f(0, -3, 0), Vector3f(1, 2, 1)), false, true},            // touching on y
        {AABB(Vector3f(0.5f, 0.5f, 1.5f), Vector3f(1, 1, 0.5f)), false, true}, // touching on z
        {AABB(Vector3f(2, 2, 2), Vector3f(1, 1, 1)), false, true},             // touching at a corner
        {AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), true, true},           // overlapping
        {AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true, true},     // nested
        {AABB(Vector3f(2.001f, 0, 0), Vector3f(1, 1, 1)), false, false},       // apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "other centre " << c.other.m_Center);
        EXPECT_EQ(c.strict, IntersectAABBAABB(box, c.other));
        EXPECT_EQ(c.strict, IntersectAABBAABB(c.other, box));
        EXPECT_EQ(c.inclusive, IntersectAABBAABBInclusive(box, c.other));

        const MinMaxBounds a(box), b(c.other);
        EXPECT_EQ(c.inclusive, OverlapMinMaxAABB(a, b));
        MinMaxBounds common(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_EQ(c.inclusive, IntersectMinMaxAABB(a, b, common));
        if (!c.inclusive) {
            EXPECT_EQ(Vector3f(9, 9, 9), common.m_Min) << "a failed intersection leaves the output alone";
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(std::max(a.m_Min[axis], b.m_Min[axis]), common.m_Min[axis]);
            EXPECT_EQ(std::min(a.m_Max[axis], b.m_Max[axis]), common.m_Max[axis]);
        }
    }

    // Touching boxes share a face: their intersection has no thickness across it.
    MinMaxBounds face;
    ASSERT_TRUE(IntersectMinMaxAABB(MinMaxBounds(box), MinMaxBounds(cases[0].other), face));
    EXPECT_EQ(Vector3f(1, -1, -1), face.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 1), face.m_Max);
}

TEST(BoxOverlap, SphereMustReachIntoTheBox)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(0, 0, 0), 0.1f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(2.5f, 0, 0), 1.6f)));
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(3, 0, 0), 2.0f))) << "touching is not intersecting";
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(2, 2, 0), 1.4f)));
}

TEST(BoxTransform, ExtentMethodMatchesTheCornerMethodForRotatedScaledAndMovedBoxes)
{
    XorShiftRandom random(43);
    for (int trial = 0; trial < 200; ++trial) {
        const AABB box(Vector3f(random.RangeFloat(-5, 5), random.RangeFloat(-5, 5), random.RangeFloat(-5, 5)),
                       Vector3f(random.RangeFloat(0, 3), random.RangeFloat(0, 3), random.RangeFloat(0, 3)));
        Quaternionf rotation = Normalize(Quaternionf(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                                                     random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
        Vector3f position(random.RangeFloat(-10, 10), random.RangeFloat(-10, 10), random.RangeFloat(-10, 10));
        Vector3f scale(random.RangeFloat(0.5f, 2), random.RangeFloat(-2, -0.5f), random.RangeFloat(0.5f, 2));
        Matrix4x4f m;
        m.SetTRS(position, rotation, scale);

        const AABB byExtent = TransformAABB(box, m);
        const AABB byCorners = TransformAABBByCorners(box, m);
        ExpectVectorNear(byCorners.m_Center, byExtent.m_Center, 1e-4f);
        ExpectVectorNear(byCorners.m_Extent, byExtent.m_Extent, 1e-4f);

        const MinMaxBounds minMax = TransformMinMaxAABB(MinMaxBounds(box), m);
        ExpectVectorNear(byCorners.GetMin(), minMax.m_Min, 1e-4f);
        ExpectVectorNear(byCorners.GetMax(), minMax.m_Max, 1e-4f);

        // Position and rotation alone: the same as the rigid matrix, and undone by the inverse move.
        Matrix4x4f rigid;
        rigid.SetTR(position, rotation);
        const AABB moved = TransformAABBByPositionRotation(box, position, rotation);
        const AABB expected = TransformAABB(box, rigid);
        ExpectVectorNear(expected.m_Center, moved.m_Center, 1e-4f);
        ExpectVectorNear(expected.m_Extent, moved.m_Extent, 1e-4f);
        const AABB back = InverseTransformAABB(moved, position, rotation);
        ExpectVectorNear(box.m_Center, back.m_Center, 1e-3f);
        // A box rotated there and back only grows (it is never smaller than the original).
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_GE(back.m_Extent[axis], box.m_Extent[axis] - 1e-4f);
    }
}

TEST(BoxTransform, QuarterTurnSwapsExtentsExactlyAndAddsTheTranslation)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    const float h = std::sqrt(0.5f);
    const Quaternionf quarterTurnAboutZ(0, 0, h, h);
    const AABB moved = TransformAABBByPositionRotation(box, Vector3f(10, 0, 0), quarterTurnAboutZ);
    ExpectVectorNear(Vector3f(10, 1, 0), moved.m_Center, 1e-6f);
    ExpectVectorNear(Vector3f(2, 1, 3), moved.m_Extent, 1e-6f);
    const AABB back = InverseTransformAABB(moved, Vector3f(10, 0, 0), quarterTurnAboutZ);
    ExpectVectorNear(box.m_Center, back.m_Center, 1e-6f);
    ExpectVectorNear(box.m_Extent, back.m_Extent, 1e-6f);
}

TEST(MinMaxBoxes, StartEmptyAndGrowByEncapsulatedPoints)
{
    MinMaxBounds bounds;
    EXPECT_FALSE(bounds.IsValid());
    bounds.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_TRUE(bounds.IsValid());
    EXPECT_EQ(bounds.m_Min, bounds.m_Max);
    bounds.Encapsulate(Vector3f(-1, 5, 3));
    EXPECT_EQ(Vector3f(-1, -2, 3), bounds.m_Min);
    EXPECT_EQ(Vector3f(1, 5, 3), bounds.m_Max);
    EXPECT_EQ(Vector3f(0, 1.5f, 3), bounds.ToAABB().m_Center);
    EXPECT_EQ(Vector3f(1, 3.5f, 0), bounds.ToAABB().m_Extent);
}
} // namespace
