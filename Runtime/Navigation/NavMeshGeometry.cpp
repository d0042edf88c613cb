#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cmath>

namespace {
float Dot2D(float ax, float az, float bx, float bz)
{
    return ax * bx + az * bz;
}
} // namespace

// The Voronoi regions of the triangle, vertices first, then edges, then the face.
void ClosestPtPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                            Vector3f& closest)
{
    const Vector3f ab = b - a;
    const Vector3f ac = c - a;
    const Vector3f ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        closest = a;
        return;
    }
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        closest = b;
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        closest = a + ab * (d1 / (d1 - d3));
        return;
    }
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        closest = c;
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        closest = a + ac * (d2 / (d2 - d6));
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        closest = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    const float s = 1.0f / (va + vb + vc);
    closest = a + ab * (vb * s) + ac * (vc * s);
}

bool ClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                float& height)
{
    const float cax = c.x - a.x, caz = c.z - a.z;
    const float bax = b.x - a.x, baz = b.z - a.z;
    const float pax = p.x - a.x, paz = p.z - a.z;
    const float d00 = Dot2D(cax, caz, cax, caz);
    const float d01 = Dot2D(cax, caz, bax, baz);
    const float d02 = Dot2D(cax, caz, pax, paz);
    const float d11 = Dot2D(bax, baz, bax, baz);
    const float d12 = Dot2D(bax, baz, pax, paz);
    const float denominator = d00 * d11 - d01 * d01;
    if (denominator == 0.0f)
        return false;
    const float inv = 1.0f / denominator;
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float v = (d00 * d12 - d01 * d02) * inv;
    constexpr float kEps = 0.0001f;
    if (u >= -kEps && v >= -kEps && (u + v) <= 1.0f + kEps) {
        height = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}

bool PointInConvexPoly(const Vector3f& p, const Vector3f* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        if ((vi.x - vj.x) * (p.z - vj.z) > (vi.z - vj.z) * (p.x - vj.x))
            return false;
    }
    return true;
}

void OrientedBoxCorners(Vector3f corners[8], const Vector3f& center, const Vector3f& halfExtents, const Vector3f& axis0,
                        const Vector3f& axis1, const Vector3f& axis2)
{
    for (int i = 0; i < 8; ++i) {
        const float s0 = (i & 1) ? halfExtents.x : -halfExtents.x;
        const float s1 = (i & 2) ? halfExtents.y : -halfExtents.y;
        const float s2 = (i & 4) ? halfExtents.z : -halfExtents.z;
        corners[i] = center + axis0 * s0 + axis1 * s1 + axis2 * s2;
    }
}

bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n, float& tmin,
                            float& tmax, int& segMin, int& segMax)
{
    constexpr float kEps = 0.00000001f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const Vector3f dir = p1 - p0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Vector3f edge = verts[i] - verts[j];
        const Vector3f w = p0 - verts[j];
        const float num = edge.z * w.x - edge.x * w.z;
        const float den = edge.x * dir.z - edge.z * dir.x;
        if (std::fabs(den) < kEps) {
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        if (den < 0.0f) {
            if (t > tmin) {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        } else if (t < tmax) {
            tmax = t;
            segMax = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

float DistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const float pqx = q.x - p.x, pqz = q.z - p.z;
    const float dx = pt.x - p.x, dz = pt.z - p.z;
    const float length = pqx * pqx + pqz * pqz;
    if (length == 0.0f) {
        t = 0.0f;
        return dx * dx + dz * dz;
    }
    t = (pqx * dx + pqz * dz) / length;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = p.x + t * pqx - pt.x;
    const float ez = p.z + t * pqz - pt.z;
    return ex * ex + ez * ez;
}

float DistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const Vector3f pq = q - p;
    const Vector3f d = pt - p;
    const float length = Dot(pq, pq);
    if (length == 0.0f) {
        t = 0.0f;
        return Dot(d, d);
    }
    t = Dot(pq, d) / length;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return SqrMagnitude(p + pq * t - pt);
}

bool DistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* distances, float* params)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        if (((vi.z > pt.z) != (vj.z > pt.z)) && (pt.x < (vj.x - vi.x) * (pt.z - vi.z) / (vj.z - vi.z) + vi.x))
            inside = !inside;
        distances[j] = DistancePtSegSqr2D(pt, vj, vi, params[j]);
    }
    return inside;
}

namespace {
void ProjectPoly2D(float axisX, float axisZ, const Vector3f* poly, int n, float& rmin, float& rmax)
{
    rmin = rmax = Dot2D(axisX, axisZ, poly[0].x, poly[0].z);
    for (int i = 1; i < n; ++i) {
        const float d = Dot2D(axisX, axisZ, poly[i].x, poly[i].z);
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

// True when some edge of `edges` separates the two polygons.
bool SeparatedByEdgeOf(const Vector3f* edges, int ne, const Vector3f* polyA, int na, const Vector3f* polyB, int nb)
{
    constexpr float kEps = 0.0001f;
    for (int i = 0, j = ne - 1; i < ne; j = i++) {
        const float axisX = edges[i].z - edges[j].z;
        const float axisZ = -(edges[i].x - edges[j].x);
        float amin, amax, bmin, bmax;
        ProjectPoly2D(axisX, axisZ, polyA, na, amin, amax);
        ProjectPoly2D(axisX, axisZ, polyB, nb, bmin, bmax);
        if (amin + kEps > bmax || bmin > amax - kEps)
            return true;
    }
    return false;
}
} // namespace

bool OverlapPolyPoly2D(const Vector3f* polyA, int na, const Vector3f* polyB, int nb)
{
    if (na <= 0 || nb <= 0)
        return false;
    return !SeparatedByEdgeOf(polyA, na, polyA, na, polyB, nb) && !SeparatedByEdgeOf(polyB, nb, polyA, na, polyB, nb);
}
