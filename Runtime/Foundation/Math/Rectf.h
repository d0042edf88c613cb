#pragma once

// Axis-aligned rectangle: lower-left corner (x, y), width and height. Stored as "Rectf" with the four floats
// in this order.
struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    bool IsZero() const { return x == 0.0f && y == 0.0f && width == 0.0f && height == 0.0f; }
};

inline bool operator==(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rectf& a, const Rectf& b)
{
    return !(a == b);
}

static_assert(sizeof(Rectf) == 4 * sizeof(float), "Rectf must stay four packed floats");
