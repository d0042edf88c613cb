#include "Runtime/Foundation/Math/FrustumGeometry.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
const float kVanishingW = 1e-7f;

const Vector3f kCubeCorners[kFrustumCornerCount] = {
    Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
};


// The sphere with diameter a-b, when both other points lie within it.
bool TryDiameterSphere(const Vector3f& a, const Vector3f& b, const Vector3f& p, const Vector3f& q, Sphere& out)
{
    Vector3f center = (a + b) * 0.5f;
    float sqrRadius = SqrMagnitude(a - center);
    if (SqrMagnitude(p - center) > sqrRadius || SqrMagnitude(q - center) > sqrRadius)
        return false;
    out = Sphere(center, std::sqrt(sqrRadius));
    return true;
}

float Determinant(const float rows[4][4])
{
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m.Get(row, column) = rows[row][column];
    return m.GetDeterminant();
}

enum ClipResult
{
    kClipKept,
    kClipEmpty,
    kClipOverflow,
};

bool Append(ClipOutput& output, const Vector3f& point)
{
    if (output.count >= std::min(output.capacity, kMaxClipPolygonVertices))
        return false;
    output.points[output.count++] = point;
    return true;
}

ClipResult ClipPolygon(const Vector3f* polygon, size_t vertexCount, const Plane& plane, ClipOutput& out,
                       ClipOutput& intersections)
{
    out.count = 0;
    if (vertexCount > kMaxClipPolygonVertices)
        return kClipOverflow;
    if (vertexCount < 3)
        return kClipEmpty;
    const uint8_t intersectionsBefore = intersections.count;
    for (size_t i = 0; i < vertexCount; ++i) {
        const Vector3f& from = polygon[i];
        const Vector3f& to = polygon[(i + 1) % vertexCount];
        const bool fromInside = plane.GetDistanceToPoint(from) >= 0.0f;
        const bool toInside = plane.GetDistanceToPoint(to) >= 0.0f;
        bool fits = true;
        if (fromInside != toInside) {
            Vector3f crossing;
            // A near-parallel edge reports no crossing and adds nothing.
            if (IntersectSegmentPlane(from, to, plane, crossing))
                fits = Append(out, crossing) && Append(intersections, crossing);
        }
        if (toInside && fits)
            fits = Append(out, to);
        if (!fits) {
            out.count = 0;
            intersections.count = intersectionsBefore;
            return kClipOverflow;
        }
    }
    return out.count > 0 ? kClipKept : kClipEmpty;
}

// Polygons of the frustum-to-box clip, one after another in a fixed buffer.
struct PolygonSet
{
    static constexpr int kMaxPolygons = 16;
    static constexpr int kMaxVertices = 256;

    Vector3f points[kMaxVertices];
    uint8_t counts[kMaxPolygons];
    int polygonCount = 0;
    int vertexCount = 0;

    bool Add(const Vector3f* polygon, uint8_t count)
    {
        if (polygonCount == kMaxPolygons || vertexCount + count > kMaxVertices)
            return false;
        std::copy(polygon, polygon + count, points + vertexCount);
        counts[polygonCount++] = count;
        vertexCount += count;
        return true;
    }
};

// The inward planes of the box, in clipping order.
void GetBoxPlanes(const MinMaxBounds& box, Plane outPlanes[6])
{
    outPlanes[0] = Plane(Vector3f(0, 1, 0), -box.m_Min.y);
    outPlanes[1] = Plane(Vector3f(0, -1, 0), box.m_Max.y);
    outPlanes[2] = Plane(Vector3f(1, 0, 0), -box.m_Min.x);
    outPlanes[3] = Plane(Vector3f(-1, 0, 0), box.m_Max.x);
    outPlanes[4] = Plane(Vector3f(0, 0, 1), -box.m_Min.z);
    outPlanes[5] = Plane(Vector3f(0, 0, -1), box.m_Max.z);
}
} // namespace

Vector3f ProjectPointHomogeneous(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f projected = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    if (std::fabs(projected.w) <= kVanishingW)
        return kZeroVector3f;
    return Vector3f(projected.x, projected.y, projected.z) / projected.w;
}

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && (nearest == 0.0f || distance > nearest))
            nearest = distance;
    }
    return -nearest;
}

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8])
{
    for (int i = 0; i < kFrustumCornerCount; ++i)
        outCorners[i] = ProjectPointHomogeneous(clipToWorld, kCubeCorners[i]);
}

void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[6])
{
    // Each plane is the last row plus or minus another: w + x >= 0 is the left side, w - x >= 0 the right.
    const auto row = [&worldToClip](int index) {
        return Vector4f(worldToClip.Get(index, 0), worldToClip.Get(index, 1), worldToClip.Get(index, 2),
                        worldToClip.Get(index, 3));
    };
    const Vector4f w = row(3);
    for (int axis = 0; axis < 3; ++axis) {
        const Vector4f r = row(axis);
        const Vector4f sides[2] = {Vector4f(w.x + r.x, w.y + r.y, w.z + r.z, w.w + r.w),
                                   Vector4f(w.x - r.x, w.y - r.y, w.z - r.z, w.w - r.w)};
        for (int side = 0; side < 2; ++side) {
            const Vector3f normal(sides[side].x, sides[side].y, sides[side].z);
            const float length = Magnitude(normal);
            Plane& plane = outPlanes[axis * 2 + side];
            if (!(length > 0.0f) || !std::isfinite(length)) {
                plane = Plane();
                continue;
            }
            plane = Plane(normal / length, sides[side].w / length);
        }
    }
}

void GetFrustumSliceCorners(const Vector3f corners[8], float t0, float t1, Vector3f outCorners[8])
{
    // Read all inputs first: the output may be the input array.
    Vector3f slice[kFrustumCornerCount];
    for (int i = 0; i < 4; ++i) {
        slice[i] = Lerp(corners[i], corners[i + 4], t0);
        slice[i + 4] = Lerp(corners[i], corners[i + 4], t1);
    }
    std::copy(slice, slice + kFrustumCornerCount, outCorners);
}

Sphere CalculateFrustumSliceSphere(const Vector3f corners[8])
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p1 = corners[3];
    const Vector3f& p2 = corners[5];
    const Vector3f& p3 = corners[7];
    Sphere sphere;
    if (TryDiameterSphere(p2, p3, p0, p1, sphere) || TryDiameterSphere(p0, p1, p2, p3, sphere))
        return sphere;
    return CalculateCircumsphere(p0, p1, p2, p3);
}

Sphere CalculateCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3)
{
    const Vector3f* points[4] = {&p0, &p1, &p2, &p3};
    float positions[4][4], withQx[4][4], withQy[4][4], withQz[4][4], withQFirst[4][4];
    for (int i = 0; i < 4; ++i) {
        const Vector3f& p = *points[i];
        float q = SqrMagnitude(p);
        float row[4] = {p.x, p.y, p.z, 1.0f};
        for (int column = 0; column < 4; ++column)
            positions[i][column] = withQx[i][column] = withQy[i][column] = withQz[i][column] = row[column];
        withQx[i][0] = q;
        withQy[i][1] = q;
        withQz[i][2] = q;
        withQFirst[i][0] = q;
        withQFirst[i][1] = p.x;
        withQFirst[i][2] = p.y;
        withQFirst[i][3] = p.z;
    }
    float a = Determinant(positions);
    if (a != 0.0f) {
        Vector3f center = Vector3f(Determinant(withQx), Determinant(withQy), Determinant(withQz)) * (0.5f / a);
        float radius = std::sqrt(SqrMagnitude(center) - Determinant(withQFirst) / a);
        if (std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) && std::isfinite(radius))
            return Sphere(center, radius);
    }
    // Coplanar points: no sphere passes through them, so take the one around their bounding box.
    MinMaxBounds bounds;
    for (const Vector3f* p : points)
        bounds.Encapsulate(*p);
    return Sphere(bounds.GetCenter(), Magnitude(bounds.GetExtent()));
}

void GetPyramidPoints(float distance, float divisor, const Matrix4x4f& m, Vector3f outPoints[5])
{
    const float s = distance / divisor;
    outPoints[0] = m.GetPosition();
    outPoints[1] = m.MultiplyPoint3(Vector3f(-s, -s, distance));
    outPoints[2] = m.MultiplyPoint3(Vector3f(s, -s, distance));
    outPoints[3] = m.MultiplyPoint3(Vector3f(s, s, distance));
    outPoints[4] = m.MultiplyPoint3(Vector3f(-s, s, distance));
}

bool ClipPolygonByPlane(const Vector3f* polygon, size_t vertexCount, const Plane& plane, ClipOutput& out,
                        ClipOutput& intersections)
{
    return ClipPolygon(polygon, vertexCount, plane, out, intersections) == kClipKept;
}

bool CalculateClippedScreenRect(const Vector3f* vertices, const uint8_t* polygonVertexCounts, size_t polygonCount,
                                const Plane& plane, const Matrix4x4f& m, MinMaxBounds& bounds)
{
    if (polygonCount > kMaxScreenRectPolygons)
        return false;
    Vector3f clipped[kMaxScreenRectClippedVertices];
    size_t clippedCount = 0;
    Vector3f scratch[kMaxClipPolygonVertices];
    for (size_t polygon = 0; polygon < polygonCount; ++polygon) {
        ClipOutput out{clipped + clippedCount, kMaxScreenRectClippedVertices - clippedCount, 0};
        ClipOutput unusedIntersections{scratch, kMaxClipPolygonVertices, 0};
        if (ClipPolygon(vertices, polygonVertexCounts[polygon], plane, out, unusedIntersections) == kClipOverflow)
            return false;
        clippedCount += out.count;
        vertices += polygonVertexCounts[polygon];
    }
    for (size_t i = 0; i < clippedCount; ++i)
        bounds.Encapsulate(ProjectPointHomogeneous(m, clipped[i]));
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
    return true;
}

bool ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxBounds& box,
                                dynamic_array<Vector3f>& outPoints)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    // Two sets, clipped from one into the other plane by plane: about 6 KB of stack.
    PolygonSet sets[2];
    PolygonSet* current = &sets[0];
    PolygonSet* next = &sets[1];
    for (const int* face : kFaces) {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        current->Add(quad, 4);
    }

    Plane planes[6];
    GetBoxPlanes(box, planes);
    for (int p = 0; p < 6; ++p) {
        next->polygonCount = 0;
        next->vertexCount = 0;
        Vector3f capPoints[kMaxClipPolygonVertices];
        ClipOutput cap{capPoints, kMaxClipPolygonVertices, 0};
        const Vector3f* polygon = current->points;
        for (int i = 0; i < current->polygonCount; polygon += current->counts[i], ++i) {
            Vector3f clipped[kMaxClipPolygonVertices];
            ClipOutput out{clipped, kMaxClipPolygonVertices, 0};
            ClipResult result = ClipPolygon(polygon, current->counts[i], planes[p], out, cap);
            if (result == kClipOverflow || (result == kClipKept && !next->Add(clipped, out.count)))
                return false;
        }
        // The crossings on this plane close the solid: they become one more polygon (not after the last plane).
        if (p < 5 && cap.count > 0 && !next->Add(capPoints, cap.count))
            return false;
        std::swap(current, next);
    }

    if (current->vertexCount == 0)
        return true;
    outPoints.reserve(outPoints.size() + 2 * static_cast<size_t>(current->vertexCount));
    const Vector3f backwards = -direction;
    for (int i = 0; i < current->vertexCount; ++i) {
        const Vector3f& point = current->points[i];
        outPoints.push_back(point);
        Vector3f exitPoint;
        if (IntersectRayMinMaxAABBExit(point, backwards, box, exitPoint))
            outPoints.push_back(exitPoint);
    }
    return true;
}
