#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// Centre followed by radius.
struct Sphere
{
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};
