#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Utilities/RaycastInterface.h"

#include <cstdint>

// The box around every start and end point of the rays, empty (+infinity, -infinity) for none. A coordinate
// replaces a corner only when strictly beyond it, so a NaN never enters the box.
MinMaxBounds CalculateBatchRayBounds(const dynamic_array<BatchRaycastRay>& rays);

// Whether the box around the ray touches or overlaps any of the count boxes from `boxes` on; false for none, and
// for a ray with a NaN coordinate.
bool BatchRayOverlapsAnyAABB(const BatchRaycastRay& ray, const AABB* boxes, uint32_t count);
