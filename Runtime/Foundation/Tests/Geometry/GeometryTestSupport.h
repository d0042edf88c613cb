#pragma once

#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Tests/Support/MathChecks.h"

#include <ostream>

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
