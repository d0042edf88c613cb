#pragma once

#include "Runtime/Culling/CullingNode.h"
#include "Runtime/Culling/IndexList.h"
#include "Runtime/Foundation/Jobs/JobTicketList.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// The node lists a camera culls, in this order.
enum CullingNodeListKind
{
    kNodeListStatic = 0,
    kNodeListDynamic = 1,
    kNodeListIntermediate = 2,
    kNodeListCameraIntermediate = 3,
    kNodeListTerrain = 4,
    kNodeListCount = 5,
};

enum CullDistanceMode
{
    kCullDistanceNone = 0,
    kCullDistancePlanar = 1,
    kCullDistanceSpherical = 2,
};

constexpr int kCullingLayerCount = 32;
// Frustum planes plus the few extra planes a camera or shadow caster may add.
constexpr int kMaxCullingPlanes = 12;
constexpr int kMaxCullingPlaneGroups = kMaxCullingPlanes / 4;
constexpr int kLODVisibilityArrayCount = 2;
// Node lists are split into batches of at least this many nodes.
constexpr int kMinimumNodesPerCullingBatch = 256;

// One node list: a bounds and a node record per index.
struct CullingNodeList
{
    const AABB* bounds = nullptr;
    const CullingNode* nodes = nullptr;
    int32_t count = 0;
};

// May compact the survivors further; runs on culling jobs.
using CustomCullingFunction = void (*)(const CullingNode* nodes, const AABB* bounds, IndexList& survivors,
                                       void* userData);

// What the culling jobs read; built and owned by the camera, unchanged until its culling tickets complete.
struct CameraCullingInput
{
    CullingNodeList nodeLists[kNodeListCount];

    Plane planes[kMaxCullingPlanes];
    SimdPlaneGroup planeGroups[kMaxCullingPlaneGroups];
    int32_t planeCount = 0;
    // planeCount rounded up to a multiple of four (the grouped test's count).
    int32_t paddedPlaneCount = 0;

    uint32_t layerMask = 0xFFFFFFFFu;
    float layerCullDistances[kCullingLayerCount] = {};
    int32_t cullDistanceMode = kCullDistanceNone;
    Vector3f planarNormal;
    // Added to the layer distance in the planar shadow-caster test.
    float planarBaseDistance = 0.0f;
    Vector3f cameraPosition;

    // Per array one byte per LOD group, bit i set when LOD i is visible, and the group's fade; absent groups leave
    // these null.
    const uint8_t* lodVisibility[kLODVisibilityArrayCount] = {};
    const float* lodFades[kLODVisibilityArrayCount] = {};
    int32_t lodVisibilityCount[kLODVisibilityArrayCount] = {};

    // Occlusion: the bound data and its portal bits, the optional callback object (the query then runs as one
    // job), the query flags and the margin boxes are grown by.
    const void* occlusionData = nullptr;
    const uint8_t* portalStates = nullptr;
    void* occlusionCallback = nullptr;
    uint32_t occlusionQueryFlags = 0;
    float occlusionMargin = 0.0f;

    CustomCullingFunction customCull = nullptr;
    void* customCullUserData = nullptr;

    int32_t renderingPath = 0;
    Matrix4x4f worldToClip;
};

// Owned by the camera, each list sized to its node list's count before culling.
struct CameraCullingOutput
{
    IndexList visible[kNodeListCount];
    uint8_t occlusionEnabled = 0;
    void* occlusionVisibility = nullptr;
};

// Fills the plain planes and their groups; a count outside 0..kMaxCullingPlanes is refused (no planes set).
bool SetCullingPlanes(CameraCullingInput& input, const Plane* planes, int count);

// The per-node tests the filters below are built from.
bool NodePassesFilter(const CameraCullingInput& input, const CullingNode& node);
bool PassesLayerCullDistance(const CameraCullingInput& input, int layer, const AABB& bounds);
inline bool BoundsOutsidePlaneGroups(const CameraCullingInput& input, const AABB& bounds)
{
    return !IntersectAABBSimdPlanes(bounds, input.planeGroups, input.paddedPlaneCount);
}

// Writes the indices of [start, start + count) of the list that pass the node filter into out (from its
// start), sets out.count. out must have room for count entries.
void FilterNodes(const CameraCullingInput& input, const CullingNodeList& list, int start, int count, IndexList& out);
// Compact the indices in place, keeping the order of the survivors.
void CullNodesByPlanes(const CameraCullingInput& input, const AABB* bounds, IndexList& indices);
void CullNodesByLayerDistance(const CameraCullingInput& input, const CullingNodeList& list, IndexList& indices);

// The static list's visible objects that the occlusion queries wrote: the node filter and the layer cull distance
// test, in place; indices outside the list are dropped.
void FilterOcclusionResults(const CameraCullingInput& input, const CullingNodeList& list, IndexList& indices);

int CountNonEmptyNodeLists(const CameraCullingInput& input);

// When the output's occlusion flag is set: the camera's visibility query on 1 or 6 jobs into its visibility result
// (whose object list is output list 0's storage). A camera outside the data clears the flag; otherwise the jobs'
// results are merged into output list 0. Both structures must stay alive until the ticket completes.
void ScheduleOcclusionQueries(JobTicket& ticket, const CameraCullingInput& input, CameraCullingOutput& output);
// Occlusion on for a camera: the bound data and portal states in the input, and a visibility result over output
// list 0's storage (sized to the data's static objects). Off without the module, data or that storage.
void SetCameraOcclusion(CameraCullingInput& input, CameraCullingOutput& output, const void* data,
                        const void* portalStates);
// Destroys the output's visibility result and turns occlusion off.
void ReleaseCameraOcclusion(CameraCullingOutput& output);

// Culls every non-empty node list on jobs after dependency; each list's ticket joins the group, which the
// caller has opened with room for CountNonEmptyNodeLists tickets. Lists whose output has no room are skipped
// with an error and left empty. Both structures must stay alive until the group completes.
void ScheduleNodeCulling(JobTicketListSlot& group, const JobTicket& dependency, const CameraCullingInput& input,
                         CameraCullingOutput& output);
// Opens the group, schedules, closes it and waits: the whole culling of one camera.
void CullNodeListsAndWait(const CameraCullingInput& input, CameraCullingOutput& output,
                          const JobTicket& dependency = JobTicket());
