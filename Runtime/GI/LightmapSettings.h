#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>

class AwakeFromLoadQueue;
class LightProbes;
class Scene;

// One baked lightmap and its directional companion.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

// The scene's baked light probes, stored under the asset's own type name whether or not its class is registered.
struct LightProbesReference
{
    int instanceID = 0;
};

template <> struct SerializeTraits<LightProbesReference>
{
    static const char* GetTypeString() { return "PPtr<LightProbes>"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(LightProbesReference& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

struct GISettings
{
    static constexpr int kLayoutVersion = 2;

    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        // The first layout said only whether the environment lit dynamically.
        if (transfer.IsStoredVersionAtMost(1)) {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
};

// The scene's baked lightmaps, light-probe reference, lightmap encoding mode, GI settings and real-time GI scene
// mapping (class ID 157, a level manager in the slot kLightmapSettings). The active scene's manager holds the
// merged state of every scene loaded additively; loading and unloading renumber the renderers' indices.
class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = 157;
    static constexpr int kLayoutVersion = 6;
    // Appending never passes this, so no valid index reaches the reserved values.
    static constexpr int kMaxLightmaps = 0xFFFD;

    LightmapSettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    static void RegisterClass();
    // The scene-event handlers and the lightmap binding source.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The active scene's settings, or null.
    static LightmapSettings* Instance();

    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // No limit check; the scene ranges are emptied.
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    int GetLightmapsMode() const { return m_LightmapsMode; }
    // False for anything but 0, 1 and 2, which changes nothing.
    bool SetLightmapsMode(int mode);
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }
    const dynamic_array<LightmapSceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }

    int GetLightProbesInstanceID() const { return m_LightProbes.instanceID; }
    void SetLightProbesInstanceID(int instanceID) { m_LightProbes.instanceID = instanceID; }
    // The referenced probe asset (loaded on demand), or null.
    LightProbes* GetLightProbes() const;
    void SetLightProbes(const LightProbes* probes);
    // The render loops use light probes only when both hold.
    bool HasLightProbePositions() const;
    bool HasLightProbeTetrahedra() const;
    // The probes' blend at a point from the cell hint, storing the cell found; live parts scaled by the GI
    // settings' indirect output scale. False (coefficients zero) without a probe asset.
    bool GetInterpolatedLightProbe(const Vector3f& position, int32_t& cellHint, SphericalHarmonicsL2& out) const;
    // One probe's baked coefficients (zero out of range) plus its scaled live part.
    void GetLightProbeCoefficients(int probe, SphericalHarmonicsL2& out) const;

    // Device identifiers of each lightmap (black for what does not resolve), one entry per lightmap.
    const dynamic_array<LightmapTexturePair>& GetLightmapTextures() const { return m_LightmapTextures; }
    const dynamic_array<RealtimeLightmapTextures>& GetRealtimeLightmapTextures() const { return m_RealtimeTextures; }
    void SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextures* records, int count);
    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetDynamicLightmapDecodeValues() const;
    // What object lightmap binding reads of these settings.
    LightmapBindingSource GetBindingSource() const;

    // False (with the error) when the count would pass the limit; nothing changes then.
    bool AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexShift RemoveSceneLightmaps(int sceneHandle);
    // A scene loaded in a mode that keeps the active managers: its settings join these ones.
    void MergeLoadedLightmapSettings(int sceneHandle, AwakeFromLoadQueue& loaded);
    // A scene loaded as the current one: its own lightmaps and systems are its single ranges.
    void ResetSceneRanges(int sceneHandle);
    // The merged state moves to the newly active scene's settings.
    void TakeOverMergedState(const LightmapSettings& previous);

private:
    void RebuildLightmapTextures();
    void ApplyStoredUpgrades(bool mode, bool lightmapFlags);

    dynamic_array<LightmapTexturePair> m_LightmapTextures{kMemDynamicArray};
    dynamic_array<RealtimeLightmapTextures> m_RealtimeTextures{kMemDynamicArray};
    LightProbesReference m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps{kMemDynamicArray};
    dynamic_array<LightmapSceneRange> m_LightmapSceneRanges{kMemDynamicArray};
    int32_t m_LightmapsMode = 1;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage = 25;
};

// Renumbers the live renderers (not assets) and, through the terrain module, the terrains: indices from the first
// ones on move by the deltas; reserved indices never move, and one that would reach them or go below 0 becomes
// none. A first index of -1 moves nothing.
void ShiftLightmapIndices(int firstBaked, int bakedDelta, int firstRealtime, int realtimeDelta);
// The renderers among a freshly loaded scene's objects move by the offsets (same rule for reserved values).
void ShiftLoadedLightmapIndices(AwakeFromLoadQueue& loaded, int bakedOffset, int realtimeOffset);
// One index moved by a delta: reserved values stay, a result outside [0, 65534) becomes none.
uint16_t ShiftedLightmapIndex(uint16_t index, int delta);

// Scene events, as the engine's callbacks call them.
void LightmapSettingsSceneLoaded(Scene* scene, void* loadedObjects, int loadMode);
void LightmapSettingsSceneUnloading(Scene* scene);
void LightmapSettingsActiveSceneChanged(Scene* previous, Scene* next);

void RegisterLightmapSettingsClassCallbacks();

template <typename TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if constexpr (TransferFunction::kIsReading) {
        ApplyStoredUpgrades(transfer.IsStoredVersionAtMost(3), transfer.IsStoredVersionAtMost(1));
        m_EnlightenSceneMapping.ValidateAfterRead(GetInstanceID());
    }
}
