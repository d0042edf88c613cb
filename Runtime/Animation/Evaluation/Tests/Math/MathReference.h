#pragma once

// Double-precision references for the four-lane animation math.

#include "Runtime/Animation/Evaluation/Math/float4.h"

#include <array>
#include <cmath>

namespace mathref {

using Quat = std::array<double, 4>;                // x, y, z, w
using Mat3 = std::array<std::array<double, 3>, 3>; // [row][column]

inline Quat Product(const Quat& a, const Quat& b)
{
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// The rotation by angle about axis 0 (X), 1 (Y) or 2 (Z).
inline Quat AxisRotation(int axis, double angle)
{
    Quat q = {0.0, 0.0, 0.0, std::cos(angle / 2.0)};
    q[axis] = std::sin(angle / 2.0);
    return q;
}

// The rotation of q as a matrix; for a quaternion of any length the matrix of its normalised rotation.
inline Mat3 ToMatrix(const Quat& q)
{
    double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    double x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{(w * w + x * x - y * y - z * z) / n, 2 * (x * y - w * z) / n, 2 * (x * z + w * y) / n},
             {2 * (x * y + w * z) / n, (w * w - x * x + y * y - z * z) / n, 2 * (y * z - w * x) / n},
             {2 * (x * z - w * y) / n, 2 * (y * z + w * x) / n, (w * w - x * x - y * y + z * z) / n}}};
}

// The axes of each rotation order, in the order they apply: first, middle, last.
inline constexpr int kAxesApplied[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// The rotation by the angles e (about X, Y, Z) applied in the order's sequence.
inline Quat Compose(const double e[3], int order)
{
    const int* axes = kAxesApplied[order];
    return Product(AxisRotation(axes[2], e[axes[2]]),
                   Product(AxisRotation(axes[1], e[axes[1]]), AxisRotation(axes[0], e[axes[0]])));
}

inline math::float4 ToFloat4(const Quat& q)
{
    return math::float4(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
}

inline Quat FromFloat4(const math::float4& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}

// The largest difference between two matrices' elements.
inline double MaxDifference(const Mat3& a, const Mat3& b)
{
    double worst = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            worst = std::fmax(worst, std::fabs(a[r][c] - b[r][c]));
    return worst;
}

} // namespace mathref
