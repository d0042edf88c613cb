#include "Runtime/Occlusion/OcclusionCameraQuery.h"

#include "Runtime/Occlusion/OcclusionGeometry.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace {
bool ValidJobSplit(int32_t jobIndex, int32_t jobCount, int32_t columnCount)
{
    if (jobCount < 1 || jobCount > int32_t(kOcclusionMaxJobs) || jobIndex < 0 || jobIndex >= jobCount)
        return false;
    if (columnCount < 0 || columnCount > 4)
        return false;
    return columnCount == 0 || (jobCount % columnCount == 0 && jobCount / columnCount <= 4);
}

// A multiple of the identity in the upper 3 x 3 (an all-zero matrix included), a matrix that is not finite, or one
// that cannot be inverted: no camera looks through it.
bool DegenerateCamera(const OcclusionCamera* camera)
{
    const float* m = camera->matrix;
    for (int at = 0; at < 16; ++at)
        if (!std::isfinite(m[at]))
            return true;
    if (camera->parametric == 0) {
        const bool diagonal = m[0] == m[5] && m[5] == m[10];
        const bool offDiagonal = m[1] == 0 && m[2] == 0 && m[4] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0;
        if (diagonal && offDiagonal)
            return true;
    }
    const float determinant = Determinant4(m);
    return !(std::isfinite(determinant) && determinant != 0);
}

void RunPortalMode(QueryScope* scope, uint32_t flags, ResultWriter* writer, const PreparedView* view, float lodScale,
                   const OcclusionQueryParameters* parameters)
{
    OcclusionBox empty;
    for (int axis = 0; axis < 3; ++axis)
        empty.min[axis] = kOcclusionUnbounded, empty.max[axis] = -kOcclusionUnbounded;
    PortalTraversal* traversal = BuildPortalTraversal(scope, view, lodScale, parameters);
    if (!traversal)
        return;
    if (scope->result == 0)
        RunPortalTraversal(traversal, writer, !(flags & kQueryFlagNoStaticCulling),
                           (flags & kQueryFlagNearRectangle) != 0, empty, -1);
    ReleasePortalTraversal(traversal);
}
void RunRayMode(QueryScope* scope, ResultWriter* writer, const PreparedView* view,
                const OcclusionQueryParameters* parameters)
{
    RayTraversal* traversal = BuildRayTraversal(scope, view->eye, parameters, view);
    if (!traversal)
        return;
    const int32_t code = RunRayTraversal(traversal, writer);
    if (code != 0)
        scope->result = code;
    ReleaseRayTraversal(traversal);
}
} // namespace

OcclusionQueryContext* CreateQueryContext(void* block, const OcclusionData* data)
{
    OcclusionQueryContext* context = MakeQueryContext(block);
    BindOcclusionData(context, data);
    return context;
}

int32_t QueryCameraVisibility(OcclusionQueryContext* context, uint32_t flags, VisibilityResult* result,
                              const OcclusionCamera* camera, float margin, float lodScale,
                              const OcclusionQueryParameters* parameters, int32_t jobIndex, int32_t jobCount,
                              int32_t columnCount)
{
    QueryScope scope;
    BeginQueryScope(&scope, context, flags);
    if (!context->data) {
        scope.result = kOcclusionResultNoData;
    } else if (!camera || !result || !ValidJobSplit(jobIndex, jobCount, columnCount) || DegenerateCamera(camera) ||
               !std::isfinite(margin)) {
        scope.result = kOcclusionResultBadArguments;
    } else {
        void* storage = ScopeAllocate(&scope, sizeof(PreparedView) + 16);
        if (!storage) {
            scope.result = kOcclusionResultOutOfMemory;
        } else {
            PreparedView* view = AlignOcclusionRecord<PreparedView>(storage);
            BuildPreparedView(view, camera, margin, jobIndex, jobCount, columnCount);
            OcclusionCallback* callback = context->callback;
            if (callback && (flags & kQueryFlagDrawViewVolume))
                DrawViewVolume(view, callback);
            ResultWriter writer{};
            const bool ray = (flags & kQueryFlagRayMode) != 0;
            // Rays need a perspective camera: refused before the outputs are touched.
            if (ray && view->orthographic) {
                scope.result = kOcclusionResultMissingState;
            } else {
                if (BindResultWriter(&writer, &scope, result, view, true)) {
                    if (ray)
                        RunRayMode(&scope, &writer, view, parameters);
                    else
                        RunPortalMode(&scope, flags, &writer, view, lodScale, parameters);
                }
                CloseResultWriter(&writer);
            }
            if (scope.result == 0 && callback && (flags & kQueryFlagDrawDepthPage) && result->outputBuffer)
                DrawDepthPage(result->outputBuffer, callback);
        }
    }
    const int32_t code = scope.result;
    EndQueryScope(&scope);
    return code;
}

void MaxMergeVisibleDepthBuffer(VisibleDepthBuffer* target, const VisibleDepthBuffer* source)
{
    target->farDepth = std::max(target->farDepth, source->farDepth);
    int32_t* to = target->camera.jobRect;
    const int32_t* from = source->camera.jobRect;
    to[0] = std::min(to[0], from[0]), to[1] = std::min(to[1], from[1]);
    to[2] = std::max(to[2], from[2]), to[3] = std::max(to[3], from[3]);
    if (!target->page || !source->page)
        return;
    // Whole 4 x 4 tiles, two at a time, over the source's rectangle clamped to the screen.
    const int32_t tx0 = std::clamp(from[0], 0, 64) >> 2, tx1 = (std::clamp(from[2], 0, 64) + 3) >> 2;
    const int32_t ty0 = std::clamp(from[1], 0, 64) >> 2, ty1 = (std::clamp(from[3], 0, 64) + 3) >> 2;
    for (int32_t ty = ty0; ty < ty1; ++ty)
        for (int32_t tx = tx0 & ~1; tx < tx1; tx += 2) {
            const uint32_t at = uint32_t(16 * (16 * ty + tx));
            for (uint32_t lane = 0; lane < 32; lane += 4) {
                const __m128 merged =
                    _mm_max_ps(_mm_loadu_ps(target->page + at + lane), _mm_loadu_ps(source->page + at + lane));
                _mm_storeu_ps(target->page + at + lane, merged);
            }
        }
}

void MergeVisibleDepthBuffers(VisibleDepthBuffer* target, const VisibleDepthBuffer* source)
{
    if (!target || !source || !source->valid)
        return;
    if (!target->valid)
        CopyVisibleDepthBuffer(target, source);
    else
        MaxMergeVisibleDepthBuffer(target, source);
}
