#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullingDriver.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/SortInJobs.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/ForwardLightAssignment.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Lights/LightState.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Blocks are addressed by offset; this much per record avoids most regrowth.
constexpr size_t kForwardBlockBytesPerRecord = 140;
constexpr uint32_t kSubShaderReceivesShadows = 1u << 16;
// A static name waits in the start-up queue and is interned again whenever the name table is built.

uint32_t TopBits(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    return bits >> 24;
}

// Equal pointers need no look at the objects: most neighbours in a sort share both.
int CompareShaders(const RenderObjectData& a, const RenderObjectData& b)
{
    if (a.shader == b.shader)
        return 0;
    const int idA = a.shader ? a.shader->GetInstanceID() : 0;
    const int idB = b.shader ? b.shader->GetInstanceID() : 0;
    return idA < idB ? -1 : (idB < idA ? 1 : 0);
}

int CompareMaterials(const RenderObjectData& a, const RenderObjectData& b)
{
    if (a.material == b.material)
        return 0;
    const int idA = a.material ? a.material->GetInstanceID() : 0;
    const int idB = b.material ? b.material->GetInstanceID() : 0;
    return idA < idB ? -1 : (idB < idA ? 1 : 0);
}

template <typename T> int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The record's box against the camera's shadow range: the culling sphere when set, else the plane at the shadow
// distance along the view direction.
bool ReceiverInShadowRange(const CameraCullingParameters& camera, const AABB& bounds)
{
    if (camera.useShadowSphere) {
        const Sphere& sphere = camera.shadowSphere;
        const Vector3f d = bounds.m_Center - sphere.center;
        if (Dot(d, d) <= sphere.radius * sphere.radius)
            return true;
        return IntersectAABBSphere(bounds, sphere);
    }
    const Vector3f& e = bounds.m_Extent;
    const Vector3f& f = camera.forward;
    const float depth = Dot(bounds.m_Center - camera.position, f);
    const float reach = std::fabs(f.x) * e.x + std::fabs(f.y) * e.y + std::fabs(f.z) * e.z;
    return depth - reach <= camera.shadowDistance;
}

bool CastsShadows(const ActiveLight& light)
{
    return light.state && light.state->m_Shadows.m_Type != kShadowsNone;
}

// The camera's target, viewport and matrices made current again after the shadow maps drew elsewhere.
void SetupCameraRender(RenderLoop& loop, GfxDevice& device)
{
    Camera& camera = loop.GetCamera();
    camera.ActivateCurrentTarget();
    const Rectf& viewport = loop.GetPixelViewport();
    device.SetViewport(RectInt{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y),
                               static_cast<int32_t>(viewport.width), static_cast<int32_t>(viewport.height)});
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(loop.GetWorldToCamera().m_Data);
}

int VectorParam(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

void SetVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    if (index >= 0)
        values.SetVectorParam(index, value);
}

struct ShadowParamIndices
{
    int lightmapFade = VectorParam("orbel_LightmapFade");
    int lightShadowData = VectorParam("_LightShadowData");
    int fadeCenter = VectorParam("orbel_ShadowFadeCenterAndType");
};

const ShadowParamIndices& GetShadowParamIndices()
{
    static const ShadowParamIndices indices;
    return indices;
}
} // namespace

namespace {
// The steps both orders share: first passes first, then what keeps state changes rare.
inline int CompareState(const RenderObjectData& ra, const RenderObjectData& rb, const ForwardPassEntry& a,
                        const ForwardPassEntry& b, bool coarseDistance)
{
    int c = Compare(b.flags & kForwardPassFirst, a.flags & kForwardPassFirst);
    if (c == 0 && coarseDistance)
        c = Compare(TopBits(ra.distance), TopBits(rb.distance));
    if (c == 0)
        c = Compare(ra.lightmapIndex, rb.lightmapIndex);
    if (c == 0)
        c = Compare(rb.staticBatchIndex, ra.staticBatchIndex);
    if (c == 0)
        c = CompareShaders(ra, rb);
    if (c == 0)
        c = CompareMaterials(ra, rb);
    if (c == 0)
        c = Compare(a.flags & kForwardPassIndexMask, b.flags & kForwardPassIndexMask);
    return c;
}

// The orders themselves, inlined into the sort's instantiations below.
inline bool OpaqueEntryLess(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                            bool coarseDistance)
{
    const RenderObjectData& ra = records[a.recordIndex];
    const RenderObjectData& rb = records[b.recordIndex];
    int c = Compare(ra.sortingKey, rb.sortingKey);
    if (c == 0)
        c = Compare(ra.queueIndex, rb.queueIndex);
    if (c == 0)
        c = CompareState(ra, rb, a, b, coarseDistance);
    if (c == 0)
        c = Compare(rb.distance, ra.distance);
    if (c == 0)
        c = Compare(rb.batchKeyC, ra.batchKeyC);
    if (c == 0)
        c = Compare(a.recordIndex, b.recordIndex);
    return c < 0;
}

inline bool TransparentEntryLess(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                                 bool coarseDistance)
{
    const RenderObjectData& ra = records[a.recordIndex];
    const RenderObjectData& rb = records[b.recordIndex];
    int c = Compare(ra.sortingKey, rb.sortingKey);
    if (c == 0)
        c = Compare(ra.queueIndex, rb.queueIndex);
    if (c == 0)
        c = Compare(ra.distance, rb.distance);
    if (c == 0)
        c = Compare(ra.batchKeyC, rb.batchKeyC);
    if (c == 0)
        c = Compare(ra.sourceMaterialIndex, rb.sourceMaterialIndex);
    if (c == 0)
        c = CompareState(ra, rb, a, b, coarseDistance);
    if (c == 0)
        c = Compare(a.recordIndex, b.recordIndex);
    return c < 0;
}

struct OpaqueEntryOrder
{
    const RenderObjectData* records;
    bool coarseDistance;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        return OpaqueEntryLess(records, a, b, coarseDistance);
    }
};
struct TransparentEntryOrder
{
    const RenderObjectData* records;
    bool coarseDistance;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const
    {
        return TransparentEntryLess(records, a, b, coarseDistance);
    }
};
} // namespace

bool LessForwardOpaque(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                       bool coarseDistance)
{
    return OpaqueEntryLess(records, a, b, coarseDistance);
}

bool LessForwardTransparent(const RenderObjectData* records, const ForwardPassEntry& a, const ForwardPassEntry& b,
                            bool coarseDistance)
{
    return TransparentEntryLess(records, a, b, coarseDistance);
}

bool ForwardLightsBlocksEqual(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    if (!a || !b)
        return false;
    if (a->mainLight != b->mainLight || a->pixelLightCount != b->pixelLightCount ||
        a->vertexLightCount != b->vertexLightCount)
        return false;
    const int count = a->pixelLightCount + a->vertexLightCount;
    for (int i = 0; i < count; ++i)
        if (a->GetLights()[i] != b->GetLights()[i])
            return false;
    return std::fabs(a->lastPixelLightFade - b->lastPixelLightFade) <= 1e-6f &&
           std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) <= 1e-6f;
}

void AddShadowReceiver(std::vector<ShadowedLightRecord>& records, const ActiveLight& light, const AABB& bounds,
                       const Matrix4x4f& m, float shadowDistance)
{
    const MinMaxBounds box(bounds);
    for (ShadowedLightRecord& record : records)
        if (record.light == &light) {
            record.receiverBounds.Encapsulate(box.m_Min);
            record.receiverBounds.Encapsulate(box.m_Max);
            return;
        }
    if (light.type != kLightDirectional) {
        const Vector3f& p = light.worldPosition;
        const float viewDistance = -(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
        if (viewDistance - light.range > shadowDistance)
            return;
    }
    ShadowedLightRecord& record = records.emplace_back();
    record.light = &light;
    record.receiverBounds = box;
    record.worldToShadow.SetIdentity();
}

bool LODFadesEqual(float a, float b)
{
    const int signA = a > 0.0f ? 1 : (a < 0.0f ? -1 : 0);
    const int signB = b > 0.0f ? 1 : (b < 0.0f ? -1 : 0);
    if (signA != signB)
        return false;
    if (signA < 0)
        return std::fabs(a - b) <= 1e-6f;
    return std::floor(a * 16.0f) == std::floor(b * 16.0f);
}

bool UsesRGBMLightmaps()
{
    const GpuCaps& caps = GetGpuCaps();
    return caps.shaderCaps >= 30 && caps.hasRGBMLightmaps;
}

namespace {
// One run of the forward loop over one list.
class ForwardLoopRun
{
public:
    ForwardLoopRun(RenderLoop& loop, dynamic_array<RenderObjectData>& list, bool opaque, bool afterDeferred,
                   const ActiveLights& lights)
        : m_Loop(loop), m_List(list), m_Opaque(opaque), m_AfterDeferred(afterDeferred), m_Lights(lights),
          m_Results(*loop.GetCullResults())
    {
    }

    void Prepare();
    void PrepareShadowMaps();
    void Draw(bool clearTarget, int cameraSetupFlags);
    void Finish();

private:
    bool ChoosePasses(size_t recordIndex, ForwardLightsSettings& settings, const ParsedShader& shader);
    void AddReceivers(const RenderObjectData& record, const ForwardLightsBlock& block, const SubShader& subShader);
    void RenderShadowMapForLight(ShadowedLightRecord& record, bool soft, ShaderPassContext& context);
    ShadowedLightRecord* FindShadowRecord(const ActiveLight* light);
    void SetupShadowReceiver(const ActiveLight& light, const ShadowedLightRecord& record, ShaderPassContext& context);
    void RunHooks(int upToQueue, bool inclusive, ShaderPassContext& context);
    bool ReceivesShadows(const RenderObjectData& record) const;
    const ForwardLightsBlock& Block(int recordIndex) const
    {
        return GetForwardLightsBlock(m_Blocks, static_cast<size_t>(m_BlockOffsets[static_cast<size_t>(recordIndex)]));
    }

    RenderLoop& m_Loop;
    dynamic_array<RenderObjectData>& m_List;
    bool m_Opaque;
    bool m_AfterDeferred;
    const ActiveLights& m_Lights;
    CullResults& m_Results;

    int m_PixelLightLimit = 0;
    float m_ShadowDistance = 0.0f;
    bool m_SoftVegetation = false;
    bool m_ShadowsWanted = false;
    bool m_VertexLitPath = false;

    dynamic_array<int32_t> m_BlockOffsets{kMemTempAlloc};
    ForwardLightsBuffer m_Blocks{kMemTempAlloc};
    dynamic_array<ForwardPassEntry> m_Entries{kMemTempAlloc};
    bool m_HasMainShadow = false;
    ShadowedLightRecord m_MainShadow;
    std::vector<ShadowedLightRecord> m_ShadowRecords;
    JobTicket m_SortTicket;

    CameraRenderList::RenderQueueHooks::const_iterator m_HookCursor;
};

bool ForwardLoopRun::ReceivesShadows(const RenderObjectData& record) const
{
    const VisibleObject& visible = *record.visibleNode;
    return m_ShadowsWanted && visible.source && visible.source->m_ReceiveShadows &&
           ReceiverInShadowRange(m_Results.cameraParameters, visible.worldAABB);
}

void ForwardLoopRun::Prepare()
{
    if (const QualitySetting* level = GetCurrentQualityLevel()) {
        m_PixelLightLimit = level->pixelLightCount;
        m_ShadowDistance = level->shadowDistance;
        m_SoftVegetation = level->softVegetation;
    }
    m_ShadowsWanted = m_Opaque && m_Loop.GetCamera().CanReceiveShadows();
    m_VertexLitPath = m_Results.renderingPath == 0;
    if (m_VertexLitPath) {
        m_PixelLightLimit = 0;
        m_ShadowDistance = 0.0f;
        m_ShadowsWanted = false;
    }

    ForwardLightsSettings settings;
    settings.pixelLightLimit = m_PixelLightLimit;
    if (SceneHasLightProbes())
        settings.flags |= kForwardLightsUseLightProbes;
    if (const RenderSettings* renderSettings = RenderSettings::Instance())
        settings.ambient = renderSettings->GetAmbientProbe();

    WaitForJobTicket(m_Results.perObjectLightsTicket);

    m_BlockOffsets.resize_uninitialized(m_List.size());
    m_Blocks.reserve(m_List.size() * kForwardBlockBytesPerRecord);
    m_Entries.reserve(m_List.size() * 2);
    const Material* lastMaterial = nullptr;
    ParsedShader* lastShader = nullptr;
    for (size_t i = 0; i < m_List.size(); ++i) {
        m_BlockOffsets[i] = 0;
        const RenderObjectData& record = m_List[i];
        if (record.material != lastMaterial) {
            lastMaterial = record.material;
            lastShader = record.material ? record.material->GetShader().parsed : nullptr;
        }
        if (lastShader)
            ChoosePasses(i, settings, *lastShader);
    }

    const RenderObjectData* records = m_List.data();
    const bool coarse = m_Opaque && UseCoarseDistanceSort(m_Loop.GetCamera().GetOpaqueSortMode());
    if (m_Opaque)
        SortInJobs(m_SortTicket, m_Entries.data(), m_Entries.data() + m_Entries.size(),
                   OpaqueEntryOrder{records, coarse});
    else
        SortInJobs(m_SortTicket, m_Entries.data(), m_Entries.data() + m_Entries.size(),
                   TransparentEntryOrder{records, coarse});
}

bool ForwardLoopRun::ChoosePasses(size_t recordIndex, ForwardLightsSettings& settings, const ParsedShader& shader)
{
    RenderObjectData& record = m_List[recordIndex];
    const bool lightmapped = (record.lightmapIndex & 0xFFFFu) < kLightmapIndexNotBound;
    settings.flags &= ~(kForwardLightsLightmapped | kForwardLightsVertexLit | kForwardLightsNoAddPass);
    if (lightmapped)
        settings.flags |= kForwardLightsLightmapped;

    int subShaderIndex = record.subShaderIndex & kSubShaderIndexMask;
    bool vertexLit = m_VertexLitPath;
    if (subShaderIndex == kSubShaderNotChosen) {
        subShaderIndex = m_VertexLitPath ? -1 : shader.GetPathSubShader(2);
        if (subShaderIndex < 0) {
            subShaderIndex = shader.GetPathSubShader(lightmapped ? 1 : 0);
            vertexLit = true;
        }
        if (subShaderIndex < 0)
            return false;
        record.subShaderIndex =
            static_cast<uint16_t>((record.subShaderIndex & kSubShaderOddNegativeScale) | subShaderIndex);
    } else if (!vertexLit && subShaderIndex != shader.GetPathSubShader(2)) {
        // A second run over the list keeps the vertex-lit choice of the first.
        vertexLit = subShaderIndex == shader.GetPathSubShader(lightmapped ? 1 : 0);
    }
    if (subShaderIndex >= shader.GetSubShaderCount())
        return false;
    const SubShader& subShader = shader.GetSubShader(subShaderIndex);
    if (vertexLit)
        settings.flags |= kForwardLightsVertexLit;
    else if (!subShader.hasForwardAdd)
        settings.flags |= kForwardLightsNoAddPass;

    const VisibleObject& visible = *record.visibleNode;
    const LightImportancePair* lights = nullptr;
    int lightCount = 0;
    const PerObjectLightLists& perObject = m_Results.perObjectLights;
    const size_t visibleIndex = static_cast<size_t>(&visible - m_Results.visibleObjects.data());
    if (visibleIndex + 1 < perObject.offsets.size()) {
        const int32_t begin = perObject.offsets[visibleIndex];
        const int32_t end = perObject.offsets[visibleIndex + 1];
        if (begin >= 0 && end >= begin && static_cast<size_t>(end) <= perObject.pairs.size()) {
            lights = perObject.pairs.data() + begin;
            lightCount = end - begin;
        }
    }
    const size_t offset = BuildForwardLightsBlock(m_Blocks, lights, lightCount, m_Lights, visible, settings);
    m_BlockOffsets[recordIndex] = static_cast<int32_t>(offset);
    const ForwardLightsBlock& block = GetForwardLightsBlock(m_Blocks, offset);

    if (m_ShadowsWanted && ReceivesShadows(record))
        AddReceivers(record, block, subShader);

    const bool rgbm = lightmapped && vertexLit && UsesRGBMLightmaps();
    auto drawn = [&](const ShaderPass& pass) {
        if (pass.requiresSoftVegetation && !m_SoftVegetation)
            return false;
        switch (pass.lightMode) {
        case kLightModeAlways:
            return true;
        case kLightModeVertex:
            return vertexLit && !lightmapped;
        case kLightModeVertexLM:
            return vertexLit && lightmapped && !rgbm;
        case kLightModeVertexLMRGBM:
            return vertexLit && lightmapped && rgbm;
        case kLightModeForwardBase:
            return !vertexLit;
        case kLightModeForwardAdd:
            return !vertexLit && block.pixelLightCount > 0;
        default:
            return false;
        }
    };
    const int passCount = std::min(subShader.GetPassCount(), 256);
    int drawnCount = 0;
    for (int p = 0; p < passCount && drawnCount < 2; ++p)
        drawnCount += drawn(*subShader.GetPass(p)) ? 1 : 0;
    uint32_t first = kForwardPassFirst;
    const uint32_t multiple = drawnCount >= 2 ? kForwardPassMultiple : 0u;
    for (int p = 0; p < passCount; ++p) {
        ShaderPass* pass = subShader.GetPass(p);
        if (!drawn(*pass))
            continue;
        const uint32_t flags = static_cast<uint32_t>(p) |
                               (static_cast<uint32_t>(pass->lightMode) << kForwardPassKindShift) | first | multiple;
        m_Entries.push_back(ForwardPassEntry{pass, static_cast<int32_t>(recordIndex), flags});
        first = 0;
    }
    return true;
}

void ForwardLoopRun::AddReceivers(const RenderObjectData& record, const ForwardLightsBlock& block,
                                  const SubShader& subShader)
{
    const AABB& bounds = record.visibleNode->worldAABB;
    const Matrix4x4f& view = m_Loop.GetWorldToCamera();
    const ActiveLight* main = block.mainLight;
    if (main && CastsShadows(*main)) {
        if (!m_HasMainShadow) {
            m_HasMainShadow = true;
            m_MainShadow.light = main;
            m_MainShadow.worldToShadow.SetIdentity();
        }
        if (m_MainShadow.light == main) {
            const MinMaxBounds box(bounds);
            m_MainShadow.receiverBounds.Encapsulate(box.m_Min);
            m_MainShadow.receiverBounds.Encapsulate(box.m_Max);
        } else {
            AddShadowReceiver(m_ShadowRecords, *main, bounds, view, m_ShadowDistance);
        }
    }
    if (!subShader.forwardAddShadows)
        return;
    for (int i = 0; i < block.pixelLightCount; ++i) {
        const ActiveLight* light = block.GetLights()[i];
        if (CastsShadows(*light) && light->insideShadowRange && !(m_HasMainShadow && light == m_MainShadow.light))
            AddShadowReceiver(m_ShadowRecords, *light, bounds, view, m_ShadowDistance);
    }
}

void ForwardLoopRun::PrepareShadowMaps()
{
    ShadowMapCache* cache = m_Loop.GetCamera().GetShadowMapCache();
    auto prepare = [&](ShadowedLightRecord& record) {
        if (const ShadowMapCacheEntry* entry = FindShadowMap(cache, *record.light)) {
            record.cacheEntry = entry;
            record.mapData = *entry;
            record.shadowTexture = entry->shadowMap;
            record.worldToShadow = entry->worldToShadow[0];
            return true;
        }
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        record.receiverBounds.m_Min = record.receiverBounds.m_Min - margin;
        record.receiverBounds.m_Max = record.receiverBounds.m_Max + margin;
        record.casterCulling = CullShadowCasters(*record.light, record.receiverBounds, m_Results);
        return record.casterCulling != nullptr;
    };
    if (m_HasMainShadow && !prepare(m_MainShadow))
        m_HasMainShadow = false;
    for (ShadowedLightRecord& record : m_ShadowRecords)
        prepare(record);
}

ShadowedLightRecord* ForwardLoopRun::FindShadowRecord(const ActiveLight* light)
{
    if (m_HasMainShadow && m_MainShadow.light == light)
        return &m_MainShadow;
    for (ShadowedLightRecord& record : m_ShadowRecords)
        if (record.light == light)
            return &record;
    return nullptr;
}

void ForwardLoopRun::SetupShadowReceiver(const ActiveLight& light, const ShadowedLightRecord& record,
                                         ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !record.shadowTexture)
        return;
    SetShadowReceiverValues(light, *record.shadowTexture, record.worldToShadow, record.mapData, context);
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const ShadowParamIndices& names = GetShadowParamIndices();
    const float strength = light.state ? light.state->m_Shadows.m_Strength : 1.0f;
    const Vector4f shadowData = GetLightShadowData(m_Loop.GetCamera(), strength);
    SetVector(values, names.lightmapFade, shadowData);
    SetVector(values, names.lightShadowData, shadowData);
}

void ForwardLoopRun::RenderShadowMapForLight(ShadowedLightRecord& record, bool soft, ShaderPassContext& context)
{
    const ActiveLight& light = *record.light;
    const int shadowType = light.state ? light.state->m_Shadows.m_Type : kShadowsNone;
    SetShadowKeywords(context, light.type, shadowType, false, soft);
    GfxDevice* device = GetGfxDevice();
    if (device)
        device->SetViewMatrix(m_Loop.GetWorldToCamera().m_Data);

    ShadowMapCacheEntry data;
    const bool cached = record.cacheEntry != nullptr;
    if (cached)
        data = *record.cacheEntry;
    else if (!record.casterCulling || !RenderShadowMap(*record.casterCulling, context, data))
        data = ShadowMapCacheEntry();
    record.shadowTexture = data.shadowMap;
    record.worldToShadow = data.worldToShadow[0];
    record.mapData = data;
    record.releaseAfterUse = false;

    // Outside stereo a cached map was collected already when it was stored.
    if (GetUseScreenSpaceShadows() && record.shadowTexture && light.type == kLightDirectional && !cached) {
        SetShadowKeywords(context, kLightDirectional, shadowType, false, soft);
        if (device)
            SetupCameraRender(m_Loop, *device);
        SetupShadowReceiver(light, record, context);
        SetCascadeShadowConstants(data);
        if (light.state)
            SetLightColorAndCookie(*light.state, 1.0f, context);
        if (RenderTexture* screen = ResolveScreenSpaceShadows(light, data, m_Loop.GetCamera(), context)) {
            // Nothing reads the depth map once it is collected: back to the pool, or it stays lent for good.
            if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
                pool->Release(data.shadowMap);
            record.shadowTexture = screen;
            data.shadowMap = screen;
        }
    } else {
        ClearShadowKeywords(context);
    }
    if (!cached && data.shadowMap)
        StoreShadowMap(m_Loop.GetCamera().GetShadowMapCache(), light, data);
}

void ForwardLoopRun::RunHooks(int upToQueue, bool inclusive, ShaderPassContext& context)
{
    if (m_Loop.AreHooksSuppressed())
        return;
    const CameraRenderList::RenderQueueHooks& hooks = GetCameraRenderList().GetRenderQueueHooks();
    for (; m_HookCursor != hooks.end(); ++m_HookCursor) {
        const int queue = m_HookCursor->first;
        if (inclusive ? queue > upToQueue : queue >= upToQueue)
            break;
        if (queue >= m_Loop.m_QueueRangeStart)
            m_HookCursor->second->Render(m_Results, context);
    }
}

void ForwardLoopRun::Draw(bool clearTarget, int cameraSetupFlags)
{
    GfxDevice* devicePointer = GetGfxDevice();
    ShaderPassContext* globalContext = GetShaderPassContext();
    if (!devicePointer || !globalContext) {
        WaitForJobTicket(m_SortTicket);
        return;
    }
    GfxDevice& device = *devicePointer;
    ShaderPassContext& global = *globalContext;
    Camera& camera = m_Loop.GetCamera();

    ClearShadowKeywords(global);
    SetLightmapShaderGlobals(global);
    const bool scissorWasOn = device.IsScissorEnabled();
    RectInt savedScissor;
    device.GetScissorRect(&savedScissor);
    const bool soft = SoftShadowsEnabled();

    float fadeStart = 0.0f, fadeEnd = 0.0f;
    SetVector(device.GetBuiltinParamValues(), GetShadowParamIndices().fadeCenter,
              GetShadowFadeCenterAndType(camera, fadeStart, fadeEnd));

    bool anyShadowed = false;
    if (m_HasMainShadow) {
        RenderShadowMapForLight(m_MainShadow, soft, global);
        anyShadowed = true;
    }
    for (ShadowedLightRecord& record : m_ShadowRecords)
        if (record.cacheEntry || record.casterCulling) {
            RenderShadowMapForLight(record, soft, global);
            anyShadowed = true;
        }
    if (anyShadowed) {
        SetupCameraRender(m_Loop, device);
        ClearShadowKeywords(global);
    }
    (void)cameraSetupFlags;

    device.SetViewMatrix(m_Loop.GetWorldToCamera().m_Data);
    if (clearTarget)
        camera.ClearTarget();
    else
        device.ClearSurfaceMarks();
    if (const RenderSettings* renderSettings = RenderSettings::Instance())
        renderSettings->ApplyAmbient();
    // No VR module and no camera command buffers exist yet: the pre-opaque hook and events 10/16 have no callee.

    WaitForJobTicket(m_SortTicket);

    ShaderPassContext context;
    context.CopyFrom(global);
    BatchRenderer batcher(context, &m_Loop);
    SHConstantCache shCache(batcher, &m_Loop);
    ReflectionProbeCache probeCache(batcher, &m_Loop);
    LightmapScaleOffsetCache lightmapCache(batcher, &m_Loop);
    const ReflectionProbeRegistry* probeRegistry = GetReflectionProbeRegistry();
    const ReflectionProbeBlendData defaultProbes =
        probeRegistry ? probeRegistry->GetDefaultBlendData() : ReflectionProbeBlendData{};
    ReflectionProbeBlendData objectProbes;

    int currentQueue = m_Loop.m_QueueRangeStart;
    m_HookCursor = GetCameraRenderList().GetRenderQueueHooks().begin();

    struct StateKey
    {
        Material* material = nullptr;
        Shader* shader = nullptr;
        uint32_t subShader = 0;
        uint32_t sheetHash = 0;
        uint32_t lightmapIndex = 0;
        float lodFade = 0.0f;
        ShaderPass* pass = nullptr;
        const ForwardLightsBlock* block = nullptr;
    };
    // Consecutive additive draws of one local light keep its scissor: switching it off and on around every draw
    // costs the driver a state change per draw.
    bool lightScissorOn = false;
    Rectf lightScissor;
    auto restoreScissor = [&] {
        if (lightScissorOn)
            RestoreLightScissorRect(scissorWasOn, savedScissor, device);
        lightScissorOn = false;
    };
    bool hasPrevious = false;
    StateKey previous;
    const ShaderChannelMap* channels = nullptr;
    const Material* batchingMaterial = nullptr;
    int disableBatching = 0;

    for (const ForwardPassEntry& entry : m_Entries) {
        const RenderObjectData& record = m_List[static_cast<size_t>(entry.recordIndex)];
        const VisibleObject& visible = *record.visibleNode;
        RenderNodeSource& source = *visible.source;
        if (record.queueIndex > currentQueue) {
            batcher.Flush();
            restoreScissor();
            RunHooks(record.queueIndex, true, context);
            currentQueue = record.queueIndex;
        }
        const int kind = GetForwardPassKind(entry);
        const bool receives = ReceivesShadows(record);
        StateKey key;
        key.material = record.material;
        key.shader = record.shader;
        key.subShader = record.subShaderIndex | (receives ? kSubShaderReceivesShadows : 0u);
        key.sheetHash = GetPropertyBlockHash(source);
        key.lightmapIndex = record.lightmapIndex;
        key.lodFade = visible.lodFade;
        key.pass = entry.pass;
        key.block = &Block(entry.recordIndex);
        const bool batchBreak =
            record.staticBatchIndex == 0 && ((entry.flags & kForwardPassMultiple) || m_AfterDeferred);

        const bool unchanged = hasPrevious && kind != kLightModeForwardAdd && key.material == previous.material &&
                               key.shader == previous.shader && key.subShader == previous.subShader &&
                               key.sheetHash == previous.sheetHash && key.lightmapIndex == previous.lightmapIndex &&
                               key.pass == previous.pass && LODFadesEqual(key.lodFade, previous.lodFade) &&
                               ForwardLightsBlocksEqual(key.block, previous.block);
        if (unchanged) {
            if (record.material != batchingMaterial) {
                // Resolving the shader costs a lookup: once per run of entries of one material.
                batchingMaterial = record.material;
                const ParsedShader* parsed = record.material ? record.material->GetShader().parsed : nullptr;
                disableBatching = parsed ? parsed->GetDisableBatching() : 0;
            }
            const int disable = disableBatching;
            if (batchBreak || disable == 1 || (disable == 2 && visible.lodFade != 0.0f))
                batcher.Flush();
        } else {
            batcher.Flush();
            previous = key;
            hasPrevious = true;
            SetLODFadeState(device, context, visible.lodFade);
            SetOddNegativeScaleSign(device, (record.subShaderIndex & kSubShaderOddNegativeScale) != 0);
        }

        const bool staticBatch = record.staticBatchIndex != 0;
        lightmapCache.Set(source, staticBatch);
        if (kind == kLightModeVertexLM || kind == kLightModeVertexLMRGBM)
            SetLightmapMatrix(source, device, staticBatch);
        const ForwardLightsBlock& block = *key.block;
        if (kind == kLightModeForwardBase)
            shCache.SetIfChanged(block.ambient.sh);
        else
            shCache.ResetToReference();
        GetRendererReflectionProbeData(source, visible.worldAABB, defaultProbes, objectProbes);
        probeCache.SetIfChanged(objectProbes);

        const int passIndex = GetForwardPassIndex(entry);
        const uint16_t bakedIndex = static_cast<uint16_t>(record.lightmapIndex & 0xFFFFu);
        const uint16_t realtimeIndex = static_cast<uint16_t>(record.lightmapIndex >> 16);
        if (kind == kLightModeForwardAdd) {
            for (int i = 0; i < block.pixelLightCount; ++i) {
                const ActiveLight& light = *block.GetLights()[i];
                if (!light.state)
                    continue;
                const float fade = i == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f;
                SetupForwardAddLight(*light.state, fade, context);
                const bool local = light.type != kLightDirectional;
                if (!local) {
                    restoreScissor();
                } else if (!lightScissorOn || !(light.screenRect == lightScissor)) {
                    SetLightScissorRect(light.screenRect, m_Loop.GetPixelViewport(), false, device);
                    lightScissorOn = true;
                    lightScissor = light.screenRect;
                }
                bool shadowKeywords = false;
                if (receives && CastsShadows(light)) {
                    const ShadowedLightRecord* shadow = FindShadowRecord(&light);
                    if (shadow && shadow->shadowTexture) {
                        SetupShadowReceiver(light, *shadow, context);
                        SetShadowKeywords(context, light.type, light.state->m_Shadows.m_Type,
                                          light.type == kLightDirectional, soft);
                        shadowKeywords = true;
                    }
                }
                const ShaderChannelMap* addChannels =
                    record.material->ApplyPass(*entry.pass, context, record.shader, passIndex, true);
                if (addChannels)
                    batcher.DrawSource(source, visible, record.subsetIndex, addChannels);
                if (shadowKeywords)
                    ClearShadowKeywords(context);
            }
            continue;
        }
        restoreScissor();

        if (!unchanged) {
            switch (kind) {
            case kLightModeAlways:
                WriteVertexLightParams(0, nullptr, context);
                SetupObjectLightmaps(bakedIndex, realtimeIndex, context);
                break;
            case kLightModeForwardBase: {
                SetupForwardBaseLights(block, context);
                SetupObjectLightmaps(bakedIndex, realtimeIndex, context);
                const ActiveLight* main = block.mainLight;
                if (receives && main && main->state) {
                    const int shadowType = main->state->m_Shadows.m_Type;
                    if (m_HasMainShadow && main == m_MainShadow.light) {
                        if (m_MainShadow.shadowTexture) {
                            SetupShadowReceiver(*main, m_MainShadow, context);
                            SetShadowKeywords(context, main->type, shadowType, true, soft);
                        }
                    } else if (const ShadowedLightRecord* shadow = FindShadowRecord(main)) {
                        if (shadow->shadowTexture) {
                            SetupShadowReceiver(*main, *shadow, context);
                            SetShadowKeywords(context, main->type, shadowType, main->type == kLightDirectional, soft);
                        }
                    }
                }
                break;
            }
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM: {
                Matrix4x4f identity;
                identity.SetIdentity();
                device.SetWorldMatrix(identity.m_Data);
                SetupObjectLightmaps(bakedIndex, realtimeIndex, context);
                SetupVertexLightsForPass(block.vertexLightCount, block.GetVertexLights(), context);
                break;
            }
            default:
                break;
            }
            channels = record.material->ApplyPass(*entry.pass, context, record.shader, passIndex, true);
        }
        if (channels)
            batcher.AddSource(source, visible, record.subsetIndex, channels);
        if (kind == kLightModeForwardBase)
            ClearShadowKeywords(context);
    }

    batcher.Flush();
    ClearShadowKeywords(context);
    RestoreLightScissorRect(scissorWasOn, savedScissor, device);
    RunHooks(m_Loop.m_QueueRangeEnd, false, context);
    device.SetViewMatrix(m_Loop.GetWorldToCamera().m_Data);
}

void ForwardLoopRun::Finish()
{
    // Stereo is not rendered yet, so no screen-space texture is flagged for release here; the records drop their
    // caster culling with the run.
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    auto release = [&](ShadowedLightRecord& record) {
        if (record.releaseAfterUse && record.shadowTexture && pool)
            pool->Release(record.shadowTexture);
        record.casterCulling.reset();
    };
    release(m_MainShadow);
    for (ShadowedLightRecord& record : m_ShadowRecords)
        release(record);
}
} // namespace

void RenderForwardList(RenderLoop& loop, dynamic_array<RenderObjectData>& list, bool opaque, bool afterDeferred,
                       const ActiveLights& lights, bool clearTarget, int cameraSetupFlags)
{
    if (!loop.GetCullResults())
        return;
    ForwardLoopRun run(loop, list, opaque, afterDeferred, lights);
    run.Prepare();
    run.PrepareShadowMaps();
    run.Draw(clearTarget, cameraSetupFlags);
    run.Finish();
}
