#include "Runtime/Foundation/Math/Intersection.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <algorithm>
#include <cmath>

namespace {
const float kParallelDenominator = 1e-6f;
const float kParallelRayComponent = 1e-10f;
const float kRayExitLimit = 1e30f;
const float kSkewedAxes = 0.0001f;
const float kSegmentDirectionEpsilon = 1e-5f;
const int kPlanesPerGroup = 4;

// The same expression, in the same order, as every lane of the grouped test, so both give the same bits.
bool IsAABBOutsidePlane(const AABB& box, const Vector3f& normal, float distance)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    float centerDistance = normal.x * c.x + normal.y * c.y + normal.z * c.z + distance;
    float reach = std::fabs(normal.x) * e.x + std::fabs(normal.y) * e.y + std::fabs(normal.z) * e.z;
    return centerDistance + reach < 0.0f;
}

bool IsSphereOutsidePlane(const Sphere& sphere, const Vector3f& normal, float distance)
{
    const Vector3f& c = sphere.center;
    return normal.x * c.x + normal.y * c.y + normal.z * c.z + distance < -sphere.radius;
}

// Lane by lane, in plane order: the grouped tests' path without SSE2.
template <typename IsOutside> bool AnyLaneOutside(const SimdPlaneGroup* groups, int paddedCount, IsOutside isOutside)
{
    for (int i = 0; i < paddedCount; ++i) {
        const SimdPlaneGroup& group = groups[i / kPlanesPerGroup];
        const int lane = i % kPlanesPerGroup;
        const Vector3f normal(group.normalX[lane], group.normalY[lane], group.normalZ[lane]);
        if (isOutside(normal, group.distance[lane]))
            return true;
    }
    return false;
}
} // namespace

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (IsAABBOutsidePlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t planeMask)
{
    for (int i = 0; planeMask != 0; ++i, planeMask >>= 1)
        if ((planeMask & 1u) != 0 && IsAABBOutsidePlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    const int kMaxMaskedPlanes = 31;
    if (count > kMaxMaskedPlanes)
        return IntersectAABBPlanes(box, planes, count);
    uint32_t mask = count <= 0 ? 0u : (1u << count) - 1u;
    return IntersectAABBPlanesMasked(box, planes, mask);
}

float NearestOutsidePlaneDistance(const Vector3f& point, const Plane* planes, int count)
{
    float nearest = 0.0f;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && (!found || distance > nearest)) {
            nearest = distance;
            found = true;
        }
    }
    return found ? -nearest : 0.0f;
}

int PlanesToSimdGroups(const Plane* planes, int count, SimdPlaneGroup* outGroups)
{
    if (count <= 0)
        return 0;
    int padded = (count + kPlanesPerGroup - 1) / kPlanesPerGroup * kPlanesPerGroup;
    for (int i = 0; i < padded; ++i) {
        const Plane& plane = planes[std::min(i, count - 1)];
        SimdPlaneGroup& group = outGroups[i / kPlanesPerGroup];
        int lane = i % kPlanesPerGroup;
        group.normalX[lane] = plane.normal.x;
        group.normalY[lane] = plane.normal.y;
        group.normalZ[lane] = plane.normal.z;
        group.distance[lane] = plane.distance;
    }
    return padded;
}

bool IntersectAABBSimdPlanesScalar(const AABB& box, const SimdPlaneGroup* groups, int paddedCount)
{
    return !AnyLaneOutside(groups, paddedCount, [&box](const Vector3f& normal, float distance) {
        return IsAABBOutsidePlane(box, normal, distance);
    });
}

bool IntersectSphereSimdPlanesScalar(const Sphere& sphere, const SimdPlaneGroup* groups, int paddedCount)
{
    return !AnyLaneOutside(groups, paddedCount, [&sphere](const Vector3f& normal, float distance) {
        return IsSphereOutsidePlane(sphere, normal, distance);
    });
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld, int transformFlags,
                                    const Sphere& worldSphere)
{
    const Vector3f columns[3] = {localToWorld.GetAxisX(), localToWorld.GetAxisY(), localToWorld.GetAxisZ()};
    const float radius = worldSphere.radius;

    if ((transformFlags & kTransformNonUniformScale) == 0) {
        // Rigid or uniformly scaled: move the sphere into the box's space and measure there.
        float scale = transformFlags == 0 ? 1.0f : 1.0f / Magnitude(columns[0]);
        Vector3f offset = worldSphere.center - localToWorld.GetPosition();
        Vector3f localCenter =
            Vector3f(Dot(columns[0], offset), Dot(columns[1], offset), Dot(columns[2], offset)) * (scale * scale);
        float localRadius = radius * scale;
        return SqrDistancePointAABB(localCenter, localBox) < localRadius * localRadius;
    }

    Vector3f offset = worldSphere.center - localToWorld.MultiplyPoint3(localBox.m_Center);
    if (SqrMagnitude(offset) < radius * radius)
        return true;

    float lengths[3];
    Vector3f axes[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = Magnitude(columns[i]);
        axes[i] = lengths[i] > 0.0f ? columns[i] / lengths[i] : columns[i];
    }
    float skew = std::max(
        {0.0f, std::fabs(Dot(axes[0], axes[1])), std::fabs(Dot(axes[1], axes[2])), std::fabs(Dot(axes[0], axes[2]))});
    const bool skewed = skew > kSkewedAxes;

    Vector3f normals[3] = {axes[0], axes[1], axes[2]};
    if (skewed) {
        // The face normals of a skewed box are the columns of the inverse transpose of its axes.
        Matrix4x4f basis, inverse;
        basis.SetBasis(axes[0], axes[1], axes[2]);
        InvertAffineMatrix(basis, inverse);
        inverse.Transpose();
        for (int i = 0; i < 3; ++i)
            normals[i] = NormalizeSafe(Vector3f(inverse.Get(0, i), inverse.Get(1, i), inverse.Get(2, i)));
    }

    float separations[3];
    for (int i = 0; i < 3; ++i) {
        float halfSize =
            skewed ? std::fabs(Dot(normals[i], columns[i])) * localBox.m_Extent[i] : lengths[i] * localBox.m_Extent[i];
        separations[i] = std::max(std::fabs(Dot(normals[i], offset)) - std::fabs(halfSize), 0.0f);
    }
    if (skewed)
        return std::max({separations[0], separations[1], separations[2]}) < radius;
    float sum = separations[0] * separations[0] + separations[1] * separations[1] + separations[2] * separations[2];
    return sum < radius * radius;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter, float& outExit)
{
    float enterT = -kInfinity;
    float exitT = kInfinity;
    for (int axis = 0; axis < 3; ++axis) {
        float reciprocal = 1.0f / ray.direction[axis];
        float toCenter = box.m_Center[axis] - ray.origin[axis];
        float slabNear = (toCenter - box.m_Extent[axis]) * reciprocal;
        float slabFar = (toCenter + box.m_Extent[axis]) * reciprocal;
        if (slabNear > slabFar)
            std::swap(slabNear, slabFar);
        // A NaN slab distance (parallel ray on a slab face) narrows nothing.
        enterT = std::max(enterT, slabNear);
        exitT = std::min(exitT, slabFar);
        if (exitT < enterT || exitT < 0.0f)
            return false;
    }
    outEnter = enterT;
    outExit = exitT;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter)
{
    float exitT;
    return IntersectRayAABB(ray, box, outEnter, exitT);
}

bool IntersectRayMinMaxAABBExit(const Vector3f& origin, const Vector3f& direction, const MinMaxBounds& box,
                                Vector3f& outExit)
{
    float enterT = 0.0f;
    float exitT = kRayExitLimit;
    for (int axis = 2; axis >= 0; --axis) {
        float d = direction[axis];
        float o = origin[axis];
        if (std::fabs(d) <= kParallelRayComponent) {
            if (o < box.m_Min[axis] || o > box.m_Max[axis])
                return false;
            continue;
        }
        float toMin = (box.m_Min[axis] - o) / d;
        float toMax = (box.m_Max[axis] - o) / d;
        enterT = std::max(enterT, d > 0.0f ? toMin : toMax);
        exitT = std::min(exitT, d > 0.0f ? toMax : toMin);
        if (enterT > exitT)
            return false;
    }
    outExit = origin + direction * exitT;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    float denominator = Dot(plane.normal, ray.direction);
    if (std::fabs(denominator) <= kParallelDenominator)
        return false;
    outT = (-Dot(plane.normal, ray.origin) - plane.distance) / denominator;
    return outT > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    Vector3f direction = b - a;
    float denominator = Dot(plane.normal, direction);
    if (std::fabs(denominator) <= kParallelDenominator)
        return false;
    float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = a + direction * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT)
{
    Vector3f edge1 = b - a;
    Vector3f edge2 = c - a;
    Vector3f p = Cross(ray.direction, edge2);
    float determinant = Dot(edge1, p);
    if (std::fabs(determinant) < kParallelDenominator)
        return false;
    float reciprocal = 1.0f / determinant;
    Vector3f s = ray.origin - a;
    float u = Dot(s, p) * reciprocal;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f q = Cross(s, edge1);
    float v = Dot(ray.direction, q) * reciprocal;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(edge2, q) * reciprocal;
    if (t < 0.0f)
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(c - a, b - a)) * 0.5f;
}

float DistancePointSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f direction = b - a;
    float length = std::sqrt(Dot(direction, direction));
    if (length > kSegmentDirectionEpsilon)
        direction = direction / length;
    float along = std::clamp(Dot(p - a, direction), 0.0f, length);
    Vector2f offset = p - (a + direction * along);
    return std::sqrt(Dot(offset, offset));
}
