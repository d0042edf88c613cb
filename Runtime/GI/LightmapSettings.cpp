#include "Runtime/GI/LightmapSettings.h"

#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>

namespace {
// The two load modes in which a loaded scene's managers do not become the current ones.
constexpr int kLoadModeAdditive = 1;
constexpr int kLoadModeAdditiveWithoutActivation = 5;

LightmapBindingSource g_ActiveBindingSource;

const LightmapBindingSource* ActiveLightmapBindingSource()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    if (!settings)
        return nullptr;
    g_ActiveBindingSource = settings->GetBindingSource();
    return &g_ActiveBindingSource;
}

bool ActiveSceneHasLightProbes()
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    return settings && settings->HasLightProbePositions() && settings->HasLightProbeTetrahedra();
}

bool InterpolateActiveSceneProbes(const Vector3f& position, int32_t& cellHint, LightProbeSample& out)
{
    const LightmapSettings* settings = LightmapSettings::Instance();
    SphericalHarmonicsL2 blend;
    if (!settings || !settings->GetInterpolatedLightProbe(position, cellHint, blend))
        return false;
    std::copy(blend.sh, blend.sh + SphericalHarmonicsL2::kCoefficientCount, out.values);
    return true;
}

TextureID BlackTextureID()
{
    const Texture2D* black = GetBlackTexture();
    return black ? black->GetDeviceTextureId() : 0;
}

// A lightmap that is not set or does not resolve binds the black texture.
TextureID ResolveLightmapTexture(const PPtr<Texture2D>& reference, TextureID black)
{
    if (reference.GetInstanceID() == 0)
        return black;
    const Texture2D* texture = reference.Resolve();
    return texture ? texture->GetDeviceTextureId() : black;
}

LightmapSettings* SceneLightmapSettings(const Scene* scene)
{
    Object* manager = scene ? scene->GetLevelManager(ManagerContext::kLightmapSettings) : nullptr;
    return manager && IsDerivedFrom(*manager, LightmapSettings::kClassID) ? static_cast<LightmapSettings*>(manager)
                                                                          : nullptr;
}

LightmapSettings* FirstLoadedLightmapSettings(const AwakeFromLoadQueue& loaded)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetBucket(bucket))
            if (item.instanceID != 0 && IsDerivedFromClassID(item.classID, LightmapSettings::kClassID))
                if (Object* object = loaded.Obtain(item))
                    return static_cast<LightmapSettings*>(object);
    return nullptr;
}

void ShiftIndexFrom(uint16_t& index, int first, int delta)
{
    if (delta != 0 && static_cast<uint32_t>(index) >= static_cast<uint32_t>(first))
        index = ShiftedLightmapIndex(index, delta);
}
} // namespace

uint16_t ShiftedLightmapIndex(uint16_t index, int delta)
{
    if (index >= kLightmapIndexNotBound)
        return index;
    const int shifted = int(index) + delta;
    // Reaching a reserved value or leaving the table would bind another scene's lightmap, or none by accident.
    if (shifted < 0 || shifted >= kLightmapIndexNotBound)
        return kLightmapIndexNone;
    return static_cast<uint16_t>(shifted);
}

LightmapSettings::LightmapSettings(int label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

void LightmapSettings::RegisterClass()
{
    RegisterDerivedClass<LightmapSettings, LevelGameManager>("LightmapSettings", false);
}

void LightmapSettings::InitializeClass()
{
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.afterSceneObjectsLoaded.Register(&LightmapSettingsSceneLoaded);
    events.sceneUnloading.Register(&LightmapSettingsSceneUnloading);
    events.activeSceneChanged.Register(&LightmapSettingsActiveSceneChanged);
    SetLightmapBindingSourceQuery(&ActiveLightmapBindingSource);
    LightProbeSceneFunctions probes;
    probes.hasLightProbes = &ActiveSceneHasLightProbes;
    probes.interpolate = &InterpolateActiveSceneProbes;
    SetLightProbeSceneFunctions(probes);
}

void LightmapSettings::CleanupClass()
{
    SetLightmapBindingSourceQuery(nullptr);
    SetLightProbeSceneFunctions(LightProbeSceneFunctions());
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.activeSceneChanged.Unregister(&LightmapSettingsActiveSceneChanged);
    events.sceneUnloading.Unregister(&LightmapSettingsSceneUnloading);
    events.afterSceneObjectsLoaded.Unregister(&LightmapSettingsSceneLoaded);
}

LightmapSettings* LightmapSettings::Instance()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kLightmapSettings);
    return manager && IsDerivedFrom(*manager, kClassID) ? static_cast<LightmapSettings*>(manager) : nullptr;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return PPtr<LightProbes>(m_LightProbes.instanceID).Resolve();
}

void LightmapSettings::SetLightProbes(const LightProbes* probes)
{
    m_LightProbes.instanceID = probes ? probes->GetInstanceID() : 0;
}

bool LightmapSettings::HasLightProbePositions() const
{
    const LightProbes* probes = GetLightProbes();
    return probes && probes->GetPositionCount() != 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes && probes->GetTetrahedronCount() != 0;
}

bool LightmapSettings::GetInterpolatedLightProbe(const Vector3f& position, int32_t& cellHint,
                                                 SphericalHarmonicsL2& out) const
{
    out.SetZero();
    const LightProbes* probes = GetLightProbes();
    if (!probes)
        return false;
    float weights[4];
    float t = 0.0f;
    probes->GetInterpolatedProbe(position, m_GISettings.m_IndirectOutputScale, cellHint, weights, t, out);
    return true;
}

void LightmapSettings::GetLightProbeCoefficients(int probe, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    if (const LightProbes* probes = GetLightProbes())
        probes->GetProbeCoefficients(probe, m_GISettings.m_IndirectOutputScale, out);
}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeAfterLoad(int mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    RebuildLightmapTextures();
}

void LightmapSettings::ApplyStoredUpgrades(bool mode, bool lightmapFlags)
{
    if (mode)
        m_LightmapsMode = 1;
    if (lightmapFlags) {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

void LightmapSettings::RebuildLightmapTextures()
{
    const TextureID black = BlackTextureID();
    m_LightmapTextures.resize_uninitialized(m_Lightmaps.size());
    for (size_t index = 0; index < m_Lightmaps.size(); ++index) {
        m_LightmapTextures[index].m_Lightmap = ResolveLightmapTexture(m_Lightmaps[index].m_Lightmap, black);
        m_LightmapTextures[index].m_IndirectLightmap =
            ResolveLightmapTexture(m_Lightmaps[index].m_IndirectLightmap, black);
    }
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    m_LightmapSceneRanges.clear();
    RebuildLightmapTextures();
}

bool LightmapSettings::SetLightmapsMode(int mode)
{
    if (mode < 0 || mode > 2)
        return false;
    m_LightmapsMode = mode;
    return true;
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextures* records, int count)
{
    m_RealtimeTextures.clear();
    if (records && count > 0)
        m_RealtimeTextures.assign(records, records + count);
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* first = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Resolve();
    if (!first)
        return ComputeTextureHDRDecodeValues(0, false);
    return ComputeTextureHDRDecodeValues(first->GetUsageMode(), first->GetActiveTextureColorSpace() != 0);
}

Vector4f LightmapSettings::GetDynamicLightmapDecodeValues() const
{
    const bool gamma = GetActiveColorSpace() != kLinearColorSpace;
    return Vector4f(5.0f, gamma ? 1.0f / 2.2f : 1.0f, 0.0f, 0.0f);
}

LightmapBindingSource LightmapSettings::GetBindingSource() const
{
    LightmapBindingSource source;
    source.lightmapsMode = m_LightmapsMode;
    source.lightmaps = m_LightmapTextures.data();
    source.lightmapCount = static_cast<int>(m_LightmapTextures.size());
    source.realtimeLightmaps = m_RealtimeTextures.data();
    source.realtimeLightmapCount = static_cast<int>(m_RealtimeTextures.size());
    source.lightmapDecodeValues = GetLightmapDecodeValues();
    source.dynamicLightmapDecodeValues = GetDynamicLightmapDecodeValues();
    return source;
}

// ---- Scenes ----

bool LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return true;
    if (m_Lightmaps.size() + lightmaps.size() > size_t(kMaxLightmaps)) {
        const EngineString message =
            FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                         static_cast<int>(lightmaps.size()), kMaxLightmaps);
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    }
    const int32_t first = static_cast<int32_t>(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_LightmapSceneRanges.push_back(LightmapSceneRange{sceneHandle, first, static_cast<int32_t>(lightmaps.size())});
    RebuildLightmapTextures();
    return true;
}

LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    auto range = std::find_if(m_LightmapSceneRanges.begin(), m_LightmapSceneRanges.end(),
                              [&](const LightmapSceneRange& entry) { return entry.sceneHandle == sceneHandle; });
    if (range == m_LightmapSceneRanges.end())
        return LightmapIndexShift();
    const LightmapSceneRange removed = *range;
    const bool wasLast = range + 1 == m_LightmapSceneRanges.end();
    const size_t first = std::min<size_t>(size_t(std::max(removed.firstIndex, 0)), m_Lightmaps.size());
    const size_t end = std::min<size_t>(first + size_t(std::max(removed.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    range = m_LightmapSceneRanges.erase(range);
    for (; range != m_LightmapSceneRanges.end(); ++range)
        range->firstIndex -= removed.count;
    RebuildLightmapTextures();
    if (wasLast)
        return LightmapIndexShift();
    return LightmapIndexShift{removed.firstIndex + removed.count, -removed.count};
}

void LightmapSettings::MergeLoadedLightmapSettings(int sceneHandle, AwakeFromLoadQueue& loaded)
{
    const LightmapSettings* other = FirstLoadedLightmapSettings(loaded);
    if (!other || other == this)
        return;
    if (!other->m_Lightmaps.empty() || other->m_EnlightenSceneMapping.GetSystemCount() != 0) {
        if (other->m_LightmapsMode != m_LightmapsMode) {
            const EngineString message = FormatString("The loaded level has a different lightmaps mode than the "
                                                      "current one. Current: %d. Loaded: %d. Will use: %d.",
                                                      m_LightmapsMode, other->m_LightmapsMode, m_LightmapsMode);
            ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, GetInstanceID());
        }
        ShiftLoadedLightmapIndices(loaded, static_cast<int>(m_Lightmaps.size()),
                                   m_EnlightenSceneMapping.GetAtlasCount());
        AppendLightmaps(sceneHandle, other->m_Lightmaps);
        if (other->m_EnlightenSceneMapping.GetSystemCount() != 0)
            m_EnlightenSceneMapping.AppendScene(sceneHandle, other->m_EnlightenSceneMapping);
    }
    if (other->HasLightProbePositions())
        m_LightProbes = other->m_LightProbes;
}

void LightmapSettings::ResetSceneRanges(int sceneHandle)
{
    m_LightmapSceneRanges.clear();
    if (!m_Lightmaps.empty())
        m_LightmapSceneRanges.push_back(LightmapSceneRange{sceneHandle, 0, static_cast<int32_t>(m_Lightmaps.size())});
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
}

void LightmapSettings::TakeOverMergedState(const LightmapSettings& previous)
{
    if (&previous == this)
        return;
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_LightmapSceneRanges = previous.m_LightmapSceneRanges;
    m_EnlightenSceneMapping = previous.m_EnlightenSceneMapping;
    RebuildLightmapTextures();
    m_RealtimeTextures = previous.m_RealtimeTextures;
}

void ShiftLightmapIndices(int firstBaked, int bakedDelta, int firstRealtime, int realtimeDelta)
{
    if (bakedDelta == 0 && realtimeDelta == 0)
        return;
    ObjectPtrArray renderers(kMemTempAlloc);
    FindObjectsOfClass(Renderer::kClassID, renderers, false);
    for (Object* object : renderers) {
        if (object->IsPersistent())
            continue;
        Renderer& renderer = *static_cast<Renderer*>(object);
        ShiftIndexFrom(renderer.m_LightmapIndex, firstBaked, bakedDelta);
        ShiftIndexFrom(renderer.m_LightmapIndexDynamic, firstRealtime, realtimeDelta);
    }
    if (TerrainModuleInterface* terrains = GetTerrainModuleInterface())
        terrains->ShiftLightmapIndices(firstBaked, bakedDelta, firstRealtime, realtimeDelta);
}

void ShiftLoadedLightmapIndices(AwakeFromLoadQueue& loaded, int bakedOffset, int realtimeOffset)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetBucket(bucket)) {
            if (item.instanceID == 0 || !IsDerivedFromClassID(item.classID, Renderer::kClassID))
                continue;
            Object* object = FindObjectInInstanceIDMap(item.instanceID);
            if (!object)
                continue;
            Renderer& renderer = *static_cast<Renderer*>(object);
            renderer.m_LightmapIndex = ShiftedLightmapIndex(renderer.m_LightmapIndex, bakedOffset);
            renderer.m_LightmapIndexDynamic = ShiftedLightmapIndex(renderer.m_LightmapIndexDynamic, realtimeOffset);
        }
    if (TerrainModuleInterface* terrains = GetTerrainModuleInterface())
        terrains->OffsetLightmapIndices(&loaded, bakedOffset, realtimeOffset);
}

// ---- Scene events ----

void LightmapSettingsSceneLoaded(Scene* scene, void* loadedObjects, int loadMode)
{
    if (!scene)
        return;
    if (loadMode == kLoadModeAdditive || loadMode == kLoadModeAdditiveWithoutActivation) {
        if (LightmapSettings* active = LightmapSettings::Instance(); active && loadedObjects)
            active->MergeLoadedLightmapSettings(scene->GetHandle(), *static_cast<AwakeFromLoadQueue*>(loadedObjects));
    } else if (LightmapSettings* own = SceneLightmapSettings(scene)) {
        own->ResetSceneRanges(scene->GetHandle());
    }
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->SceneLoaded(scene->GetHandle());
}

void LightmapSettingsSceneUnloading(Scene* scene)
{
    LightmapSettings* active = LightmapSettings::Instance();
    if (!scene || !active)
        return;
    LightmapIndexShift realtime;
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    const int range = mapping.FindSceneRange(scene->GetHandle());
    if (range >= 0) {
        realtime = mapping.RemoveScene(range);
        if (GIModuleInterface* gi = GetGIModuleInterface())
            gi->UpdateScene("");
    }
    const LightmapIndexShift baked = active->RemoveSceneLightmaps(scene->GetHandle());
    ShiftLightmapIndices(baked.first, baked.delta, realtime.first, realtime.delta);
}

void LightmapSettingsActiveSceneChanged(Scene* previous, Scene* next)
{
    const LightmapSettings* old = SceneLightmapSettings(previous);
    LightmapSettings* taking = SceneLightmapSettings(next);
    if (old && taking)
        taking->TakeOverMergedState(*old);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(LightmapSettings)

void RegisterLightmapSettingsClassCallbacks()
{
    RegisterClassCallbacks(LightmapSettings::kClassID, &LightmapSettings::RegisterClass,
                           &LightmapSettings::InitializeClass, nullptr, &LightmapSettings::CleanupClass);
}
