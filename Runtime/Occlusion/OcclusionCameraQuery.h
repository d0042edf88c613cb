#pragma once

#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <cstdint>

// The occlusion run time's entry for one camera: which objects of the bound data the camera sees, and the depth of
// the space it sees per pixel. Everything lives in the context's block; the answer is a result code (0 success, 2
// out of room, 3 bad arguments, 5 the camera outside the data, 6 no data, 7 missing state).

constexpr uint32_t kQueryFlagRayMode = 0x4;
constexpr uint32_t kQueryFlagNoStaticCulling = 0x8;
constexpr int32_t kOcclusionResultNoData = 6;

// A context at the start of a query block, its arena over the rest, bound to the data (none: every query answers 6).
OcclusionQueryContext* CreateQueryContext(void* block, const OcclusionData* data);

int32_t QueryCameraVisibility(OcclusionQueryContext* context, uint32_t flags, VisibilityResult* result,
                              const OcclusionCamera* camera, float margin, float lodScale,
                              const OcclusionQueryParameters* parameters, int32_t jobIndex, int32_t jobCount,
                              int32_t columnCount);

// Joins a job's buffer into the target: an invalid source changes nothing, an invalid target becomes a copy.
void MergeVisibleDepthBuffers(VisibleDepthBuffer* target, const VisibleDepthBuffer* source);
// Both valid: the larger far depth, the union of the rectangles, the larger value per pixel inside the source's.
void MaxMergeVisibleDepthBuffer(VisibleDepthBuffer* target, const VisibleDepthBuffer* source);
