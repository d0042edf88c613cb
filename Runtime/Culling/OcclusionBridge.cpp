#include "Runtime/Culling/OcclusionBridge.h"

#include "Runtime/Culling/IndexList.h"
#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"
#include "Runtime/Occlusion/OcclusionShadowCuller.h"
#include "Runtime/Occlusion/OcclusionView.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int32_t kResultCameraOutside = 5;
constexpr uint32_t kBridgeQueryFlags = 2;
// Light spheres reach the run time as runs of four floats.
static_assert(sizeof(Vector4f) == 4 * sizeof(float), "a sphere is four floats");

// Data blocks live in culling memory.
class CullingOcclusionAllocator final : public OcclusionAllocator
{
public:
    void* Allocate(size_t bytes) override { return AllocateWithLabel(bytes, kMemCulling, 16, "", __LINE__); }
    void Free(void* block) override { FreeWithLabel(block, kMemCulling); }
};
CullingOcclusionAllocator g_DataAllocator;

struct BridgeVisibilityResult
{
    VisibilityResult record;
    OcclusionIndexList objects;
    OcclusionIndexList clusters;
    VisibleDepthBuffer* buffer;
    // The camera of the last query into the result: a merge of split queries gives the buffer its whole view.
    OcclusionCamera camera;
    float margin;
    bool queried;
};

const OcclusionData* DataOf(const void* data)
{
    return static_cast<const OcclusionData*>(data);
}

int32_t* AllocateIndices(uint32_t count, int label)
{
    const size_t bytes = sizeof(int32_t) * std::max<size_t>(count, 1);
    return static_cast<int32_t*>(AllocateWithLabel(bytes, label, 16, "", __LINE__));
}

// A 32-bit word per 32 bits, in temporary memory, cleared; null when it cannot be had.
uint32_t* AllocateBits(uint32_t bitCount)
{
    const size_t bytes = (size_t(bitCount) + 31) / 32 * 4 + 4;
    void* block = AllocateWithLabel(bytes, kMemTempJobAlloc, 16, "", __LINE__);
    if (block)
        std::memset(block, 0, bytes);
    return static_cast<uint32_t*>(block);
}

bool TakeBit(uint32_t* bits, uint32_t bitCount, int32_t index)
{
    if (index < 0 || uint32_t(index) >= bitCount)
        return false;
    uint32_t& word = bits[uint32_t(index) / 32];
    const uint32_t mask = 1u << (uint32_t(index) % 32);
    if (word & mask)
        return false;
    word |= mask;
    return true;
}

// Appends, after the indices already there, those of each further list that are not yet listed; answers the count.
int32_t UnionInto(int32_t* into, int32_t count, int32_t capacity, uint32_t bitCount, void* const* results,
                  int resultCount, OcclusionIndexList BridgeVisibilityResult::*list)
{
    uint32_t* bits = AllocateBits(bitCount);
    if (!bits)
        return count;
    for (int32_t i = 0; i < count; ++i)
        TakeBit(bits, bitCount, into[i]);
    for (int r = 1; r < resultCount; ++r) {
        if (!results[r])
            continue;
        const OcclusionIndexList& from = static_cast<BridgeVisibilityResult*>(results[r])->*list;
        const int32_t valid = std::min(from.count, from.capacity);
        for (int32_t i = 0; i < valid && count < capacity; ++i)
            if (TakeBit(bits, bitCount, from.data[i]))
                into[count++] = from.data[i];
    }
    FreeWithLabel(bits, kMemTempJobAlloc);
    return count;
}

// A fresh query context on the camera's data with its portal states and callback object; freed with the scope.
class CameraQueryContext
{
public:
    explicit CameraQueryContext(const CameraCullingInput& input)
        : m_Block(AllocateWithLabel(kOcclusionQueryBlockBytes, kMemTempJobAlloc, 16, "", __LINE__))
    {
        if (!m_Block)
            return;
        const OcclusionData* data = DataOf(input.occlusionData);
        m_Context = CreateQueryContext(m_Block, data);
        SetGateState(m_Context, reinterpret_cast<const uint32_t*>(input.portalStates),
                     data ? GetOcclusionUserIdentifierCount(data) : 0);
        SetQueryCallback(m_Context, static_cast<OcclusionCallback*>(input.occlusionCallback));
    }
    ~CameraQueryContext()
    {
        if (m_Block)
            FreeWithLabel(m_Block, kMemTempJobAlloc);
    }
    CameraQueryContext(const CameraQueryContext&) = delete;
    CameraQueryContext& operator=(const CameraQueryContext&) = delete;

    OcclusionQueryContext* Get() const { return m_Context; }

private:
    void* m_Block;
    OcclusionQueryContext* m_Context = nullptr;
};

bool BoxVisible(const VisibleDepthBuffer* buffer, const Vector3f& centre, const Vector3f& extent)
{
    const float minimum[3] = {centre.x - extent.x, centre.y - extent.y, centre.z - extent.z};
    const float maximum[3] = {centre.x + extent.x, centre.y + extent.y, centre.z + extent.z};
    float area = 0.0f;
    return TestBoxVisibility(buffer, minimum, maximum, 0, &area) != 0;
}
} // namespace

void* OcclusionBridge::LoadOcclusionData(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0)
        return nullptr;
    OcclusionMemoryStream stream(bytes, size);
    OcclusionData* data = ::LoadOcclusionData(stream, &g_DataAllocator);
    if (!data || CheckOcclusionData(data) != kOcclusionDataValid) {
        ORBEL_WARNING("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling "
                      "data.");
        FreeOcclusionData(data, &g_DataAllocator);
        return nullptr;
    }
    // Queries follow the data's offsets without checks of their own.
    const std::string fault = ValidateOcclusionData(data);
    if (!fault.empty()) {
        ORBEL_WARNING(
            ("Occlusion data is damaged (" + fault + "): the scene renders without occlusion culling.").c_str());
        FreeOcclusionData(data, &g_DataAllocator);
        return nullptr;
    }
    return data;
}

void OcclusionBridge::UnloadOcclusionData(void* data)
{
    if (data)
        FreeOcclusionData(static_cast<OcclusionData*>(data), &g_DataAllocator);
}

uint32_t OcclusionBridge::GetOcclusionDataSize(const void* data)
{
    return data ? ::GetOcclusionDataSize(DataOf(data)) : 0;
}

int OcclusionBridge::GetStaticObjectCount(const void* data)
{
    return data ? static_cast<int>(GetOcclusionObjectCount(DataOf(data))) : 0;
}

uint32_t OcclusionBridge::GetStaticObjectUserIndex(const void* data, int objectIndex)
{
    if (!data || objectIndex < 0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(GetOcclusionUserIndex(DataOf(data), static_cast<uint32_t>(objectIndex)));
}

const VisibleDepthBuffer* OcclusionBridge::GetVisibleDepthBuffer(const void* visibilityResult)
{
    return visibilityResult ? static_cast<const BridgeVisibilityResult*>(visibilityResult)->buffer : nullptr;
}

VisibilityResult* GetBridgeVisibilityRecord(void* result)
{
    return result ? &static_cast<BridgeVisibilityResult*>(result)->record : nullptr;
}

void* OcclusionBridge::CreateVisibilityResult(const void* data, int32_t* objectBuffer, int label)
{
    const uint32_t objects = data ? GetOcclusionObjectCount(DataOf(data)) : 0;
    const uint32_t clusters = data ? GetOcclusionClusterCount(DataOf(data)) : 0;
    BridgeVisibilityResult* result = NewWithLabel<BridgeVisibilityResult>(label);
    int32_t* objectIndices = objectBuffer ? objectBuffer : AllocateIndices(objects, kMemTempJobAlloc);
    int32_t* clusterIndices = AllocateIndices(clusters, label);
    void* bufferBlock = AllocateWithLabel(sizeof(VisibleDepthBuffer), label, 16, "", __LINE__);
    if (!result || !objectIndices || !clusterIndices || !bufferBlock) {
        if (!objectBuffer && objectIndices)
            FreeWithLabel(objectIndices, kMemTempJobAlloc);
        if (clusterIndices)
            FreeWithLabel(clusterIndices, label);
        if (bufferBlock)
            FreeWithLabel(bufferBlock, label);
        if (result)
            DeleteWithLabel(result, label);
        return nullptr;
    }
    result->buffer = static_cast<VisibleDepthBuffer*>(bufferBlock);
    InitVisibleDepthBuffer(result->buffer);
    result->objects = {objectIndices, static_cast<int32_t>(objects), 0};
    result->clusters = {clusterIndices, static_cast<int32_t>(clusters), 0};
    result->record = {};
    result->queried = false;
    result->record.objects = &result->objects;
    result->record.outputBuffer = result->buffer;
    SetVisibilityClusterList(&result->record, &result->clusters);
    return result;
}

void OcclusionBridge::DestroyVisibilityResult(void* result, bool freeObjectBuffer, int label)
{
    if (!result)
        return;
    BridgeVisibilityResult* record = static_cast<BridgeVisibilityResult*>(result);
    if (freeObjectBuffer)
        FreeWithLabel(record->objects.data, kMemTempJobAlloc);
    FreeWithLabel(record->clusters.data, label);
    FreeWithLabel(record->buffer, label);
    DeleteWithLabel(record, label);
}

void OcclusionBridge::SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open)
{
    if (!data)
        return;
    if (portalIndex < 0 || static_cast<uint32_t>(portalIndex) >= GetOcclusionUserIdentifierCount(DataOf(data))) {
        ORBEL_ERROR("Invalid portal index");
        return;
    }
    if (!portalStates)
        return;
    uint32_t& word = static_cast<uint32_t*>(portalStates)[portalIndex / 32];
    const uint32_t mask = 1u << (portalIndex % 32);
    word = open ? (word | mask) : (word & ~mask);
}

void* CreatePortalStatesForTable(const OcclusionData* data, size_t objectCount, const int32_t* portalIDs,
                                 size_t portalCount)
{
    const uint32_t portals = data ? GetOcclusionUserIdentifierCount(data) : 0;
    if (portals == 0 || portalCount == 0 || !portalIDs)
        return nullptr;
    const size_t bytes = GetOcclusionUserIdentifierBitSetBytes(data);
    uint32_t* bits = static_cast<uint32_t*>(AllocateWithLabel(bytes, kMemCulling, 16, "", __LINE__));
    if (!bits)
        return nullptr;
    std::memset(bits, 0, bytes);
    for (uint32_t i = 0; i < portals; ++i) {
        const uint32_t user = static_cast<uint32_t>(GetOcclusionUserIdentifier(data, i));
        if (user < objectCount || user - objectCount >= portalCount)
            continue;
        Object* found = FindObjectInInstanceIDMap(portalIDs[user - objectCount]);
        if (!found || !IsDerivedFrom(*found, OcclusionPortal::kClassID))
            continue;
        OcclusionPortal& portal = static_cast<OcclusionPortal&>(*found);
        portal.SetPortalIndex(static_cast<int>(i));
        if (portal.GetEffectiveOpen())
            bits[i / 32] |= 1u << (i % 32);
    }
    return bits;
}

void FreeOcclusionPortalStates(void* portalStates)
{
    if (portalStates)
        FreeWithLabel(portalStates, kMemCulling);
}

void* OcclusionBridge::CreatePortalStates()
{
    const SceneSettings* settings = GetActiveSceneSettings();
    if (!settings)
        return nullptr;
    size_t objects = 0, portals = 0;
    settings->GetObjectInstanceIDs(&objects);
    const int32_t* portalIDs = settings->GetPortalInstanceIDs(&portals);
    return CreatePortalStatesForTable(static_cast<const OcclusionData*>(settings->GetOcclusionData()), objects,
                                      portalIDs, portals);
}

void OcclusionBridge::MergeVisibilityResults(IndexList& target, const void* data, void* const* results, int count)
{
    if (count <= 0 || !results[0])
        return;
    BridgeVisibilityResult& first = *static_cast<BridgeVisibilityResult*>(results[0]);
    target.count = std::clamp(first.objects.count, 0, std::min(first.objects.capacity, target.capacity));
    if (count == 1)
        return;
    target.count = UnionInto(target.indices, target.count, target.capacity, static_cast<uint32_t>(target.capacity),
                             results, count, &BridgeVisibilityResult::objects);
    first.objects.count = target.count;
    const uint32_t clusterCount = data ? GetOcclusionClusterCount(DataOf(data)) : 0;
    first.clusters.count =
        UnionInto(first.clusters.data, std::clamp(first.clusters.count, 0, first.clusters.capacity),
                  first.clusters.capacity, clusterCount, results, count, &BridgeVisibilityResult::clusters);
    for (int r = 1; r < count; ++r)
        if (results[r])
            MergeVisibleDepthBuffers(first.buffer, static_cast<BridgeVisibilityResult*>(results[r])->buffer);
    // The first job's buffer sees only its slice of the screen; merged, the page covers the whole view, and so must
    // the volume the box tests clip to, or everything outside that slice would be hidden.
    if (first.queried && first.buffer->valid)
        BuildPreparedView(&first.buffer->camera, &first.camera, first.margin, 0, 1, 0);
}

bool OcclusionBridge::QueryVisibility(void* result, const CameraCullingInput& input, uint32_t flags, int jobIndex,
                                      int jobCount)
{
    OcclusionCamera camera;
    InitOcclusionCamera(&camera);
    const float eye[3] = {input.cameraPosition.x, input.cameraPosition.y, input.cameraPosition.z};
    // The engine's matrices are column-major, clip z from -w to w.
    SetOcclusionCamera(&camera, input.worldToClip.m_Data, eye, 1, 0);
    constexpr int kFrustumPlanes = 6;
    if (input.planeCount > kFrustumPlanes) {
        float extra[kMaxCullingPlanes - kFrustumPlanes][4];
        const int count = std::min(input.planeCount, kMaxCullingPlanes) - kFrustumPlanes;
        for (int i = 0; i < count; ++i) {
            const Plane& plane = input.planes[kFrustumPlanes + i];
            extra[i][0] = plane.normal.x, extra[i][1] = plane.normal.y, extra[i][2] = plane.normal.z;
            extra[i][3] = plane.distance;
        }
        SetOcclusionCameraPlanes(&camera, &extra[0][0], count);
    }
    const CameraQueryContext context(input);
    if (!context.Get())
        return true;
    BridgeVisibilityResult& record = *static_cast<BridgeVisibilityResult*>(result);
    record.camera = camera;
    record.margin = input.occlusionMargin;
    record.queried = true;
    const int32_t code = QueryCameraVisibility(context.Get(), flags | kBridgeQueryFlags, &record.record, &camera,
                                               input.occlusionMargin, -1.0f, nullptr, jobIndex, jobCount, 0);
    return code == kResultCameraOutside;
}

void* OcclusionBridge::CreateShadowCasterCuller()
{
    void* block = AllocateWithLabel(sizeof(ShadowCasterCuller), kMemTempAlloc, 16, "", __LINE__);
    if (block)
        InitShadowCasterCuller(static_cast<ShadowCasterCuller*>(block));
    return block;
}

void OcclusionBridge::FreeShadowCasterCuller(void* culler)
{
    if (culler)
        FreeWithLabel(culler, kMemTempAlloc);
}

int OcclusionBridge::PrepareShadowCasters(void* culler, const void* visibilityResult, const CameraCullingInput& input,
                                          const Vector3f& lightDirection, const AABB* boxes, int boxCount)
{
    constexpr int kNoMemory = 2;
    if (!culler || !visibilityResult)
        return kNoMemory;
    std::vector<OcclusionBox> receivers(boxes ? size_t(std::max(boxCount, 0)) : 0);
    for (size_t i = 0; i < receivers.size(); ++i) {
        const Vector3f low = boxes[i].GetMin(), high = boxes[i].GetMax();
        receivers[i] = {{low.x, low.y, low.z}, {high.x, high.y, high.z}};
    }
    const CameraQueryContext context(input);
    if (!context.Get())
        return kNoMemory;
    const float direction[3] = {lightDirection.x, lightDirection.y, lightDirection.z};
    return PrepareShadowCasterCuller(context.Get(), culler,
                                     &static_cast<const BridgeVisibilityResult*>(visibilityResult)->record, direction,
                                     receivers.data(), int32_t(receivers.size()), nullptr, 0, nullptr, 0);
}

int OcclusionBridge::CullLightSpheres(const OcclusionLightSphereJob& job, const JobRangeSlice& batch)
{
    if (!job.indices || !job.spheres || !job.visibilityResult || batch.start < 0 || batch.count <= 0)
        return std::max(batch.count, 0);
    const BridgeVisibilityResult& result = *static_cast<const BridgeVisibilityResult*>(job.visibilityResult);
    int32_t* range = job.indices + batch.start;
    // Flagged lights the box test keeps stay in the range, the others wait in a temporary list.
    std::vector<int32_t, stl_allocator<int32_t, kMemTempAlloc>> setAside;
    int32_t kept = 0;
    for (int32_t i = 0; i < batch.count; ++i) {
        const int32_t light = range[i];
        if (light < 0 || light >= job.sphereCount)
            continue;
        const Vector4f& sphere = job.spheres[light];
        const float r = sphere.w;
        if (!BoxVisible(result.buffer, Vector3f(sphere.x, sphere.y, sphere.z), Vector3f(r, r, r)))
            continue;
        if (job.flags && job.flags[light])
            range[kept++] = light;
        else
            setAside.push_back(light);
    }
    if (kept > 0 && job.input) {
        // The search reads each index before it writes at its position, so it narrows the range in place. Without
        // room for its scratch it tests nothing: the lights the box test kept stay.
        const CameraQueryContext context(*job.input);
        OcclusionIndexList lights = {range, kept, kept};
        OcclusionIndexList survivors = {range, kept, 0};
        if (context.Get() && QuerySphereVisibility(context.Get(), &survivors, &job.spheres[0].x, job.sphereCount,
                                                   &result.clusters, &lights) == kOcclusionResultOk)
            kept = std::min(survivors.count, kept);
    }
    std::copy(setAside.begin(), setAside.end(), range + kept);
    return kept + static_cast<int32_t>(setAside.size());
}

int OcclusionBridge::QueryShadowCasterBatch(const OcclusionShadowCasterJob& job, JobRangeSlice& batch, int jobIndex)
{
    if (!job.input || !job.culler || !job.output || job.nodeList < 0 || job.nodeList >= kNodeListCount)
        return 0;
    const ShadowCasterCuller* culler = static_cast<const ShadowCasterCuller*>(job.culler);
    if (job.nodeList == kNodeListStatic) {
        const OcclusionData* data = DataOf(job.input->occlusionData);
        const uint32_t objects = data ? GetOcclusionObjectCount(data) : 0;
        SplitRange(2, batch.total, jobIndex, int32_t(std::min<uint32_t>(objects, INT32_MAX)), batch.start, batch.count);
        const CameraQueryContext context(*job.input);
        if (!context.Get() || batch.count <= 0)
            return 0;
        OcclusionIndexList output = {job.output + batch.start, batch.count, 0};
        QueryShadowCasters(context.Get(), culler, &output, nullptr, jobIndex, batch.total, nullptr);
        return std::clamp(output.count, 0, batch.count);
    }
    const CullingNodeList& list = job.input->nodeLists[job.nodeList];
    const int32_t start = std::clamp(batch.start, 0, std::max(list.count, 0));
    const int32_t end = std::clamp(batch.start + std::max(batch.count, 0), start, std::max(list.count, 0));
    int32_t kept = 0;
    for (int32_t i = start; i < end; ++i) {
        const Vector3f low = list.bounds[i].GetMin(), high = list.bounds[i].GetMax();
        const float minimum[3] = {low.x, low.y, low.z}, maximum[3] = {high.x, high.y, high.z};
        if (CasterNeeded(culler, minimum, maximum))
            job.output[start + kept++] = i;
    }
    return kept;
}

int OcclusionBridge::CullBoundsList(const AABB* bounds, const VisibleDepthBuffer* buffer, IndexList& indices)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < indices.count; ++i) {
        const int32_t index = indices.indices[i];
        if (BoxVisible(buffer, bounds[index].m_Center, bounds[index].m_Extent))
            indices.indices[kept++] = index;
    }
    indices.count = kept;
    return kept;
}

void OcclusionBridge::CullSpheres(const Sphere* spheres, const VisibleDepthBuffer* buffer, int first, int end,
                                  uint8_t* states, uint8_t bit, bool clearOthers)
{
    for (int i = first; i < end; ++i) {
        const Vector3f radius(spheres[i].radius, spheres[i].radius, spheres[i].radius);
        if (BoxVisible(buffer, spheres[i].center, radius))
            states[i] |= bit;
        else if (clearOthers)
            states[i] &= static_cast<uint8_t>(~bit);
    }
}
