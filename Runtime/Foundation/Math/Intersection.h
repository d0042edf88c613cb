#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstdint>

class Matrix4x4f;

// Plane tests. A box is outside a plane when even its corner farthest along the normal lies behind it:
// dot(n, c) + d + (|n.x| e.x + |n.y| e.y + |n.z| e.z) < 0. A box touching a plane is not outside.

// False as soon as the box is outside one of the six planes, tested in order.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// The same over count planes; a count of zero or less gives true.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
// Tests plane i for every set bit i of the mask, from bit 0 up; a mask of 0 gives true.
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t planeMask);
// The script form: the count becomes a mask of its low bits (63 for 6 planes) for the masked test. A mask
// holds at most 31 planes, so a longer list is tested whole by the count form instead of shifting past it.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);
// Among the planes that have the point outside, the distance closest to zero, as a magnitude; 0 when no
// plane has the point outside.
float NearestOutsidePlaneDistance(const Vector3f& point, const Plane* planes, int count);

// Four planes stored component-wise so that one step tests a box or sphere against all four.
struct alignas(16) SimdPlaneGroup
{
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};

// Writes ceil(count / 4) groups; the lanes past the count repeat the last plane, so no lane needs masking.
// Returns the padded plane count (a multiple of 4), 0 for a count of zero or less.
int PlanesToSimdGroups(const Plane* planes, int count, SimdPlaneGroup* outGroups);
// False when the box is outside any lane of any group (the rule above, four planes per step, with SSE2).
bool IntersectAABBSimdPlanes(const AABB& box, const SimdPlaneGroup* groups, int paddedCount);
// False when dot(n, centre) + d < -radius for any lane of any group.
bool IntersectSphereSimdPlanes(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount);
// The lane-by-lane forms of the two tests: the path for processors without SSE2, with the same results.
bool IntersectAABBSimdPlanesScalar(const AABB& box, const SimdPlaneGroup* groups, int paddedCount);
bool IntersectSphereSimdPlanesScalar(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount);

// Values of transformFlags for IntersectSphereTransformedAABB: 0 is rotation and translation only, this bit
// non-uniform scale, any other non-zero value uniform scale.
const int kTransformNonUniformScale = 2;

// A world sphere against a local box moved by localToWorld: exact for rigid and uniformly scaled matrices,
// conservative (along the box's face normals) for non-uniform and skewed ones.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld, int transformFlags,
                                    const Sphere& worldSphere);

// Slab test: true with the entry distance (negative when the origin is inside) and the exit distance.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter, float& outExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter);
// Where the half-line from origin leaves the box (the exit, never the entry). A direction component of
// magnitude 1e-10 or less makes that axis parallel: the origin must then lie within the slab.
bool IntersectRayMinMaxAABBExit(const Vector3f& origin, const Vector3f& direction, const MinMaxBounds& box,
                                Vector3f& outExit);
// A parallel ray (|dot(n, dir)| <= 1e-6) gives false and writes nothing; otherwise t is written and the result
// is t > 0, so a plane behind the origin writes a negative t and gives false.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
// True with the crossing point when the segment a-b crosses the plane (ends included).
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);
// Both faces hit; a triangle seen edge-on (|det| < 1e-6) misses.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
float DistancePointSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
