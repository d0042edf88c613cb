#pragma once

// Two floats x, y: texture coordinates, screen positions and planar helpers.
struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator-(const Vector2f& v)
{
    return Vector2f(-v.x, -v.y);
}
inline Vector2f operator*(const Vector2f& v, float s)
{
    return Vector2f(v.x * s, v.y * s);
}
inline Vector2f operator*(float s, const Vector2f& v)
{
    return Vector2f(v.x * s, v.y * s);
}
inline Vector2f operator/(const Vector2f& v, float s)
{
    return Vector2f(v.x / s, v.y / s);
}
inline bool operator==(const Vector2f& a, const Vector2f& b)
{
    return a.x == b.x && a.y == b.y;
}
inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

static_assert(sizeof(Vector2f) == 2 * sizeof(float), "Vector2f must stay two packed floats");
