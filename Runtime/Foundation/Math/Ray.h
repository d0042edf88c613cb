#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// Origin followed by direction. The direction is never normalised here: every distance t along a ray is
// measured in lengths of the given direction.
struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}

    Vector3f GetPoint(float t) const { return origin + direction * t; }
};
