#include "Runtime/Foundation/Math/Quaternionf.h"

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <algorithm>

namespace {
// Above this cosine the interpolation is linear: the spherical formula divides by a vanishing sine.
const float kSlerpLinearThreshold = 0.95f;

// The nine rotation elements of a unit quaternion, row-major (r[row][column]).
void RotationElements(const Quaternionf& q, float r[3][3])
{
    float x2 = q.x * q.x, y2 = q.y * q.y, z2 = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1.0f - 2.0f * (y2 + z2);
    r[0][1] = 2.0f * (xy - wz);
    r[0][2] = 2.0f * (xz + wy);
    r[1][0] = 2.0f * (xy + wz);
    r[1][1] = 1.0f - 2.0f * (x2 + z2);
    r[1][2] = 2.0f * (yz - wx);
    r[2][0] = 2.0f * (xz - wy);
    r[2][1] = 2.0f * (yz + wx);
    r[2][2] = 1.0f - 2.0f * (x2 + y2);
}
} // namespace

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    float r[3][3];
    RotationElements(q, r);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = r[row][column];
}

Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    float r[3][3];
    RotationElements(q, r);
    return Vector3f(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                    r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    } else {
        // Build from the largest diagonal element so that the square root stays well away from 0.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m)
{
    return MatrixToQuaternion(Matrix3x3f(m));
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t)
{
    Quaternionf target = q2;
    float cosine = Dot(q1, target);
    if (cosine < 0.0f) {
        target = -target;
        cosine = -cosine;
    }

    if (cosine < kSlerpLinearThreshold) {
        float angle = std::acos(cosine);
        float sine = std::sin(angle);
        Quaternionf blended = q1 * std::sin((1.0f - t) * angle) + target * std::sin(t * angle);
        return Quaternionf(blended.x / sine, blended.y / sine, blended.z / sine, blended.w / sine);
    }

    if (Dot(q1, target) < 0.0f)
        target = -target;
    return Normalize(q1 + (target - q1) * t);
}

float QuaternionAngle(const Quaternionf& q1, const Quaternionf& q2)
{
    return 2.0f * std::acos(std::min(std::fabs(Dot(q1, q2)), 1.0f));
}
