#pragma once

#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <ostream>

// gtest prints a failing value through the operator found beside its type.
inline std::ostream& operator<<(std::ostream& stream, const Vector3f& v)
{
    return stream << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << "expected " << expected << ", got " << actual;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << "expected " << expected << ", got " << actual;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << "expected " << expected << ", got " << actual;
}

// The six inward planes of the cube [-1, 1]^3, in the order left, right, bottom, top, near, far.
inline void UnitCubePlanes(Plane outPlanes[6])
{
    outPlanes[0] = Plane(Vector3f(1, 0, 0), 1);
    outPlanes[1] = Plane(Vector3f(-1, 0, 0), 1);
    outPlanes[2] = Plane(Vector3f(0, 1, 0), 1);
    outPlanes[3] = Plane(Vector3f(0, -1, 0), 1);
    outPlanes[4] = Plane(Vector3f(0, 0, 1), 1);
    outPlanes[5] = Plane(Vector3f(0, 0, -1), 1);
}
