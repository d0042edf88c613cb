#include "Runtime/Navigation/ObstacleShapes.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// The box's 12 edges as corner pairs of OrientedBoxCorners' numbering.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                  {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

Vector3f Flat(const Vector3f& v)
{
    return Vector3f(v.x, 0.0f, v.z);
}

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// A parameter that is no number (a level segment) counts as 0.
float Clamp01(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

float HorizontalDistance(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// u x v over (x, z) as the polygon walk measures it.
float Perp(const Vector3f& u, const Vector3f& v)
{
    return u.z * v.x - u.x * v.z;
}
} // namespace

void CapsuleRadiusAndHalfLength(const Vector3f& extents, float& radius, float& halfLength)
{
    radius = extents.z > extents.x ? extents.z : extents.x;
    const float rest = extents.y - radius;
    halfLength = rest > 0.0f ? rest : 0.0f;
}

Vector3f CapsuleBounds(const ObstacleCapsule& capsule)
{
    float radius, halfLength;
    CapsuleRadiusAndHalfLength(capsule.extents, radius, halfLength);
    return Vector3f(radius, radius, radius) + AbsVector(capsule.axisY) * halfLength;
}

Vector3f BoxBounds(const ObstacleBox& box)
{
    return AbsVector(box.axisX) * box.extents.x + AbsVector(box.axisY) * box.extents.y +
           AbsVector(box.axisZ) * box.extents.z;
}

void BoxCorners(const ObstacleBox& box, Vector3f corners[8])
{
    OrientedBoxCorners(corners, box.center, box.extents, box.axisX, box.axisY, box.axisZ);
}

ObstacleCrossSection CapsuleCrossSection(const ObstacleCapsule& capsule, float yMin, float yMax)
{
    float r, hs;
    CapsuleRadiusAndHalfLength(capsule.extents, r, hs);
    const Vector3f axis = capsule.axisY.y < 0.0f ? -capsule.axisY : capsule.axisY;
    const float a = axis.y;
    const Vector3f p0 = capsule.center - axis * hs;
    const Vector3f p1 = capsule.center + axis * hs;
    const float b0 = p0.y;
    const float b1 = p1.y;
    const bool upright = a > 0.99f;
    const float k = (1.0f - a) * r;
    const float rise = b1 - b0;
    auto at = [&](float t) { return Flat(p0 * (1.0f - t) + p1 * t); };

    ObstacleCrossSection section;
    if (b0 > yMax || b1 < yMin) {
        // Only a cap reaches the span, from above or from below.
        const bool above = b0 > yMax;
        const float g = above ? b0 - yMax : yMin - b1;
        if (g > r)
            return section;
        section.radius = std::sqrt(r * r - g * g);
        section.start = Flat(above ? p0 : p1);
        if (upright) {
            section.kind = ObstacleCrossSection::kDisc;
            return section;
        }
        section.kind = ObstacleCrossSection::kCapsule;
        if (above)
            section.end = r > b1 - yMax ? Flat(p1) : at(Clamp01((k + g) / rise));
        else
            section.end = r > yMin - b0 ? Flat(p0) : at(Clamp01(((yMin - b0) - k) / rise));
        return section;
    }
    section.kind = ObstacleCrossSection::kCapsule;
    section.radius = r;
    section.start = yMin > b0 ? at(Clamp01(((yMin - b0) - k) / rise)) : Flat(p0);
    section.end = b1 > yMax ? at(Clamp01(((yMax - b0) + k) / rise)) : Flat(p1);
    return section;
}

int BoxCrossSection(const Vector3f corners[8], float yMin, float yMax, Vector3f* points)
{
    int count = 0;
    for (int i = 0; i < 8; ++i)
        if (corners[i].y > yMin && corners[i].y < yMax)
            points[count++] = Flat(corners[i]);
    for (const auto& edge : kBoxEdges) {
        Vector3f low = corners[edge[0]];
        Vector3f high = corners[edge[1]];
        if (low.y > high.y)
            std::swap(low, high);
        for (const float y : {yMax, yMin}) {
            if (y > low.y && y < high.y)
                points[count++] = Flat(low + (high - low) * ((y - low.y) / (high.y - low.y)));
        }
    }
    return count;
}

int ConvexHull2D(const Vector3f* points, int count, Vector3f* hull)
{
    if (count <= 0)
        return 0;
    dynamic_array<Vector3f> order(kMemTempAlloc);
    order.assign(points, points + count);
    // A guarded insertion sort: the inputs are small, and a coordinate that is no number cannot lead it astray.
    for (int i = 1; i < count; ++i) {
        const Vector3f p = order[i];
        int j = i;
        for (; j > 0 && (p.x < order[j - 1].x || (p.x == order[j - 1].x && p.z < order[j - 1].z)); --j)
            order[j] = order[j - 1];
        order[j] = p;
    }
    // Two passes over one stack, keeping clockwise turns only; the second ends on the first point without pushing
    // it again. A point may sit on the stack once from each pass.
    dynamic_array<Vector3f> stack(kMemTempAlloc);
    stack.resize_uninitialized(2 * size_t(count));
    int n = 0;
    auto push = [&](const Vector3f& p, int floor) {
        while (n >= floor + 2 && TriArea2D(stack[n - 2], stack[n - 1], p) <= 0.0f)
            --n;
        stack[n++] = Flat(p);
    };
    for (int i = 0; i < count; ++i)
        push(order[i], 0);
    const int lower = n - 1;
    for (int i = count - 2; i >= 1; --i)
        push(order[i], lower);
    while (n >= lower + 2 && TriArea2D(stack[n - 2], stack[n - 1], order[0]) <= 0.0f)
        --n;
    n = std::min(n, count);
    std::copy(stack.begin(), stack.begin() + n, hull);
    return n;
}

int BoxOutline(const Vector3f corners[8], float yMin, float yMax, float radius, Vector3f* hull, OffsetEdge* edges)
{
    Vector3f section[kMaxBoxSectionPoints];
    const int pointCount = BoxCrossSection(corners, yMin, yMax, section);
    const int count = ConvexHull2D(section, pointCount, hull);
    if (count < 3)
        return 0;
    for (int i = 0; i < count; ++i) {
        const Vector3f& a = hull[i];
        const Vector3f& b = hull[(i + 1) % count];
        const float length = HorizontalDistance(a, b);
        Vector3f normal;
        if (length > 0.00001f)
            normal = Vector3f(-(b.z - a.z), 0.0f, b.x - a.x) / length;
        edges[i].start = a + normal * radius;
        edges[i].end = b + normal * radius;
    }
    return count;
}

bool CapsuleOverlap(const ObstacleCapsule& capsule, const Vector3f& agentPosition, float agentRadius, float yMin,
                    float yMax, float& penetration)
{
    const ObstacleCrossSection section = CapsuleCrossSection(capsule, yMin, yMax);
    float distance;
    if (section.kind == ObstacleCrossSection::kNone)
        return false;
    if (section.kind == ObstacleCrossSection::kDisc) {
        distance = HorizontalDistance(agentPosition, section.start);
    } else {
        float t;
        distance = std::sqrt(DistancePtSegSqr2D(agentPosition, section.start, section.end, t));
    }
    const float d = distance - section.radius - agentRadius;
    if (d > 0.0f)
        return false;
    penetration = -d;
    return true;
}

bool BoxOverlap(const Vector3f corners[8], const Vector3f& agentPosition, float agentRadius, float yMin, float yMax,
                float& penetration)
{
    Vector3f section[kMaxBoxSectionPoints];
    Vector3f hull[kMaxBoxSectionPoints];
    const int count = ConvexHull2D(section, BoxCrossSection(corners, yMin, yMax, section), hull);
    return count > 2 && CirclePolygonPenetration(hull, count, agentPosition, agentRadius, penetration);
}

bool CirclePolygonPenetration(const Vector3f* polygon, int count, const Vector3f& point, float radius,
                              float& penetration)
{
    if (count <= 0)
        return false;
    Vector3f center;
    for (int i = 0; i < count; ++i)
        center += Flat(polygon[i]);
    center /= float(count);
    const Vector3f d = Flat(point) - center;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Vector3f& a = polygon[j];
        const Vector3f& b = polygon[i];
        if (Perp(d, a - center) > 0.0f || Perp(d, b - center) < 0.0f)
            continue;
        float t;
        const float e = std::sqrt(DistancePtSegSqr2D(point, a, b, t));
        const bool inside = (point.z - a.z) * (b.x - a.x) - (b.z - a.z) * (point.x - a.x) < 0.0f;
        if (inside) {
            penetration = e + radius;
            return true;
        }
        if (e * e >= radius * radius)
            return false;
        penetration = radius - e;
        return true;
    }
    return false;
}
