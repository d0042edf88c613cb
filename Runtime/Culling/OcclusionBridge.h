#pragma once

#include "Runtime/Culling/OcclusionModuleInterface.h"

struct OcclusionData;
struct VisibilityResult;

// The occlusion module's bridge object (see OcclusionModuleInterface). Data handles are `OcclusionData` blocks of
// the run time; visibility results are records made by CreateVisibilityResult.
class OcclusionBridge : public OcclusionModuleInterface
{
public:
    void* LoadOcclusionData(const uint8_t* bytes, size_t size) override;
    void UnloadOcclusionData(void* data) override;
    uint32_t GetOcclusionDataSize(const void* data) override;
    int GetStaticObjectCount(const void* data) override;
    uint32_t GetStaticObjectUserIndex(const void* data, int objectIndex) override;
    void* CreateShadowCasterCuller() override;
    void FreeShadowCasterCuller(void* culler) override;
    const VisibleDepthBuffer* GetVisibleDepthBuffer(const void* visibilityResult) override;
    void* CreateVisibilityResult(const void* data, int32_t* objectBuffer, int label) override;
    void DestroyVisibilityResult(void* result, bool freeObjectBuffer, int label) override;
    void SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open) override;
    void* CreatePortalStates() override;
    int CullLightSpheres(const OcclusionLightSphereJob& job, const JobRangeSlice& batch) override;
    int QueryShadowCasterBatch(const OcclusionShadowCasterJob& job, JobRangeSlice& batch, int jobIndex) override;
    void MergeVisibilityResults(IndexList& target, const void* data, void* const* results, int count) override;
    bool QueryVisibility(void* result, const CameraCullingInput& input, uint32_t flags, int jobIndex,
                         int jobCount) override;
    int PrepareShadowCasters(void* culler, const void* visibilityResult, const CameraCullingInput& input,
                             const Vector3f& lightDirection, const AABB* boxes, int boxCount) override;
    int CullBoundsList(const AABB* bounds, const VisibleDepthBuffer* buffer, IndexList& indices) override;
    void CullSpheres(const Sphere* spheres, const VisibleDepthBuffer* buffer, int first, int end, uint8_t* states,
                     uint8_t bit, bool clearOthers) override;
};

// The run-time record inside a result made by CreateVisibilityResult (its object list, cluster list and buffer).
VisibilityResult* GetBridgeVisibilityRecord(void* result);

// The portal bits of data whose portals are named by the table (instance IDs, indexed by a portal's user index
// minus objectCount): each live OcclusionPortal named takes its index and its bit from its effective open state.
// Null when the data has no portals or the table is empty.
void* CreatePortalStatesForTable(const OcclusionData* data, size_t objectCount, const int32_t* portalIDs,
                                 size_t portalCount);
void FreeOcclusionPortalStates(void* portalStates);
