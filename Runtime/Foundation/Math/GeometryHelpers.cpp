#include "Runtime/Foundation/Math/GeometryHelpers.h"

#include <cmath>

Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    Vector3f n = Cross(b - a, c - a);
    float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);

    // Project onto the two axes other than the normal's largest, keeping the triangle's area largest.
    int u, v;
    float d;
    if (nx >= ny && nx >= nz) {
        u = 1, v = 2, d = n.x;
    } else if (ny >= nz) {
        u = 0, v = 2, d = -n.y;
    } else {
        u = 0, v = 1, d = n.z;
    }

    float wa = ((p[u] - b[u]) * (b[v] - c[v]) - (p[v] - b[v]) * (b[u] - c[u])) / d;
    float wb = ((p[u] - c[u]) * (c[v] - a[v]) - (p[v] - c[v]) * (c[u] - a[u])) / d;
    return Vector3f(wa, wb, 1.0f - wa - wb);
}

Vector2f NormalizedCrossXY(const Vector3f& a, const Vector3f& b, float s)
{
    Vector2f n(a.y * b.z - b.y * a.z, b.x * a.z - a.x * b.z);
    float lengthSquared = n.x * n.x + n.y * n.y;
    if (lengthSquared == 0.0f)
        return Vector2f(0.0f, 0.0f);
    return n / std::sqrt(lengthSquared) * s;
}
