#pragma once

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Matrix4x4f;
struct Quaternionf;
struct Sphere;

// Axis-aligned box as centre and extent (half size per axis): minimum centre - extent, maximum centre + extent.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    // The 8 corners, x varying fastest, then y, then z.
    void GetVertices(Vector3f outVertices[8]) const;
    // Both ends inclusive: a point on a face is inside.
    bool IsInside(const Vector3f& point) const;
};

// The same box as minimum and maximum; empty (minimum +infinity, maximum -infinity) until a point is added.
class MinMaxBounds
{
public:
    Vector3f m_Min = kInfinityVector3f;
    Vector3f m_Max = -kInfinityVector3f;

    constexpr MinMaxBounds() = default;
    constexpr MinMaxBounds(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxBounds(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
    // False for the empty box (and any box whose minimum exceeds its maximum on an axis).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    void Encapsulate(const Vector3f& point);
    // The 8 corners in ring order: the four of the minimum z, (min.x, min.y), (max.x, min.y), (max.x, max.y),
    // (min.x, max.y), then the same four at the maximum z.
    void GetVertices(Vector3f outVertices[8]) const;
};

// The closest point of the box and its squared distance. Only axes on which the point lies strictly outside the
// slab contribute and are clamped; a point inside or on the surface is its own closest point at distance 0.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
// Inclusive on every axis.
bool IsContainedInAABB(const AABB& inner, const AABB& outer);

// Centre through the whole matrix, extent through the absolute upper 3x3: a tight box for rotations and scales.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// The inverse of TransformAABBByPositionRotation's move: into the space of position and rotation.
AABB InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// The box around the 8 transformed corners (affine, no division by w).
AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m);
MinMaxBounds TransformMinMaxAABB(const MinMaxBounds& box, const Matrix4x4f& m);

// Strict: boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Inclusive: touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool OverlapMinMaxAABB(const MinMaxBounds& a, const MinMaxBounds& b);
// Inclusive; on success outIntersection is the common box (of zero thickness for touching boxes), on failure
// it is left alone.
bool IntersectMinMaxAABB(const MinMaxBounds& a, const MinMaxBounds& b, MinMaxBounds& outIntersection);
// Strict: a sphere that only touches the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
