#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// Geometry shared by the mesh, its queries, the crowd and carving. "2D" means the x and z components, y ignored;
// all arithmetic is single precision. Edge k of a polygon runs from vertex k to vertex (k + 1) mod n.

void ClosestPtPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                            Vector3f& closest);
// True, with the triangle's height under p, when p lies over the triangle in 2D (a small tolerance included).
bool ClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                float& height);
bool PointInConvexPoly(const Vector3f& p, const Vector3f* verts, int n);
void OrientedBoxCorners(Vector3f corners[8], const Vector3f& center, const Vector3f& halfExtents, const Vector3f& axis0,
                        const Vector3f& axis1, const Vector3f& axis2);
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n, float& tmin,
                            float& tmax, int& segMin, int& segMax);
float DistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
float DistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
bool DistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* distances, float* params);
// Touching polygons do not overlap.
bool OverlapPolyPoly2D(const Vector3f* polyA, int na, const Vector3f* polyB, int nb);

inline float TriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

// Closer than 1/16384 in 3D.
inline bool VEqual(const Vector3f& a, const Vector3f& b)
{
    constexpr float kThresholdSqr = 1.0f / (16384.0f * 16384.0f);
    return SqrMagnitude(a - b) < kThresholdSqr;
}
