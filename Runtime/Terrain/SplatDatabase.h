#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Terrain/TerrainDataRecords.h"

#include <cstdint>

class TerrainData;
class Texture2D;

// A terrain's texture layers, the alphamaps that weigh them (layer k in alphamap k / 4, channel k mod 4, red
// first) and the two maps generated from them for distant patches: the blended base map and the metallic (or
// specular) map.
class SplatDatabase
{
public:
    // Stored resolutions are clamped into this range before they size anything.
    static constexpr int kMinStoredResolution = 16;
    static constexpr int kMaxResolution = 2048;
    // Layers past this many (eight passes of four, all the terrain materials draw) are kept but neither get alphamaps
    // nor take part in blending: stored data could otherwise ask for thousands of alphamap textures.
    static constexpr int kMaxBlendedLayers = 32;

    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Layers and alphamaps.
    void SetSplatPrototypes(const dynamic_array<SplatPrototype>& layers);
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    int GetAlphamapLayers() const { return int(m_Splats.size()); }
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    // Null past the list or for a missing texture.
    Texture2D* GetAlphaTexture(int index) const;
    // out[(j x width + i) x layers + k]: weight 0..1 of layer k at alphamap texel (x + i, y + j).
    void GetAlphamaps(int x, int y, int width, int height, float* out) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* in);
    // Every weight of the whole alphamap, layers x R x R bytes in pixel order; empty when refused.
    void GetSplatMapsAsBytes(dynamic_array<uint8_t>& out, bool loadMissing);

    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    // Resizing resets every weight to layer 0; both regenerate the maps.
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);

    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }

    // Generated maps: null until they carry an instance ID (the base map regenerates first when the active
    // colour space changed since it was made).
    Texture2D* GetBasemap();
    Texture2D* GetMetallicMap() const;
    void SetBasemapDirty(bool dirty) { m_BaseMapDirty = dirty; }
    bool IsBasemapDirty() const { return m_BaseMapDirty; }
    void RecalculateBasemapIfDirty();
    // Deferred (off the main thread): looks textures up without loading them, registers nothing and uploads
    // nothing; does nothing unless every layer and alphamap texture is already loaded.
    void GenerateBasemap(bool deferred);

    // Life-cycle steps of the owning terrain data.
    void RepairAlphaTextures();
    void AwakeAfterLoad();
    void GenerateBasemapDeferred() { GenerateBasemap(true); }
    void DeleteGeneratedMaps();

    // The generated textures whatever their state (tests and the loading-thread check).
    Texture2D* GetBaseMapTexture() const { return m_BaseMap.texture; }
    Texture2D* GetMetallicMapTexture() const { return m_MetallicMap.texture; }

private:
    // A generated texture, made unregistered; its instance ID once issued tells whether it is still alive.
    struct GeneratedMap
    {
        Texture2D* texture = nullptr;
        int instanceID = 0;
        Texture2D* Live();
        void Destroy();
    };

    int BlendedLayerCount() const;
    int NeededAlphaTextures() const;
    Texture2D* CreateAlphaTexture(bool first);
    void ReportError(const char* message) const;
    void ReportWarning(const char* message) const;
    bool EnsureGeneratedMap(GeneratedMap& map, int side, bool deferred);
    void CompleteGeneratedMaps();

    GeneratedMap m_BaseMap;
    GeneratedMap m_MetallicMap;
    TerrainData* m_Owner;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BaseMapDirty = true;

public:
    // The stored layers and alphamap references; writing them directly skips the alphamap upkeep of
    // SetSplatPrototypes (the after-load repair mends the list).
    dynamic_array<SplatPrototype> m_Splats{kMemTerrain};
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures{kMemTerrain};
};

int ClampStoredSplatResolution(int resolution);

template <typename TransferFunction> void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        m_AlphamapResolution = ClampStoredSplatResolution(m_AlphamapResolution);
        m_BaseMapResolution = ClampStoredSplatResolution(m_BaseMapResolution);
    }
}
