#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

// Barycentric weights (wa, wb, wc) of p in the triangle a, b, c, summing to 1; computed in the plane that
// the triangle's normal is most perpendicular to.
Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);

// The x and y of a x b scaled to length s, or (0, 0) when they are both 0.
Vector2f NormalizedCrossXY(const Vector3f& a, const Vector3f& b, float s);
