#pragma once

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GILightCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/SortedHashSet.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class AtlasedSystem;
struct AtlasTextures;
class Material;
class LightmapSettings;
class LightProbes;
class Texture2D;

// The kit's GUIDs are the first 16 bytes of a core, kept here as hashes.
inline Hash128 HashOfKitGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    std::memcpy(hash.hashData.bytes, &guid, sizeof(guid));
    return hash;
}
inline Geo::GeoGuid KitGuidOf(const Hash128& hash)
{
    Geo::GeoGuid guid;
    std::memcpy(&guid, hash.hashData.bytes, sizeof(guid));
    return guid;
}

// A system or probe set the kit holds: its radiosity hash (the key) and the GUID the kit knows it by.
struct GIDataEntry
{
    Hash128 radiosityHash;
    Hash128 guid;
};

// What the manager hands the kit's settings operation; the unnamed fields are the kit's.
struct SolverSettingsRecord
{
    int32_t solveMode = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float temporalCoherenceThreshold = 1.0f;
    float step = 0.0625f;
    float reserved0 = 1.0f;
    float reserved1 = 0.0f;
    uint8_t flags[4] = {0, 1, 1, 1};
    uint8_t lastFlag = 0;
};

// One input-lighting debug point of a system: its cluster's colour, its lit value, where it lies and its normal.
struct GIDebugPoint
{
    uint8_t colour[4];
    float lit[4];
    float position[3];
    float normal[3];
};

// The change list of a sync: hashes to add, records to remove.
struct GIChangeList
{
    dynamic_array<Hash128> added{kMemTempAlloc};
    dynamic_array<GIDataEntry> removed{kMemTempAlloc};
};

// Keeps the GI kit's systems and probe sets equal to what the loaded scenes list, loads their data from each
// scene's GI folder, feeds the kit settings and sky, and lets it solve once a frame on the worker threads.
class EnlightenRuntimeManager : public GIModuleInterface
{
public:
    using HashSet = GIDataStore::HashSet;
    using EntrySet = SortedHashSet<GIDataEntry>;
    using ProbeSetIndex = std::map<Hash128, int>;
    using LightSet = SortedHashSet<GILightEntry>;
    // Lights whose lightmapping value b satisfies (mask & b) == b reach the kit.
    static constexpr int kGILightmappingMask = 4;

    explicit EnlightenRuntimeManager(int processorCount);
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // The one manager between start-up and the final clean-up (null outside).
    static EnlightenRuntimeManager* Get();
    static void Initialize();
    static void Cleanup();

    void SceneLoaded(int sceneHandle) override;
    void UpdateScene(const char* folderPath) override;
    // The player loop's GI step.
    void Update();

    void ApplySolverSettings(bool force);
    void UpdateEnvironmentInput();
    void InvalidateEnvironment();
    // The frame's light step: lights that left or changed are removed from the kit, new or changed ones sent.
    void UpdateGILights();
    // Made on first use, freed with the manager.
    const Enlighten::LightFalloffTable* GetGILightFalloffTable();
    LightSet& GetGILights() { return m_GILights; }
    void RecreateUpdateManager();

    bool LoadMissingSystemData(const char* folder, HashSet& hashes);
    bool LoadMissingProbeSetData(const char* folder, HashSet& hashes);
    void SyncSystems(HashSet& hashes, bool unload);
    void SyncProbeSets(HashSet& hashes, bool unload, const ProbeSetIndex& index);
    void RemoveAll(bool unload);
    // Zero-filled, one record per probe; every probe set leaves the kit first.
    void ResizeProbeOutput(size_t probeCount, LightProbes* probes);
    static int DiffActiveSet(EntrySet& active, HashSet& wanted, GIChangeList& changes);

    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool on) { m_SynchronousMode = on; }

    // For tests and the bindings.
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    bool IsStopped() const { return m_Stopped; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const SolverSettingsRecord& GetSolverSettings() const { return m_SolverSettings; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutput() const { return m_ProbeOutput; }
    EntrySet& GetActiveSystems() { return m_ActiveSystems; }
    EntrySet& GetActiveProbeSets() { return m_ActiveProbeSets; }
    GIDataStore& GetDataStore() { return m_DataStore; }
    // The kit system of that GUID (null when it is not in the kit).
    AtlasedSystem* FindKitSystem(const Hash128& guid) const;
    uint64_t GetTextureUploadCount() const { return m_TextureUploadCount; }
    const std::map<Hash128, AtlasTextures*>& GetAtlasTextures() const { return m_AtlasTextures; }
    GIGpuTextureAllocator& GetGpuTextureAllocator() { return m_TextureAllocator; }

    // Real-time lightmap atlases. The address of the system's first texel in the atlas texture of the output
    // (kind 1 directionality, any other the lightmap), made with its record on the first request; null, the record
    // untouched, without a mapped system and atlas or when the system's width x height rectangle at its offset
    // does not fit the atlas; null, the record taken, when a texture cannot be made or the RGBX copy does not fit.
    void* AcquireSystemOutput(const Hash128& guid, AtlasTextures*& record, int kind, int width, int height);
    // atlasSize x 4 of the system's atlas in the active mapping; 0 without one.
    int GetAtlasRowPitch(const Hash128& guid, int outputIndex) const;
    // The texture of the slot of the atlas record the system with that radiosity hash holds; null when any step
    // finds nothing.
    Texture2D* GetSystemOutputTexture(const Hash128& radiosityHash, int slot);
    // One entry per atlas of the active mapping (black for a missing texture) to the lightmap settings.
    void PublishRealtimeLightmaps();
    // Uploads and clears what is dirty; true when any flag was set.
    bool UploadDirtyAtlasTextures();
    // Frees the records no system uses, with their textures.
    void ReleaseUnusedAtlases();
    void ReleaseAtlasTextures(AtlasTextures& record);
    void ReleaseAllAtlasTextures();

    // GI debug textures of one system (by GUID): 1 albedo, 2 emissive, 3 lightmap, 4 directionality, 7 lit debug
    // points; a terrain's first chunk system gives the whole grid. The caller owns the texture; null when any step
    // finds nothing.
    Texture2D* MakeDebugTexture(const Hash128& guid, int type);
    bool GetDebugTextureSize(const Hash128& guid, int type, int& width, int& height);
    // Types 1, 2 and 7, width x height pixels of GetDebugTextureSize.
    bool GetDebugTextureData(const Hash128& guid, int type, std::vector<PackedColor32>& pixels);
    // After a flush, the points of the system's input workspace lit by the last solved step.
    bool GetInputLightingDebugPoints(const Hash128& guid, std::vector<GIDebugPoint>& points);
    // Where the probe set with that GUID writes (its first probe), or -1.
    int FindProbeSetFirstProbe(const Hash128& guid) const;

private:
    void ApplySystemChanges(GIChangeList& changes);
    void ApplyProbeSetChanges(GIChangeList& changes, const ProbeSetIndex& index);
    bool AddProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetIndex& index);
    void ForgetSystems(const dynamic_array<GIDataEntry>& removed);
    void ForgetProbeSets(const dynamic_array<GIDataEntry>& removed);
    void Flush();
    void Solve();
    void ReleaseUpdateManager();

    bool m_SynchronousMode = false;
    std::vector<Hash128> m_SystemsAwaitingAlbedo;
    GIDataStore m_DataStore;
    int m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    bool m_Stopped = false; // the update manager could not be made: GI stays off
    SolverSettingsRecord m_SolverSettings;
    std::map<Hash128, Hash128> m_GuidToHash;
    std::map<Hash128, AtlasedSystem*> m_Systems; // owned by the update manager
    std::map<Hash128, AtlasTextures*> m_AtlasTextures;
    uint64_t m_TextureUploadCount = 0;
    GIGpuTextureAllocator m_TextureAllocator;
    std::map<Hash128, int> m_ProbeSets;                      // GUID to first probe
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutput{kMemDynamicArray};
    ProbeSetIndex m_ProbeSetIndex;
    EntrySet m_ActiveSystems{kMemGI};
    EntrySet m_ActiveProbeSets{kMemGI};
    Hash128 m_EnvironmentHash;
    int m_EnvironmentResolution = 8;
    dynamic_array<float> m_EnvironmentBuffer{kMemGI};
    Hash128 m_EnvironmentGuid;
    uint64_t m_UpdateCount = 0;
    int m_ProcessorCount;
    LightSet m_GILights{kMemGI};
    Enlighten::LightFalloffTable* m_FalloffTable = nullptr;
};

// The scene mapping of the active lightmap settings (null without them).
class EnlightenSceneMapping;
const EnlightenSceneMapping* GetActiveSceneMapping();

// The GI folder of a scene: "Assets/Levels/Cave.x" gives "Assets/Levels/GI/Cave".
std::string GetSceneGIFolder(const std::string& scenePath);
// The scene's GI folder inside the data folder (or its archive); false, with one error naming the scene path, when
// the folder would lie outside.
bool ResolveSceneGIFolder(const std::string& scenePath, std::string& folder);

// The sky cube the kit is lit by: 6 faces (+X, -X, +Y, -Y, +Z, -Z) of r x r linear RGBA float texels.
class ImageBuffer;
bool RenderEnvironmentInput(int resolution, float* texels);
bool FlatEnvironment(int resolution, float* texels);
bool TrilightEnvironment(int resolution, float* texels);
// The skybox rendered through the device (RenderSkyboxFaces), each face converted at that intensity; false when
// it cannot be rendered (the caller then clears the kit's sky).
bool RenderSkyboxEnvironment(Material& material, int resolution, float* texels, float intensity,
                             bool* floatReadback = nullptr);
void ConvertEnvironmentFace(const ImageBuffer& image, int face, float* texels, float intensity);
