#pragma once

#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

struct CameraCullingInput;
struct IndexList;
struct VisibleDepthBuffer;

// What a light-culling batch hands CullLightSpheres: the camera's culling input and visibility result, the light
// spheres (centre, radius), one flag per sphere (set: a light its box test keeps also gets the cluster search) and the
// light indices the batches filter, each batch in its own range.
struct OcclusionLightSphereJob
{
    const CameraCullingInput* input = nullptr;
    const Vector4f* spheres = nullptr;
    int32_t sphereCount = 0;
    const uint8_t* flags = nullptr;
    const void* visibilityResult = nullptr;
    int32_t* indices = nullptr;
};

// What a directional light's shadow-caster batch hands QueryShadowCasterBatch: the camera's culling input, the culler
// made by CreateShadowCasterCuller and set up by PrepareShadowCasters, the node list and the output, with room for the
// list (the static list: for the data's static objects); a batch writes its survivors from output + its start.
struct OcclusionShadowCasterJob
{
    const CameraCullingInput* input = nullptr;
    const void* culler = nullptr;
    int32_t nodeList = 0;
    int32_t* output = nullptr;
};

// The occlusion bridge: the engine's only way into the occlusion run time. The occlusion module makes the object
// and publishes it with SetOcclusionModuleInterface; until then the getter answers null and no camera's culling
// output says occlusion is on. Data handles, visibility results and portal states are opaque to callers.
class OcclusionModuleInterface
{
public:
    virtual ~OcclusionModuleInterface() = default;

    // Null for no bytes; null (with a warning) for data whose header check fails.
    virtual void* LoadOcclusionData(const uint8_t* bytes, size_t size) = 0;
    virtual void UnloadOcclusionData(void* data) = 0;
    virtual uint32_t GetOcclusionDataSize(const void* data) = 0;
    virtual int GetStaticObjectCount(const void* data) = 0;
    // The engine index stored for object i (an index into the scene settings' renderer table).
    virtual uint32_t GetStaticObjectUserIndex(const void* data, int objectIndex) = 0;
    // A directional light's culler storage in temporary memory, initialised; null when it cannot be had.
    virtual void* CreateShadowCasterCuller() = 0;
    virtual void FreeShadowCasterCuller(void* culler) = 0;

    // The occlusion buffer of a camera's visibility result (CameraCullingOutput::occlusionVisibility).
    virtual const VisibleDepthBuffer* GetVisibleDepthBuffer(const void* visibilityResult) = 0;
    // The object list over objectBuffer (the data's static object count long) or over a buffer of its own.
    virtual void* CreateVisibilityResult(const void* data, int32_t* objectBuffer, int label) = 0;
    virtual void DestroyVisibilityResult(void* result, bool freeObjectBuffer, int label) = 0;
    // Nothing without data; an index outside the data's portals reports "Invalid portal index".
    virtual void SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open) = 0;
    // The active scene's portal bits, each bound portal component's index assigned; null without portals.
    virtual void* CreatePortalStates() = 0;
    // Run on light-culling jobs, reading only. Narrows the batch's range of job.indices to the lights the camera's
    // depth page and cluster search do not prove hidden; flagged survivors first in their order, then the others.
    // Answers the range's new count.
    virtual int CullLightSpheres(const OcclusionLightSphereJob& job, const JobRangeSlice& batch) = 0;
    // Run on shadow-caster jobs, reading only. Dynamic lists: the nodes of the batch whose box CasterNeeded keeps. The
    // static list: the data's share of job jobIndex of batch.total, whose start and count are written into batch.
    // Answers the survivors' count.
    virtual int QueryShadowCasterBatch(const OcclusionShadowCasterJob& job, JobRangeSlice& batch, int jobIndex) = 0;
    // results[0] is the camera's own result, which writes into target.
    virtual void MergeVisibilityResults(IndexList& target, const void* data, void* const* results, int count) = 0;
    // One job of a camera's query; true when the camera lies outside the data.
    virtual bool QueryVisibility(void* result, const CameraCullingInput& input, uint32_t flags, int jobIndex,
                                 int jobCount) = 0;
    // Sets the culler up from the camera's result: the light's direction, extra receiver boxes (visible objects the
    // data does not hold), no range limit and no splits. Answers the run time's result code (0 when usable).
    virtual int PrepareShadowCasters(void* culler, const void* visibilityResult, const CameraCullingInput& input,
                                     const Vector3f& lightDirection, const AABB* boxes, int boxCount) = 0;

    // Run on culling jobs, reading only. Keeps, in order, the indices whose bounds the buffer does not hide and
    // answers their count.
    virtual int CullBoundsList(const AABB* bounds, const VisibleDepthBuffer* buffer, IndexList& indices) = 0;
    // For each sphere of [first, end) its box (centre +- radius) is tested against the buffer: visible sets bit in
    // the sphere's state byte, hidden clears it when clearOthers is true.
    virtual void CullSpheres(const Sphere* spheres, const VisibleDepthBuffer* buffer, int first, int end,
                             uint8_t* states, uint8_t bit, bool clearOthers) = 0;
};
