#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

// The run of lightmaps (or GI systems) that one loaded scene contributed to a merged table.
struct LightmapSceneRange
{
    int32_t sceneHandle = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
};

// One renderer (or terrain) that takes part in real-time GI.
struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale x, y and offset x, y of the renderer's real-time lightmap UVs inside its system's atlas.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

// One GI system: its consecutive renderers and its place in an atlas.
struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// A terrain cut into numChunksInX x numChunksInY systems, consecutive from firstSystemId row by row.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// First real-time (or baked) index after a removed run and the change of the indices from there on; (-1, 0) when
// nothing after it moves.
struct LightmapIndexShift
{
    int first = -1;
    int delta = 0;
};

// Ties a scene's renderers and terrains to the real-time GI systems baked for them. Scenes loaded additively are
// appended whole and removed whole; a renderer index sorted by instance ID answers the look-ups by object.
class EnlightenSceneMapping
{
public:
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<LightmapSceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    int GetSystemCount() const { return static_cast<int>(m_Systems.size()); }
    int GetAtlasCount() const { return static_cast<int>(m_SystemAtlases.size()); }

    // Replaces the stored arrays (the renderer index is rebuilt; the scene ranges stay).
    void SetRecords(const dynamic_array<EnlightenRendererInformation>& renderers,
                    const dynamic_array<EnlightenSystemInformation>& systems, const dynamic_array<Hash128>& probesets,
                    const dynamic_array<EnlightenSystemAtlasInformation>& atlases,
                    const dynamic_array<EnlightenTerrainChunksInformation>& terrainChunks);

    // Look-ups by object instance ID.
    const EnlightenRendererInformation* FindRendererInformation(int instanceID) const;
    Hash128 GetRendererInstanceHash(int instanceID) const;
    Hash128 GetRendererInputSystemHash(int instanceID) const;
    Hash128 GetInstanceHash(int instanceID) const;
    bool FindTerrainChunks(int terrainInstanceID, int& firstSystemId, int& numChunksInX, int& numChunksInY) const;
    bool GetTerrainChunkST(Vector4f& scaleOffset, int terrainInstanceID, const Hash128& inputSystemHash) const;
    bool FindTerrainChunksBySystemHash(const Hash128& inputSystemHash, int& numChunksInX, int& numChunksInY) const;

    // Look-ups by system.
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    const EnlightenRendererInformation* GetSystemRenderers(int systemIndex) const;
    int GetSystemRendererCount(int systemIndex) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    void GetProbesetHashes(dynamic_array<Hash128>& hashes) const;

    // Scene operations of the lightmap settings.
    int FindSceneRange(int sceneHandle) const;
    void ResetSceneRanges(int sceneHandle);
    void AppendScene(int sceneHandle, const EnlightenSceneMapping& other);
    LightmapIndexShift RemoveScene(int rangeIndex);

    // After a read: drops records that point outside their arrays (one error naming the owner); when what is left
    // still does not hold together, the whole mapping is emptied. Then the renderer index is rebuilt.
    void ValidateAfterRead(int ownerInstanceID);
    // True when every index of every record stays inside its array.
    bool IsConsistent() const;
    void BuildRendererIndex();

private:
    const EnlightenTerrainChunksInformation* FindTerrainChunksOf(int terrainInstanceID) const;
    bool IsFirstRendererOfSystem(int instanceID, int systemIndex) const;
    bool DropInvalidRecords();

    dynamic_array<EnlightenRendererInformation> m_Renderers{kMemDynamicArray};
    dynamic_array<EnlightenSystemInformation> m_Systems{kMemDynamicArray};
    dynamic_array<Hash128> m_Probesets{kMemDynamicArray};
    dynamic_array<LightmapSceneRange> m_SceneRanges{kMemDynamicArray};
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases{kMemDynamicArray};
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks{kMemDynamicArray};
    // Ascending by instance ID, each ID once.
    struct RendererIndexEntry
    {
        int instanceID;
        int index; // into m_Renderers
    };
    dynamic_array<RendererIndexEntry> m_RendererIndex{kMemDynamicArray};
};

// The renderer's real-time lightmap scale-offset inside its system's atlas; with a renderer scale-offset r (a
// source that asks for it) the stored one s is corrected by r.
Vector4f GetDynamicLightmapSTInSystem(const Vector4f* rendererScaleOffset, const EnlightenRendererInformation& info);

template <typename TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
}
