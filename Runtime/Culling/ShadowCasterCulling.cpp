#include "Runtime/Culling/ShadowCasterCulling.h"

#include "Runtime/Culling/OcclusionModuleInterface.h"
#include "Runtime/Culling/PerObjectLights.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <algorithm>

bool IsShadowCasterCandidate(const CameraCullingInput& camera, const CullingNode& node, const AABB& bounds,
                             const ActiveLight& light, bool lightSkipsLightmapped)
{
    const RenderNodeSource* source = node.source;
    if (!source || !source->m_CastShadows)
        return false;
    if (lightSkipsLightmapped && source->m_LightmapIndex != kNoLightmapIndex)
        return false;
    if (node.layer < 0 || node.layer >= kCullingLayerCount || (light.cullingMask & (1u << node.layer)) == 0)
        return false;
    const float distance = camera.layerCullDistances[node.layer];
    if (distance == 0.0f)
        return true;
    if (camera.cullDistanceMode == kCullDistanceSpherical) {
        const Vector3f delta = bounds.m_Center - camera.cameraPosition;
        return Dot(delta, delta) <= distance * distance;
    }
    if (camera.cullDistanceMode == kCullDistancePlanar) {
        const Plane plane(camera.planarNormal, camera.planarBaseDistance + distance);
        return IntersectAABBPlanes(bounds, &plane, 1);
    }
    return false;
}

namespace {
template <typename Test>
void CompactCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                    bool lightSkipsLightmapped, IndexList& indices, Test test)
{
    int32_t written = 0;
    for (int32_t i = 0; i < indices.count; ++i) {
        const int32_t index = indices.indices[i];
        if (index < 0 || index >= list.count)
            continue;
        const CullingNode& node = list.nodes[index];
        const AABB& bounds = list.bounds[index];
        if (IsShadowCasterCandidate(camera, node, bounds, light, lightSkipsLightmapped) && test(node, bounds))
            indices.indices[written++] = index;
    }
    indices.count = written;
}
} // namespace

void CullDirectionalShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list,
                                  const ActiveLight& light, bool lightSkipsLightmapped, IndexList& indices)
{
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [](const CullingNode&, const AABB&) { return true; });
}

void CullPointShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                            bool lightSkipsLightmapped, IndexList& indices)
{
    const Sphere sphere(light.worldPosition, light.range);
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [&](const CullingNode&, const AABB& bounds) { return IntersectAABBSphere(bounds, sphere); });
}

void CullSpotShadowCasters(const CameraCullingInput& camera, const CullingNodeList& list, const ActiveLight& light,
                           bool lightSkipsLightmapped, IndexList& indices)
{
    CompactCasters(camera, list, light, lightSkipsLightmapped, indices,
                   [&](const CullingNode& node, const AABB& bounds) {
                       return IntersectAABBPlanes(bounds, camera.planes, camera.planeCount) &&
                              !IsNodeOutsideSpotLight(light, node.source->m_LocalAABB, node.source->m_WorldMatrix);
                   });
}

void CullBoundsRangeByPlanes(const AABB* bounds, int start, int count, const Plane* planes, int planeCount,
                             IndexList& out)
{
    int32_t written = 0;
    for (int32_t i = start; i < start + count; ++i) {
        if (IntersectAABBPlanes(bounds[i], planes, planeCount))
            out.indices[written++] = i;
    }
    out.count = written;
}

bool IsInsideShadowVolume(const AABB& bounds, const ShadowCullingVolume& volume)
{
    if (!volume.spherical)
        return IntersectAABBPlanes(bounds, &volume.plane, 1);
    const Vector3f delta = bounds.m_Center - volume.centre;
    if (Dot(delta, delta) < volume.innerRadius * volume.innerRadius)
        return true;
    return IntersectAABBSphere(bounds, Sphere(volume.centre, volume.radius));
}

namespace {
// The caster queries of one light: one entry per batch of every list, each writing its own slice of its list's
// output.
struct ShadowCasterQueryJobs
{
    struct Entry
    {
        int32_t list;
        int32_t jobIndex;
        JobRangeSlice batch;
        int32_t kept;
    };

    OcclusionModuleInterface* bridge = nullptr;
    OcclusionShadowCasterJob lists[kNodeListCount];
    Entry entries[kNodeListCount * kMaxJobBatches];
    int32_t entryCount = 0;
};

void RunShadowCasterQuery(void* userData, unsigned int index)
{
    ShadowCasterQueryJobs& jobs = *static_cast<ShadowCasterQueryJobs*>(userData);
    ShadowCasterQueryJobs::Entry& entry = jobs.entries[index];
    entry.kept = jobs.bridge->QueryShadowCasterBatch(jobs.lists[entry.list], entry.batch, entry.jobIndex);
}

// The world bounds of the camera's visible nodes outside the static list: receivers the data does not hold.
std::vector<AABB> VisibleDynamicBounds(const CameraCullingInput& camera, const CameraCullingOutput& output)
{
    std::vector<AABB> boxes;
    for (int list = kNodeListStatic + 1; list < kNodeListCount; ++list) {
        const CullingNodeList& nodes = camera.nodeLists[list];
        const IndexList& visible = output.visible[list];
        for (int32_t i = 0; nodes.bounds && visible.indices && i < visible.count; ++i)
            if (visible.indices[i] >= 0 && visible.indices[i] < nodes.count)
                boxes.push_back(nodes.bounds[visible.indices[i]]);
    }
    return boxes;
}
} // namespace

bool CullDirectionalShadowCastersByOcclusion(const CameraCullingInput& camera, const CameraCullingOutput& output,
                                             const ActiveLight& light, const Vector3f& direction,
                                             std::vector<int32_t> (&survivors)[kNodeListCount])
{
    OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
    if (!bridge || !output.occlusionEnabled || !output.occlusionVisibility || !camera.occlusionData)
        return false;
    void* culler = bridge->CreateShadowCasterCuller();
    if (!culler)
        return false;
    const std::vector<AABB> receivers = VisibleDynamicBounds(camera, output);
    if (bridge->PrepareShadowCasters(culler, output.occlusionVisibility, camera, direction, receivers.data(),
                                     static_cast<int>(receivers.size())) != 0) {
        bridge->FreeShadowCasterCuller(culler);
        return false;
    }

    ShadowCasterQueryJobs jobs;
    jobs.bridge = bridge;
    std::vector<int32_t> outputs[kNodeListCount];
    for (int list = 0; list < kNodeListCount; ++list) {
        const CullingNodeList& nodes = camera.nodeLists[list];
        // The static list's batches are the data's shares, which may name objects past the list: room for both.
        const int32_t items = list == kNodeListStatic
                                  ? std::max(nodes.count, bridge->GetStaticObjectCount(camera.occlusionData))
                                  : nodes.count;
        if (items <= 0 || !nodes.nodes || !nodes.bounds)
            continue;
        outputs[list].resize(static_cast<size_t>(items));
        jobs.lists[list] = {&camera, culler, list, outputs[list].data()};
        JobRangeSlice batches[kMaxJobBatches];
        const int batchCount = SplitJobRange(batches, items, kMinimumNodesPerCullingBatch);
        for (int b = 0; b < batchCount; ++b)
            jobs.entries[jobs.entryCount++] = {list, b, batches[b], 0};
    }
    JobTicket ticket;
    SubmitJobRange(ticket, RunShadowCasterQuery, &jobs, static_cast<unsigned int>(jobs.entryCount), nullptr);
    WaitForJobTicket(ticket);
    bridge->FreeShadowCasterCuller(culler);

    for (int list = 0; list < kNodeListCount; ++list)
        survivors[list].clear();
    for (int32_t e = 0; e < jobs.entryCount; ++e) {
        const ShadowCasterQueryJobs::Entry& entry = jobs.entries[e];
        const int32_t* kept = outputs[entry.list].data() + entry.batch.start;
        survivors[entry.list].insert(survivors[entry.list].end(), kept, kept + std::max(entry.kept, 0));
    }
    for (int list = 0; list < kNodeListCount; ++list) {
        std::vector<int32_t>& indices = survivors[list];
        IndexList candidates(indices.data(), static_cast<int32_t>(indices.size()),
                             static_cast<int32_t>(indices.size()));
        CullDirectionalShadowCasters(camera, camera.nodeLists[list], light, false, candidates);
        indices.resize(static_cast<size_t>(candidates.count));
    }
    return true;
}
