#pragma once

#include <cmath>

// Three floats x, y, z: positions, directions and scales, all in 32-bit arithmetic.
struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3f operator-(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}
inline Vector3f operator*(const Vector3f& v, float s)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
inline Vector3f operator*(float s, const Vector3f& v)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
inline Vector3f operator/(const Vector3f& v, float s)
{
    return Vector3f(v.x / s, v.y / s, v.z / s);
}
inline bool operator==(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Vector3f& a, const Vector3f& b)
{
    return !(a == b);
}

inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
// Below this length a vector has no usable direction.
inline constexpr float kVectorEpsilon = 0.00001f;

inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a * (1.0f - t) + b * t;
}

// Divides by the length without checking it; callers that may pass a zero vector use NormalizeSafe.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f())
{
    float length = Magnitude(v);
    return length > 0.00001f ? v / length : fallback;
}

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVector(const Vector3f& n);

// Moves current toward target by at most maxDistance; reaches the target exactly when it is close enough.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);

// Makes the normal unit length and the tangent a unit vector perpendicular to it.
void OrthoNormalize(Vector3f* normal, Vector3f* tangent);
// As above, and makes the binormal a unit vector perpendicular to both.
void OrthoNormalize(Vector3f* normal, Vector3f* tangent, Vector3f* binormal);

// Normalises without losing precision on very small or very large vectors. Returns the direction and
// stores 1 / |v| in reciprocalLength; a zero vector gives (0, 1, 0) and a reciprocal length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float& reciprocalLength);

static_assert(sizeof(Vector3f) == 3 * sizeof(float), "Vector3f must stay three packed floats");
