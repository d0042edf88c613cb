#include "Runtime/Foundation/Tests/Support/MathChecks.h"
#include "Runtime/Foundation/Utilities/BatchRayBounds.h"

#include <gtest/gtest.h>

#include <limits>

namespace batch_ray_bounds_tests {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

BatchRaycastRay MakeBatchRay(const Vector3f& from, const Vector3f& to)
{
    BatchRaycastRay ray;
    ray.start = from;
    ray.end = to;
    return ray;
}

void ExpectBounds(const MinMaxBounds& bounds, const Vector3f& min, const Vector3f& max)
{
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(bounds.m_Min[axis], min[axis]) << "axis " << axis;
        EXPECT_EQ(bounds.m_Max[axis], max[axis]) << "axis " << axis;
    }
}

TEST(BatchRayBounds, HoldEveryStartAndEndAndNeverANaN)
{
    dynamic_array<BatchRaycastRay> rays;
    ExpectBounds(CalculateBatchRayBounds(rays), Vector3f(kInf, kInf, kInf), Vector3f(-kInf, -kInf, -kInf));

    rays.push_back(MakeBatchRay(Vector3f(1, 2, 3), Vector3f(-1, 5, 3)));
    ExpectBounds(CalculateBatchRayBounds(rays), Vector3f(-1, 2, 3), Vector3f(1, 5, 3));

    // A NaN x leaves the x range as the other rays make it; its y and z still count.
    rays.push_back(MakeBatchRay(Vector3f(kNaN, -7, 3), Vector3f(kNaN, 2, 9)));
    ExpectBounds(CalculateBatchRayBounds(rays), Vector3f(-1, -7, 3), Vector3f(1, 5, 9));

    // A ray of NaN alone gives the empty box.
    dynamic_array<BatchRaycastRay> lost;
    lost.push_back(MakeBatchRay(Vector3f(kNaN, kNaN, kNaN), Vector3f(kNaN, kNaN, kNaN)));
    ExpectBounds(CalculateBatchRayBounds(lost), Vector3f(kInf, kInf, kInf), Vector3f(-kInf, -kInf, -kInf));
}

TEST(BatchRayOverlap, TouchingCountsAndTheFirstOverlapAnywhereInTheListAnswers)
{
    const AABB touched(Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    const AABB apart(Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1));
    const AABB behind(Vector3f(-1.5f, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        Vector3f from, to;
        AABB box;
        bool overlaps;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), touched, true},
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), apart, false},
        // Reversed direction: the extent is the absolute half length.
        {Vector3f(2, 0, 0), Vector3f(0, 0, 0), touched, true},
        {Vector3f(2, 0, 0), Vector3f(0, 0, 0), behind, false},
        {Vector3f(2, 0, 0), Vector3f(-1, 0, 0), behind, true},
        // A point ray overlaps the boxes that hold it, the boundary included.
        {Vector3f(4, 1, -1), Vector3f(4, 1, -1), touched, true},
        {Vector3f(4.001f, 1, -1), Vector3f(4.001f, 1, -1), touched, false},
        {Vector3f(3, 0, 0), Vector3f(3, 0, 0), touched, true},
        // Any NaN coordinate fails its comparison.
        {Vector3f(2, kNaN, 0), Vector3f(3, 0, 0), touched, false},
    };
    for (const Case& c : cases) {
        const BatchRaycastRay ray = MakeBatchRay(c.from, c.to);
        EXPECT_EQ(BatchRayOverlapsAnyAABB(ray, &c.box, 1), c.overlaps) << c.from << " to " << c.to;
    }

    const AABB list[] = {apart, behind, touched};
    const BatchRaycastRay ray = MakeBatchRay(Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    EXPECT_TRUE(BatchRayOverlapsAnyAABB(ray, list, 3));
    EXPECT_FALSE(BatchRayOverlapsAnyAABB(ray, list, 2));
    EXPECT_FALSE(BatchRayOverlapsAnyAABB(ray, list, 0));
    EXPECT_FALSE(BatchRayOverlapsAnyAABB(ray, nullptr, 0));
}
} // namespace batch_ray_bounds_tests
