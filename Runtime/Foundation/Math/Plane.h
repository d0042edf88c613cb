#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"

// A normal and a distance: the signed distance of p is dot(normal, p) + distance. The side the normal points
// to (distance zero or more) is inside; frustum planes point into the frustum.
struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

static_assert(sizeof(Plane) == 4 * sizeof(float), "Plane must stay a normal followed by a distance");
