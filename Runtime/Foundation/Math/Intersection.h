#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector2f.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The lane-by-lane forms of the two grouped tests below: the path for processors without SSE2, with the same
// results.
bool IntersectAABBSimdPlanesScalar(const AABB& box, const SimdPlaneGroup* groups, int paddedCount);
bool IntersectSphereSimdPlanesScalar(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount);

// The grouped tests are inline: culling loops call them once per object, and inlined the group loads stay out
// of the loop. Each lane computes the plain test's expression in the same order, so the results agree bit for
// bit. One branch at the end instead of one per group: plane lists hold only a few groups, and where a
// rejection comes is as hard to predict as the object's visibility itself.
#if defined(__SSE2__)
// False when the box is outside any lane of any group (the rule above, four planes per step).
inline bool IntersectAABBSimdPlanes(const AABB& box, const SimdPlaneGroup* groups, int paddedCount)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // Two loads that stay within the box (centre x y z and extent x; centre z and extent x y z), then broadcasts.
    const __m128 low = _mm_loadu_ps(&box.m_Center.x);
    const __m128 high = _mm_loadu_ps(&box.m_Center.z);
    const __m128 cx = _mm_shuffle_ps(low, low, 0x00), cy = _mm_shuffle_ps(low, low, 0x55),
                 cz = _mm_shuffle_ps(low, low, 0xaa);
    const __m128 ex = _mm_shuffle_ps(high, high, 0x55), ey = _mm_shuffle_ps(high, high, 0xaa),
                 ez = _mm_shuffle_ps(high, high, 0xff);
    __m128 outside = _mm_setzero_ps();
    const SimdPlaneGroup* end = groups + paddedCount / 4;
    for (const SimdPlaneGroup* group = groups; group < end; ++group) {
        const __m128 nx = _mm_load_ps(group->normalX);
        const __m128 ny = _mm_load_ps(group->normalY);
        const __m128 nz = _mm_load_ps(group->normalZ);
        const __m128 centerDistance =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)),
                       _mm_load_ps(group->distance));
        const __m128 reach =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(nx, absMask), ex), _mm_mul_ps(_mm_and_ps(ny, absMask), ey)),
                       _mm_mul_ps(_mm_and_ps(nz, absMask), ez));
        outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(centerDistance, reach), _mm_setzero_ps()));
    }
    return _mm_movemask_ps(outside) == 0;
}

// False when dot(n, centre) + d < -radius for any lane of any group.
inline bool IntersectSphereSimdPlanes(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount)
{
    const __m128 cx = _mm_set1_ps(sphere.center.x), cy = _mm_set1_ps(sphere.center.y),
                 cz = _mm_set1_ps(sphere.center.z);
    const __m128 negativeRadius = _mm_set1_ps(-sphere.radius);
    __m128 outside = _mm_setzero_ps();
    const SimdPlaneGroup* end = groups + paddedCount / 4;
    for (const SimdPlaneGroup* group = groups; group < end; ++group) {
        const __m128 centerDistance = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(group->normalX), cx),
                                                                       _mm_mul_ps(_mm_load_ps(group->normalY), cy)),
                                                            _mm_mul_ps(_mm_load_ps(group->normalZ), cz)),
                                                 _mm_load_ps(group->distance));
        outside = _mm_or_ps(outside, _mm_cmplt_ps(centerDistance, negativeRadius));
    }
    return _mm_movemask_ps(outside) == 0;
}
#else
inline bool IntersectAABBSimdPlanes(const AABB& box, const SimdPlaneGroup* groups, int paddedCount)
{
    return IntersectAABBSimdPlanesScalar(box, groups, paddedCount);
}

inline bool IntersectSphereSimdPlanes(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount)
{
    return IntersectSphereSimdPlanesScalar(sphere, groups, paddedCount);
}
#endif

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
