#include "Runtime/Foundation/Math/AABB.h"

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Sphere.h"

#include <algorithm>
#include <cmath>

namespace {
// extent'[i] = sum over j of |R[i][j]| * extent[j]: the half size of the rotated box along axis i.
Vector3f RotateExtent(const Matrix3x3f& r, const Vector3f& extent)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] =
            std::fabs(r.Get(i, 0)) * extent.x + std::fabs(r.Get(i, 1)) * extent.y + std::fabs(r.Get(i, 2)) * extent.z;
    return result;
}

// Grows from empty by each corner transformed as an affine point.
MinMaxBounds TransformCorners(const Vector3f corners[8], const Matrix4x4f& m)
{
    MinMaxBounds result;
    for (int i = 0; i < 8; ++i)
        result.Encapsulate(m.MultiplyPoint3(corners[i]));
    return result;
}
} // namespace

void AABB::GetVertices(Vector3f outVertices[8]) const
{
    for (int i = 0; i < 8; ++i)
        outVertices[i] = Vector3f(i & 1 ? m_Center.x + m_Extent.x : m_Center.x - m_Extent.x,
                                  i & 2 ? m_Center.y + m_Extent.y : m_Center.y - m_Extent.y,
                                  i & 4 ? m_Center.z + m_Extent.z : m_Center.z - m_Extent.z);
}

bool AABB::IsInside(const Vector3f& point) const
{
    for (int axis = 0; axis < 3; ++axis)
        if (point[axis] < m_Center[axis] - m_Extent[axis] || point[axis] > m_Center[axis] + m_Extent[axis])
            return false;
    return true;
}

void MinMaxBounds::Encapsulate(const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis) {
        m_Min[axis] = std::min(m_Min[axis], point[axis]);
        m_Max[axis] = std::max(m_Max[axis], point[axis]);
    }
}

void MinMaxBounds::GetVertices(Vector3f outVertices[8]) const
{
    for (int i = 0; i < 8; ++i) {
        // Ring order around each z face: x follows 0, 1, 1, 0 and y 0, 0, 1, 1.
        int ring = i & 3;
        bool maxX = ring == 1 || ring == 2;
        bool maxY = ring >= 2;
        outVertices[i] = Vector3f(maxX ? m_Max.x : m_Min.x, maxY ? m_Max.y : m_Min.y, i >= 4 ? m_Max.z : m_Min.z);
    }
}

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f closest = point;
    float sqrDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float offset = point[axis] - box.m_Center[axis];
        float outside = std::fabs(offset) - box.m_Extent[axis];
        if (outside > 0.0f) {
            sqrDistance += outside * outside;
            closest[axis] =
                offset > 0.0f ? box.m_Center[axis] + box.m_Extent[axis] : box.m_Center[axis] - box.m_Extent[axis];
        }
    }
    outPoint = sqrDistance == 0.0f ? point : closest;
    outSqrDistance = sqrDistance;
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sqrDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float outside = std::fabs(point[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (outside > 0.0f)
            sqrDistance += outside * outside;
    }
    return sqrDistance;
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
        if (!(outerMin[axis] <= innerMin[axis] && innerMax[axis] <= outerMax[axis]))
            return false;
    return true;
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    return AABB(m.MultiplyPoint3(box.m_Center), RotateExtent(Matrix3x3f(m), box.m_Extent));
}

AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    return AABB(position + r.MultiplyVector3(box.m_Center), RotateExtent(r, box.m_Extent));
}

AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), RotateExtent(r, box.m_Extent));
}

AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    box.GetVertices(corners);
    return TransformCorners(corners, m).ToAABB();
}

MinMaxBounds TransformMinMaxAABB(const MinMaxBounds& box, const Matrix4x4f& m)
{
    Vector3f corners[8];
    box.GetVertices(corners);
    return TransformCorners(corners, m);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) <= a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    return true;
}

bool OverlapMinMaxAABB(const MinMaxBounds& a, const MinMaxBounds& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(a.m_Min[axis] <= b.m_Max[axis] && b.m_Min[axis] <= a.m_Max[axis]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxBounds& a, const MinMaxBounds& b, MinMaxBounds& outIntersection)
{
    for (int axis = 0; axis < 3; ++axis)
        if (a.m_Min[axis] > b.m_Max[axis] || b.m_Min[axis] > a.m_Max[axis])
            return false;
    for (int axis = 0; axis < 3; ++axis) {
        outIntersection.m_Min[axis] = std::max(a.m_Min[axis], b.m_Min[axis]);
        outIntersection.m_Max[axis] = std::min(a.m_Max[axis], b.m_Max[axis]);
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}
