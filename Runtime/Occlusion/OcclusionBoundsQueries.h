#pragma once

#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"

#include <cstdint>

// What the engine asks of a camera query's result after it: whether a box can be seen in its depth buffer, and
// which spheres (light ranges) can reach a cluster the camera saw.

// Mode bit asking whether the box is wholly visible.
constexpr int32_t kBoxTestFully = 1;

// 0 hidden, 1 visible, 3 visible and wholly visible (mode bit 0 only). An invalid buffer sees every box.
int32_t TestBoxVisibility(const VisibleDepthBuffer* buffer, const float minimum[3], const float maximum[3],
                          int32_t mode, float* area);

// Spheres are (centre x, y, z, radius). Lists into output the indices (of the index list's entries, or 0..count-1)
// of the spheres that may touch a visible cluster; a sphere that cannot be placed in the data is kept. The output
// may share the index list's storage: each index is read before anything is written at or past its position.
// Result 0, 2 (output too small, or no scratch: nothing tested), 3 (an index out of range: the loop stops) or 6.
int32_t QuerySphereVisibility(OcclusionQueryContext* context, OcclusionIndexList* output, const float* spheres,
                              int32_t sphereCount, const OcclusionIndexList* visibleClusters,
                              const OcclusionIndexList* indices);
