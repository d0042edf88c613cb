#include "Runtime/Culling/SceneCulling.h"

#include "Runtime/Culling/OcclusionModuleInterface.h"

#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <algorithm>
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
    OcclusionModuleInterface* occlusion;
    const VisibleDepthBuffer* occlusionBuffer;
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
    if (*job.occlusionEnabled && job.occlusion) {
        // What the camera's occlusion buffer hides instead of the planes.
        FilterNodes(input, *job.list, batch.start, batch.count, survivors);
        job.occlusion->CullBoundsList(job.list->bounds, job.occlusionBuffer, survivors);
        CullNodesByLayerDistance(input, *job.list, survivors);
    } else {
        survivors.count = CullBatch(input, *job.list, batch.start, batch.count, survivors.indices);
    }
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
    if (job->listIndex == kNodeListStatic && *job->occlusionEnabled) {
        FilterOcclusionResults(*job->input, *job->list, *job->output);
        DeleteWithLabel(job, kMemTempJobAlloc);
        return;
    }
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
    OcclusionModuleInterface* occlusion = output.occlusionEnabled ? GetOcclusionModuleInterface() : nullptr;
    const VisibleDepthBuffer* occlusionBuffer =
        occlusion ? occlusion->GetVisibleDepthBuffer(output.occlusionVisibility) : nullptr;
    for (int i = 0; i < kNodeListCount; ++i) {
        const CullingNodeList& list = input.nodeLists[i];
        IndexList& visible = output.visible[i];
        // The occlusion queries may still be writing the static list.
        if (!(i == kNodeListStatic && occlusion))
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
        job->occlusion = occlusion;
        job->occlusionBuffer = occlusionBuffer;
        job->listIndex = i;
        job->output = &visible;
        if (i == kNodeListStatic && occlusion) {
            job->batches[0] = JobRangeSlice{0, list.count, 1};
            job->batchCount = 1;
        } else {
            job->batchCount = SplitJobRange(job->batches, list.count, kMinimumNodesPerCullingBatch);
        }
        SubmitJobRangeToList(group, CullNodeListJob, job, static_cast<unsigned int>(job->batchCount), dependency,
                             CombineNodeListJob);
    }
}

void CullNodeListsAndWait(const CameraCullingInput& input, CameraCullingOutput& output, const JobTicket& dependency)
{
    // The lists could only start after the dependency anyway. Waiting for it here keeps this thread running its jobs
    // and wakes it the moment it completes; then the lists' batches are ready at once and this thread runs its share.
    // Chained after it instead, the thread would sleep until the group's last job, woken only after every hand-over
    // between workers, each one a late wake-up on a loaded machine.
    JobTicket before = dependency;
    WaitForJobTicket(before);
    JobTicketListSlot group;
    BeginJobTicketList(group, static_cast<unsigned int>(CountNonEmptyNodeLists(input)));
    ScheduleNodeCulling(group, JobTicket(), input, output);
    CombineJobTicketList(group);
    WaitForJobTicket(group.ticket);
}

void FilterOcclusionResults(const CameraCullingInput& input, const CullingNodeList& list, IndexList& indices)
{
    const bool distanceTest =
        input.cullDistanceMode == kCullDistancePlanar || input.cullDistanceMode == kCullDistanceSpherical;
    const int32_t count = std::clamp(indices.count, 0, indices.capacity);
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = indices.indices[i];
        // The query's indices come from baked data: one past the node list names nothing.
        if (index < 0 || index >= list.count)
            continue;
        const CullingNode& node = list.nodes[index];
        if (!NodePassesFilter(input, node))
            continue;
        if (distanceTest && !PassesLayerCullDistance(input, node.layer, list.bounds[index]))
            continue;
        indices.indices[written++] = index;
    }
    indices.count = written;
}

namespace {
constexpr int kMaxOcclusionQueryJobs = 6;

struct OcclusionQueryJobRecord
{
    OcclusionModuleInterface* occlusion;
    const CameraCullingInput* input;
    CameraCullingOutput* output;
    void* results[kMaxOcclusionQueryJobs];
    uint8_t outside[kMaxOcclusionQueryJobs];
    int32_t jobCount;
};

void OcclusionQueryJob(void* userData, unsigned int jobIndex)
{
    OcclusionQueryJobRecord& record = *static_cast<OcclusionQueryJobRecord*>(userData);
    record.outside[jobIndex] =
        record.occlusion->QueryVisibility(record.results[jobIndex], *record.input, record.input->occlusionQueryFlags,
                                          static_cast<int>(jobIndex), record.jobCount)
            ? 1
            : 0;
}

void OcclusionQueriesDone(void* userData)
{
    OcclusionQueryJobRecord* record = static_cast<OcclusionQueryJobRecord*>(userData);
    bool outside = false;
    for (int32_t j = 0; j < record->jobCount; ++j)
        outside = outside || record->outside[j] != 0;
    // A camera outside the data is culled by its planes, every list alike.
    if (outside)
        record->output->occlusionEnabled = 0;
    else
        record->occlusion->MergeVisibilityResults(record->output->visible[kNodeListStatic],
                                                  record->input->occlusionData, record->results, record->jobCount);
    for (int32_t j = 1; j < record->jobCount; ++j)
        record->occlusion->DestroyVisibilityResult(record->results[j], true, kMemTempJobAlloc);
    DeleteWithLabel(record, kMemTempJobAlloc);
}
} // namespace

void ScheduleOcclusionQueries(JobTicket& ticket, const CameraCullingInput& input, CameraCullingOutput& output)
{
    if (!output.occlusionEnabled)
        return;
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    OcclusionQueryJobRecord* record =
        occlusion && output.occlusionVisibility ? NewWithLabel<OcclusionQueryJobRecord>(kMemTempJobAlloc) : nullptr;
    if (!record) {
        output.occlusionEnabled = 0;
        return;
    }
    record->occlusion = occlusion;
    record->input = &input;
    record->output = &output;
    record->results[0] = output.occlusionVisibility;
    record->outside[0] = 0;
    record->jobCount = 1;
    const int jobs = GetJobWorkerCount() >= 3 && !input.occlusionCallback ? kMaxOcclusionQueryJobs : 1;
    for (int j = 1; j < jobs; ++j) {
        void* result = occlusion->CreateVisibilityResult(input.occlusionData, nullptr, kMemTempJobAlloc);
        if (!result)
            break;
        record->results[j] = result;
        record->outside[j] = 0;
        record->jobCount = j + 1;
    }
    SubmitJobRange(ticket, OcclusionQueryJob, record, static_cast<unsigned int>(record->jobCount),
                   OcclusionQueriesDone);
}

void SetCameraOcclusion(CameraCullingInput& input, CameraCullingOutput& output, const void* data,
                        const void* portalStates)
{
    ReleaseCameraOcclusion(output);
    OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface();
    IndexList& statics = output.visible[kNodeListStatic];
    if (!occlusion || !data || !statics.indices || statics.capacity < occlusion->GetStaticObjectCount(data))
        data = nullptr;
    input.occlusionData = data;
    input.portalStates = data ? static_cast<const uint8_t*>(portalStates) : nullptr;
    input.occlusionCallback = nullptr;
    input.occlusionQueryFlags = 2;
    input.occlusionMargin = 0.0f;
    if (!data)
        return;
    output.occlusionVisibility = occlusion->CreateVisibilityResult(data, statics.indices, kMemCulling);
    output.occlusionEnabled = output.occlusionVisibility ? 1 : 0;
}

void ReleaseCameraOcclusion(CameraCullingOutput& output)
{
    if (output.occlusionVisibility)
        if (OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface())
            occlusion->DestroyVisibilityResult(output.occlusionVisibility, false, kMemCulling);
    output.occlusionVisibility = nullptr;
    output.occlusionEnabled = 0;
}
