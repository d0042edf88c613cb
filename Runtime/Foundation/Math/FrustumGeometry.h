#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Sphere.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// Frustum corners follow the device-space cube corners (x, y, z) = (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1),
// then the same four at z = 1: corners 0-3 lie on the near plane and corner i + 4 behind corner i.
const int kFrustumCornerCount = 8;

// m * (p, 1) divided by its w; a w of magnitude 1e-7 or less gives (0, 0, 0).
Vector3f ProjectPointHomogeneous(const Matrix4x4f& m, const Vector3f& p);
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);
// The six frustum planes of a world-to-clip matrix, normals into the frustum and of unit length, in the order
// left, right, bottom, top, near, far. A degenerate row combination gives a zero plane, which keeps every point.
enum FrustumPlaneIndex
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kFrustumPlaneCount,
};
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[6]);
// 0 when the point is on the inner side of every plane; otherwise how far it lies behind the plane it is
// nearest to among those it is behind.
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);
// The slice between fractions t0 and t1 of the way from each near corner to its far corner.
void GetFrustumSliceCorners(const Vector3f corners[8], float t0, float t1, Vector3f outCorners[8]);
// A sphere around a slice of a symmetric frustum: the smallest of the two diagonal spheres that holds the other
// diagonal, otherwise the circumsphere of corners 0, 3, 5 and 7.
Sphere CalculateFrustumSliceSphere(const Vector3f corners[8]);
// The sphere through four points. Coplanar points have none: they get the sphere around their bounding box.
Sphere CalculateCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3);
// The apex (m's translation), then m * (x, y, distance) for (x, y) = (-s,-s), (s,-s), (s,s), (-s,s) with
// s = distance / divisor.
void GetPyramidPoints(float distance, float divisor, const Matrix4x4f& m, Vector3f outPoints[5]);

// Polygon counts are bytes: a clipped polygon holds at most this many vertices.
const size_t kMaxClipPolygonVertices = 255;

// A caller's vertex buffer that a clipper fills; at most min(capacity, 255) vertices are written.
struct ClipOutput
{
    Vector3f* points = nullptr;
    size_t capacity = 0;
    uint8_t count = 0;
};

// Sutherland-Hodgman clip of a polygon to the inside of a plane, into out (replaced). Every crossing point is
// also appended to intersections, which the caller keeps across calls to build the cap on the plane. Returns
// true when the output has a vertex. Fewer than 3 or more than 255 input vertices, or output that does not fit
// either buffer, give false with out empty and intersections as they were.
bool ClipPolygonByPlane(const Vector3f* polygon, size_t vertexCount, const Plane& plane, ClipOutput& out,
                        ClipOutput& intersections);

const size_t kMaxScreenRectPolygons = 64;
const size_t kMaxScreenRectClippedVertices = 128;

// Clips each polygon (vertex counts in polygonVertexCounts, vertices one after another) by the plane, projects
// the kept vertices with m and grows bounds by them, then limits bounds' x and y to [-1, 1]. More than 64
// polygons or 128 clipped vertices give false with bounds unchanged.
bool CalculateClippedScreenRect(const Vector3f* vertices, const uint8_t* polygonVertexCounts, size_t polygonCount,
                                const Plane& plane, const Matrix4x4f& m, MinMaxBounds& bounds);

// The points of the frustum inside the box, each followed by where a ray from it along -direction leaves the box;
// appended to outPoints. False, with nothing appended, when the clipped faces outgrow the fixed buffers.
bool ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxBounds& box,
                                dynamic_array<Vector3f>& outPoints);
