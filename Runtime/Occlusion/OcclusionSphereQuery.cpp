#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Runtime/Occlusion/OcclusionKdWalker.h"
#include "Runtime/Occlusion/OcclusionPointLocation.h"
#include "Runtime/Occlusion/OcclusionReachability.h"

#include <algorithm>

namespace {
// The cluster a search from the point starts at, or -1 when the point cannot be placed in a cluster. A cell with a
// run of clusters starts from the run's first cluster.
int32_t StartCluster(OcclusionQueryContext* context, const float point[3], uint32_t clusterCount)
{
    const OcclusionData* data = context->data;
    const OcclusionLocation location = LocatePoint(data, point);
    if (location.tile < 0 || location.cell < 0)
        return -1;
    const OcclusionTileRef ref = GetTile(context, uint32_t(location.tile));
    if (!ref.tile)
        return -1;
    const int32_t field = TileCellCluster(ref.tile, uint32_t(location.cell));
    if (field < 0)
        return -1;
    const uint8_t* cell = OcclusionRecordTable(ref.tile, kTileCells) + size_t(location.cell) * kTileCellBytes;
    uint32_t cluster = uint32_t(field);
    if (OcclusionWordAt(cell, kCellClusterCount) > 0) {
        const uint32_t widths = OcclusionHeaderWord(data, kHeaderStreamWidths);
        const uint32_t* stream = reinterpret_cast<const uint32_t*>(OcclusionHeaderTable(data, kHeaderClusterStream));
        if (!stream || cluster >= OcclusionHeaderWord(data, kHeaderClusterStreamCount))
            return -1;
        cluster = OcclusionStreamEntry(stream, (widths >> kStreamWidthClusterFirstShift) & 31,
                                       (widths >> kStreamWidthClusterRunShift) & 31, cluster)
                      .first;
    }
    return cluster < clusterCount ? int32_t(cluster) : -1;
}
} // namespace

int32_t QuerySphereVisibility(OcclusionQueryContext* context, OcclusionIndexList* output, const float* spheres,
                              int32_t sphereCount, const OcclusionIndexList* visibleClusters,
                              const OcclusionIndexList* indices)
{
    QueryScope scope;
    BeginQueryScope(&scope, context, 0);
    if (!context->data) {
        EndQueryScope(&scope);
        return kOcclusionResultNoData;
    }
    SetIndexListCount(output, 0);
    const uint32_t clusterCount = GetOcclusionClusterCount(context->data);
    uint32_t* visible = BitSetFromIndexList(&scope, clusterCount, visibleClusters);
    ClusterSearch* search =
        visible ? static_cast<ClusterSearch*>(ScopeAllocate(&scope, sizeof(ClusterSearch))) : nullptr;
    if (!search || !InitClusterSearch(search, &scope, 0)) {
        scope.result = kOcclusionResultOutOfMemory;
        EndQueryScope(&scope);
        return kOcclusionResultOutOfMemory;
    }
    const int32_t tests =
        std::max(0, indices ? std::min(IndexListCapacity(indices), IndexListCount(indices)) : sphereCount);
    for (int32_t k = 0; k < tests; ++k) {
        const int32_t index = indices ? IndexListData(indices)[k] : k;
        if (index < 0 || index >= sphereCount) {
            scope.result = kOcclusionResultBadArguments;
            break;
        }
        const float* sphere = spheres + size_t(index) * 4;
        const int32_t start = StartCluster(context, sphere, search->clusterCount);
        if (start >= 0 && !ClusterReachable(search, nullptr, visible, uint32_t(start), sphere, sphere[3], nullptr))
            continue;
        AppendIndex(output, index);
    }
    if (IndexListCount(output) > IndexListCapacity(output) && scope.result == kOcclusionResultOk)
        scope.result = kOcclusionResultOutOfMemory;
    const int32_t code = scope.result;
    EndQueryScope(&scope);
    return code;
}
