#include "Runtime/Navigation/NavMeshCarveGeometry.h"

#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/ObstacleShapes.h"

#include <algorithm>
#include <cmath>

namespace {
float Dot2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

Vector2f UnitDirection(const Vector2f& from, const Vector2f& to)
{
    const Vector2f d(to.x - from.x, to.y - from.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    return length > 1e-5f ? Vector2f(d.x / length, d.y / length) : Vector2f(0.0f, 0.0f);
}

Vector2f OutwardNormal(const Vector2f& e)
{
    return Vector2f(-e.y, e.x);
}
} // namespace

int ClipPolygonByPlane(const CarvePolygon& polygon, const Plane& plane, CarvePolygon& out)
{
    const size_t n = polygon.size();
    if (n == 0)
        return 1;
    dynamic_array<float> distances(kMemTempAlloc);
    distances.resize_uninitialized(n);
    float lowest = 3.4028235e38f, highest = -3.4028235e38f;
    for (size_t i = 0; i < n; ++i) {
        distances[i] = plane.GetDistanceToPoint(polygon[i]);
        lowest = std::min(lowest, distances[i]);
        highest = std::max(highest, distances[i]);
    }
    if (highest <= 0.0f)
        return -1;
    if (lowest > 0.0f)
        return 1;
    out.clear();
    for (size_t i = 0, previous = n - 1; i < n; previous = i++) {
        const float du = distances[previous], dv = distances[i];
        const Vector3f& u = polygon[previous];
        const Vector3f& v = polygon[i];
        if ((du > 0.0f && dv < 0.0f) || (du < 0.0f && dv > 0.0f))
            out.push_back(u + (v - u) * (du / (du - dv)));
        if (dv <= 0.0f)
            out.push_back(v);
    }
    return 0;
}

void ClipPolygonByPlanes(CarvePolygon& polygon, const CarvePlanes& planes, CarvePolygon& scratch)
{
    for (const Plane& plane : planes) {
        const int result = ClipPolygonByPlane(polygon, plane, scratch);
        if (result == 1) {
            polygon.clear();
            return;
        }
        if (result == 0)
            polygon.swap(scratch);
    }
}

Plane MakeVerticalEdgePlane(const Vector2f& p, const Vector2f& q)
{
    const float dx = q.x - p.x, dz = q.y - p.y;
    const float length = std::sqrt(dz * dz + dx * dx);
    Vector3f normal(0.0f, 0.0f, 0.0f);
    if (length > 1e-5f)
        normal = Vector3f(-dz / length, 0.0f, dx / length);
    return Plane(normal, -(normal.x * p.x + normal.z * p.y));
}

void AppendVerticalPlanes(const CarvePolygon2D& polygon, CarvePlanes& planes)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
        planes.push_back(MakeVerticalEdgePlane(polygon[i], polygon[(i + 1) % n]));
}

void MakeEdgePlanes(const CarvePolygon& polygon, CarvePlanes& planes)
{
    planes.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector3f& p = polygon[i];
        const Vector3f& q = polygon[(i + 1) % n];
        planes.push_back(MakeVerticalEdgePlane(Vector2f(p.x, p.z), Vector2f(q.x, q.z)));
    }
}

void ConvexHullXZ(const Vector3f* points, int count, CarvePolygon2D& hull)
{
    hull.clear();
    if (count <= 0)
        return;
    dynamic_array<Vector3f> flat(kMemTempAlloc);
    flat.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        flat[size_t(i)] = Vector3f(points[i].x, 0.0f, points[i].z);
    dynamic_array<Vector3f> out(kMemTempAlloc);
    out.resize_uninitialized(size_t(count));
    const int n = ConvexHull2D(flat.data(), count, out.data());
    for (int i = 0; i < n; ++i)
        hull.push_back(Vector2f(out[size_t(i)].x, out[size_t(i)].z));
}

void SimplifyPolygon2D(CarvePolygon2D& polygon, float distance)
{
    size_t i = 0;
    while (i < polygon.size() && polygon.size() > 2) {
        const size_t n = polygon.size();
        const Vector2f& a = polygon[(i + n - 1) % n];
        const Vector2f& c = polygon[(i + 1) % n];
        const Vector2f& p = polygon[i];
        const Vector2f ac(c.x - a.x, c.y - a.y);
        const float lengthSq = Dot2D(ac, ac);
        float s = lengthSq > 0.0f ? Dot2D(Vector2f(p.x - a.x, p.y - a.y), ac) / lengthSq : 0.0f;
        s = std::clamp(s, 0.0f, 1.0f);
        const Vector2f closest(a.x + s * ac.x, a.y + s * ac.y);
        const float dx = p.x - closest.x, dz = p.y - closest.y;
        if (distance * distance > dx * dx + dz * dz)
            polygon.erase(polygon.begin() + i, polygon.begin() + i + 1);
        else
            ++i;
    }
}

void OffsetPolygon2D(const CarvePolygon2D& polygon, float distance, CarvePolygon2D& out)
{
    out.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2f& p = polygon[i];
        const Vector2f e0 = UnitDirection(polygon[(i + n - 1) % n], p);
        const Vector2f e1 = UnitDirection(p, polygon[(i + 1) % n]);
        const Vector2f n0 = OutwardNormal(e0), n1 = OutwardNormal(e1);
        const float turn = Dot2D(e1, e0);
        if (turn >= -0.0001f) {
            Vector2f m((n0.x + n1.x) * 0.5f, (n0.y + n1.y) * 0.5f);
            const float lengthSq = Dot2D(m, m);
            if (lengthSq > 0.0f)
                m = Vector2f(m.x / lengthSq, m.y / lengthSq);
            out.push_back(Vector2f(p.x + m.x * distance, p.y + m.y * distance));
        } else {
            const float f = std::fabs(turn) * 0.75f + 0.25f;
            const Vector2f q(p.x + e0.x * (f * distance), p.y + e0.y * (f * distance));
            out.push_back(Vector2f(q.x + n0.x * distance, q.y + n0.y * distance));
            out.push_back(Vector2f(q.x + n1.x * distance, q.y + n1.y * distance));
        }
    }
}

bool BuildCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter, float walkableHeight,
                      float walkableRadius, const Vector3f* points, int count)
{
    planes.clear();
    CarvePolygon2D hull(kMemTempAlloc);
    ConvexHullXZ(points, count, hull);
    SimplifyPolygon2D(hull, walkableRadius * 0.1f);
    CarvePolygon2D offset(kMemTempAlloc);
    OffsetPolygon2D(hull, walkableRadius, offset);
    if (offset.size() < 3)
        return false;
    AppendVerticalPlanes(offset, planes);

    const Vector3f& e = shape.extents;
    Vector3f up = shape.xAxis * (shape.xAxis.y * std::max(e.y, e.z)) +
                  shape.yAxis * (shape.yAxis.y * std::max(e.x, e.z)) +
                  shape.zAxis * (shape.zAxis.y * std::max(e.x, e.y));
    const float length = Magnitude(up);
    up = length > 1e-5f ? up / length : Vector3f(0.0f, 1.0f, 0.0f);
    float lo = 3.4028235e38f, hi = -3.4028235e38f;
    for (int i = 0; i < count; ++i) {
        const float projection = Dot(up, points[i]);
        lo = std::min(lo, projection);
        hi = std::max(hi, projection);
    }
    planes.push_back(Plane(-up, lo - walkableHeight));
    planes.push_back(Plane(up, -hi));
    if (std::fabs(up.y) <= std::cos(0.17453294f)) {
        const float bottom = shape.bounds.m_Min.y - tileCenter.y - walkableHeight;
        const float top = shape.bounds.m_Max.y - tileCenter.y;
        planes.push_back(Plane(Vector3f(0.0f, -1.0f, 0.0f), bottom));
        planes.push_back(Plane(Vector3f(0.0f, 1.0f, 0.0f), -top));
    }
    return true;
}

bool BuildBoxCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter, float walkableHeight,
                         float walkableRadius)
{
    const Vector3f d = shape.center - tileCenter;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i) {
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        corners[i] = d + shape.xAxis * (sx * shape.extents.x) + shape.yAxis * (sy * shape.extents.y) +
                     shape.zAxis * (sz * shape.extents.z);
    }
    return BuildCarvePlanes(planes, shape, tileCenter, walkableHeight, walkableRadius, corners, 8);
}

bool BuildCapsuleCarvePlanes(CarvePlanes& planes, const CarveShape& shape, const Vector3f& tileCenter,
                             float walkableHeight, float walkableRadius)
{
    float r, h;
    CapsuleRadiusAndHalfLength(shape.extents, r, h);
    const float k = 1.0f / std::cos(3.14159265f / 8.0f);
    const float ring = r * k, capRing = r * 0.70710677f * k;
    const Vector3f d = shape.center - tileCenter;
    Vector3f points[34];
    int count = 0;
    for (int s = 0; s < 8; ++s) {
        const float theta = float(s) * 3.14159265f / 4.0f;
        const Vector3f dir = shape.xAxis * std::cos(theta) + shape.zAxis * std::sin(theta);
        points[count++] = d + dir * ring - shape.yAxis * h;
        points[count++] = d + dir * ring + shape.yAxis * h;
        points[count++] = d + dir * capRing - shape.yAxis * (h + capRing);
        points[count++] = d + dir * capRing + shape.yAxis * (h + capRing);
    }
    points[count++] = d - shape.yAxis * (ring + h);
    points[count++] = d + shape.yAxis * (ring + h);
    return BuildCarvePlanes(planes, shape, tileCenter, walkableHeight, walkableRadius, points, count);
}

int64_t CarveCell(float value, float cellSize)
{
    const double cell = double(value) / double(cellSize);
    constexpr double kLimit = 4611686018427387904.0; // 2^62: room to step a cell either way
    if (!(cell == cell))
        return 0;
    return int64_t(std::clamp(cell, -kLimit, kLimit));
}

void CarveVertexWelder::Reset(float tolerance, dynamic_array<Vector3f>& vertices)
{
    m_Tolerance = tolerance;
    m_Vertices = &vertices;
    vertices.clear();
    m_Next.clear();
    std::fill(m_Heads, m_Heads + 64, -1);
}

int CarveVertexWelder::FindOrAdd(const Vector3f& p)
{
    auto bucket = [](int64_t cx, int64_t cy, int64_t cz) {
        return int((uint64_t(cz) * 31u + uint64_t(cx) * 3u + uint64_t(cy)) & 63u);
    };
    const int found = FindWeldedVertex(p, m_Tolerance, *m_Vertices, m_Heads, m_Next, bucket);
    if (found != -1)
        return found;
    const float cellSize = m_Tolerance * 10.0f;
    const int index = int(m_Vertices->size());
    const int head = bucket(CarveCell(p.x, cellSize), CarveCell(p.y, cellSize), CarveCell(p.z, cellSize));
    m_Vertices->push_back(p);
    m_Next.push_back(m_Heads[head]);
    m_Heads[head] = index;
    return index;
}
