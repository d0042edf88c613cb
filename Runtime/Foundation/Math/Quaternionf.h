#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

class Matrix3x3f;

// Rotation as a unit quaternion x, y, z, w (stored as "Quaternionf"); the identity is (0, 0, 0, 1).
// q1 * q2 rotates by q2 first, then by q1. Operations assume unit quaternions unless they say otherwise.
struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

static_assert(sizeof(Quaternionf) == 4 * sizeof(float), "Quaternionf must stay four packed floats");

// Hamilton product.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline Quaternionf operator*(float s, const Quaternionf& q)
{
    return q * s;
}
inline bool operator==(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    float length = Magnitude(q);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
// The inverse of a unit quaternion.
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// Rotation matrix of a unit quaternion, without translation and with m33 = 1. Inline because transforms
// convert rotations in bulk.
inline void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    float x2 = q.x * q.x, y2 = q.y * q.y, z2 = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float* m = out.m_Data;
    m[0] = 1.0f - 2.0f * (y2 + z2);
    m[1] = 2.0f * (xy + wz);
    m[2] = 2.0f * (xz - wy);
    m[3] = 0.0f;
    m[4] = 2.0f * (xy - wz);
    m[5] = 1.0f - 2.0f * (x2 + z2);
    m[6] = 2.0f * (yz + wx);
    m[7] = 0.0f;
    m[8] = 2.0f * (xz + wy);
    m[9] = 2.0f * (yz - wx);
    m[10] = 1.0f - 2.0f * (x2 + y2);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// v rotated by the matrix of q.
Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v);
// Unit quaternion of a rotation matrix.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m);

// Spherical interpolation on the shorter arc; t is not limited, and falls back to a normalised linear
// interpolation when the quaternions are close.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
// Angle in radians between two rotations; 0 for q and -q.
float QuaternionAngle(const Quaternionf& q1, const Quaternionf& q2);
