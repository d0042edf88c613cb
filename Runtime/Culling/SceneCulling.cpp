#include "Runtime/Culling/SceneCulling.h"

#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cmath>
#include <cstring>

bool SetCullingPlanes(CameraCullingInput& input, const Plane* planes, int count)
{
    input.planeCount = 0;
    input.paddedPlaneCount = 0;
    if (count < 0 || count > kMaxCullingPlanes || (count > 0 && !planes)) {
        ORBEL_ERROR("Culling plane count out of range");
        return false;
    }
    for (int i = 0; i < count; ++i)
        input.planes[i] = planes[i];
    input.planeCount = count;
    input.paddedPlaneCount = PlanesToSimdGroups(input.planes, count, input.planeGroups);
    return true;
}

bool NodePassesFilter(const CameraCullingInput& input, const CullingNode& node)
{
    // Layers come from scene data: one outside 0..31 is in no mask.
    if (node.layer < 0 || node.layer >= kCullingLayerCount || (input.layerMask & (1u << node.layer)) == 0)
        return false;
    if (!node.source || node.pendingRemoval || node.disabled)
        return false;
    if (node.lodMask == 0)
        return true;
    // A group the camera has no mask for is drawn rather than lost.
    if (node.lodArray >= kLODVisibilityArrayCount || !input.lodVisibility[node.lodArray] ||
        node.lodGroup >= input.lodVisibilityCount[node.lodArray])
        return true;
    return (input.lodVisibility[node.lodArray][node.lodGroup] & (node.lodMask & 0xFFu)) != 0;
}

bool PassesLayerCullDistance(const CameraCullingInput& input, int layer, const AABB& bounds)
{
    if (layer < 0 || layer >= kCullingLayerCount)
        return true;
    const float distance = input.layerCullDistances[layer];
    if (input.cullDistanceMode == kCullDistancePlanar) {
        const Plane plane(input.planarNormal, distance);
        return IntersectAABBPlanes(bounds, &plane, 1);
    }
    if (input.cullDistanceMode == kCullDistanceSpherical) {
        if (distance == 0.0f)
            return true;
        const Vector3f delta = bounds.m_Center - input.cameraPosition;
        return !(Dot(delta, delta) > distance * distance);
    }
    return true;
}

void FilterNodes(const CameraCullingInput& input, const CullingNodeList& list, int start, int count, IndexList& out)
{
    int32_t written = 0;
    for (int32_t i = start; i < start + count; ++i) {
        if (NodePassesFilter(input, list.nodes[i]))
            out.indices[written++] = i;
    }
    out.count = written;
}

void CullNodesByPlanes(const CameraCullingInput& input, const AABB* bounds, IndexList& indices)
{
    int32_t written = 0;
    for (int32_t i = 0; i < indices.count; ++i) {
        const int32_t index = indices.indices[i];
        if (!BoundsOutsidePlaneGroups(input, bounds[index]))
            indices.indices[written++] = index;
    }
    indices.count = written;
}

void CullNodesByLayerDistance(const CameraCullingInput& input, const CullingNodeList& list, IndexList& indices)
{
    if (input.cullDistanceMode != kCullDistancePlanar && input.cullDistanceMode != kCullDistanceSpherical)
        return;
    int32_t written = 0;
    for (int32_t i = 0; i < indices.count; ++i) {
        const int32_t index = indices.indices[i];
        if (PassesLayerCullDistance(input, list.nodes[index].layer, list.bounds[index]))
            indices.indices[written++] = index;
    }
    indices.count = written;
}

int CountNonEmptyNodeLists(const CameraCullingInput& input)
{
    int lists = 0;
    for (const CullingNodeList& list : input.nodeLists)
        lists += list.count > 0 ? 1 : 0;
    return lists;
}

namespace {
// One list's culling: its batches write into their own slices of the output list, the completion closes
// the gaps between them.
struct NodeListCullingJob
{
    const CameraCullingInput* input;
    const CullingNodeList* list;
    const uint8_t* occlusionEnabled;
    int32_t listIndex;
    IndexList* output;
    JobRangeSlice batches[kMaxJobBatches];
    int32_t survivors[kMaxJobBatches];
    int32_t batchCount;
};

// The three tests in one pass over the batch: the same survivors, in the same order, as running them one
// after another, without writing and re-reading the index list between them.
int32_t CullBatch(const CameraCullingInput& input, const CullingNodeList& list, int32_t start, int32_t count,
                  int32_t* out)
{
    const bool distanceTest =
        input.cullDistanceMode == kCullDistancePlanar || input.cullDistanceMode == kCullDistanceSpherical;
    int32_t written = 0;
    for (int32_t i = start; i < start + count; ++i) {
        const CullingNode& node = list.nodes[i];
        if (!NodePassesFilter(input, node) || BoundsOutsidePlaneGroups(input, list.bounds[i]))
            continue;
        if (distanceTest && !PassesLayerCullDistance(input, node.layer, list.bounds[i]))
            continue;
        out[written++] = i;
    }
    return written;
}

void CullNodeListJob(void* userData, unsigned int batchIndex)
{
    NodeListCullingJob& job = *static_cast<NodeListCullingJob*>(userData);
    const JobRangeSlice& batch = job.batches[batchIndex];
    // The static list's visible set comes from the occlusion queries when they ran.
    if (job.listIndex == kNodeListStatic && *job.occlusionEnabled) {
        job.survivors[batchIndex] = 0;
        return;
    }
    const CameraCullingInput& input = *job.input;
    IndexList survivors(job.output->indices + batch.start, 0, batch.count);
    survivors.count = CullBatch(input, *job.list, batch.start, batch.count, survivors.indices);
    if (input.customCull) {
        input.customCull(job.list->nodes, job.list->bounds, survivors, input.customCullUserData);
        if (survivors.count < 0 || survivors.count > batch.count)
            survivors.count = 0;
    }
    job.survivors[batchIndex] = survivors.count;
}

void CombineNodeListJob(void* userData)
{
    NodeListCullingJob* job = static_cast<NodeListCullingJob*>(userData);
    int32_t total = 0;
    for (int32_t b = 0; b < job->batchCount; ++b) {
        int32_t* from = job->output->indices + job->batches[b].start;
        if (from != job->output->indices + total)
            std::memmove(job->output->indices + total, from, sizeof(int32_t) * static_cast<size_t>(job->survivors[b]));
        total += job->survivors[b];
    }
    job->output->count = total;
    DeleteWithLabel(job, kMemTempJobAlloc);
}
} // namespace

void ScheduleNodeCulling(JobTicketListSlot& group, const JobTicket& dependency, const CameraCullingInput& input,
                         CameraCullingOutput& output)
{
    for (int i = 0; i < kNodeListCount; ++i) {
        const CullingNodeList& list = input.nodeLists[i];
        IndexList& visible = output.visible[i];
        visible.count = 0;
        if (list.count <= 0)
            continue;
        if (!list.nodes || !list.bounds || !visible.indices || visible.capacity < list.count) {
            ORBEL_ERROR("Culling output list has no room for its node list");
            continue;
        }
        NodeListCullingJob* job = NewWithLabel<NodeListCullingJob>(kMemTempJobAlloc);
        if (!job)
            continue;
        job->input = &input;
        job->list = &list;
        job->occlusionEnabled = &output.occlusionEnabled;
        job->listIndex = i;
        job->output = &visible;
        if (i == kNodeListStatic && output.occlusionEnabled) {
            job->batches[0] = JobRangeSlice{0, list.count, 1};
            job->batchCount = 1;
        } else {
            job->batchCount = SplitJobRange(job->batches, list.count, kMinimumNodesPerCullingBatch);
        }
        SubmitJobRangeToList(group, CullNodeListJob, job, static_cast<unsigned int>(job->batchCount), dependency,
                             CombineNodeListJob);
    }
}

void CullNodeListsAndWait(const CameraCullingInput& input, CameraCullingOutput& output)
{
    JobTicketListSlot group;
    BeginJobTicketList(group, static_cast<unsigned int>(CountNonEmptyNodeLists(input)));
    ScheduleNodeCulling(group, JobTicket(), input, output);
    CombineJobTicketList(group);
    WaitForJobTicket(group.ticket);
}
