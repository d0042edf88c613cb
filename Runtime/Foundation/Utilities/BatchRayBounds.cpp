#include "Runtime/Foundation/Utilities/BatchRayBounds.h"

namespace {
void AddPoint(MinMaxBounds& bounds, const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < bounds.m_Min[axis])
            bounds.m_Min[axis] = point[axis];
        if (point[axis] > bounds.m_Max[axis])
            bounds.m_Max[axis] = point[axis];
    }
}
} // namespace

MinMaxBounds CalculateBatchRayBounds(const dynamic_array<BatchRaycastRay>& rays)
{
    MinMaxBounds bounds;
    for (const BatchRaycastRay& ray : rays) {
        AddPoint(bounds, ray.start);
        AddPoint(bounds, ray.end);
    }
    return bounds;
}

bool BatchRayOverlapsAnyAABB(const BatchRaycastRay& ray, const AABB* boxes, uint32_t count)
{
    AABB segment;
    for (int axis = 0; axis < 3; ++axis) {
        const float half = (ray.end[axis] - ray.start[axis]) * 0.5f;
        segment.m_Center[axis] = ray.start[axis] + half;
        segment.m_Extent[axis] = half < 0.0f ? -half : half;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (IntersectAABBAABBInclusive(segment, boxes[i]))
            return true;
    return false;
}
