#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TerrainDataRecords.h"

#include <cstdint>
#include <vector>

class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailMeshLit = 1,
    kDetailMeshGrass = 2,
    kDetailRenderModeCount = 3,
};

// One prototype's object as the patch meshes copy it, built by the prototype refresh and never stored; the UVs are
// already in the atlas.
struct DetailPrototypeGeometry
{
    dynamic_array<Vector3f> vertices{kMemTerrain};
    dynamic_array<Vector3f> normals{kMemTerrain};
    dynamic_array<Vector2f> uvs{kMemTerrain};
    dynamic_array<PackedColor32> colors{kMemTerrain};
    dynamic_array<uint16_t> triangles{kMemTerrain};
};

// A terrain's grass and small meshes: the prototypes (a prefab's mesh or a textured quad, all sharing one atlas)
// and a square grid of patches holding, per layer used in the patch, one object count per sample. Patch (x, y) is
// entry x + y x patch count. The stored form carries the tree database's two fields between its own.
class DetailDatabase
{
public:
    static constexpr int kLayoutVersion = 2;
    // What scripts may ask for; stored values outside empty the details at load.
    static constexpr int kMinPatchSamples = 8;
    static constexpr int kMaxPatchSamples = 1000;
    static constexpr int kMaxPatchCount = 10000;
    static constexpr int kMaxVertices = 65000;
    static constexpr int kMaxAtlasSize = 2048;

    DetailDatabase(TerrainData* owner, TreeDatabase& trees) : m_Owner(owner), m_Trees(&trees) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Layers, in global sample coordinates; buffers hold width entries per row.
    void SetDetailResolution(int patchCount, int patchSamples);
    int GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const;
    void GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const;
    void SetLayers(int xBase, int yBase, int width, int height, int layer, const int* in);
    void ResetDirtyDetails();
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    int FindOrAddLayerSlot(int layer, DetailPatch& patch);
    // Load checks: stored sizes out of range empty everything; mismatched patch arrays empty their patch.
    void ValidateStoredSizes();
    void EmptyMismatchedPatches();
    void ValidateLayers();

    // Prototypes, their geometry and the atlas.
    void SetDetailPrototypes(const dynamic_array<DetailPrototype>& prototypes);
    void RemoveDetailPrototype(int index);
    void SetDetailPrototypesDirty();
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    void DestroyAtlasTexture();
    Texture2D* GetAtlasTexture() const;

    // Patch meshes: null when the patch has nothing of the render mode.
    void ComputePatchCounts(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                            int& indexCount) const;
    Mesh* BuildMesh(int patchX, int patchY, const Vector3f& terrainSize, int renderMode, float density);
    void GenerateMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& terrainSize, int renderMode, float density,
                      int vertexCount, int indexCount);

    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    const DetailPatch* GetPatch(int x, int y) const;
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    // One entry per prototype after a refresh; an entry without vertices draws nothing.
    const std::vector<DetailPrototypeGeometry>& GetPrototypeGeometry() const { return m_Geometry; }
    bool IsPrototypesDirty() const { return m_IsPrototypesDirty; }
    TerrainData* GetOwner() const { return m_Owner; }

    // The stored form, kept as read.
    std::vector<DetailPatch, stl_allocator<DetailPatch, kMemTerrain>> m_Patches;
    dynamic_array<DetailPrototype> m_DetailPrototypes{kMemTerrain};
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    dynamic_array<Vector3f> m_RandomRotations{kMemTerrain};
    ColorRGBAf WavingGrassTint = ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    dynamic_array<PPtr<Texture2D>> m_PreloadTextureAtlasData{kMemTerrain};

private:
    // Fills each prototype's geometry and one texture per prototype.
    void BuildPrototypeGeometry(Texture2D** textures);
    bool PackAtlas(Texture2D** textures, Rectf* rects, int count, bool upload);
    void RemapPrototypeUVs(const Rectf* rects);
    void LoadPreloadedAtlas();
    void ReportError(const char* message) const;
    const DetailPatch* PatchAt(int x, int y) const;

    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
    bool m_IsPrototypesDirty = true;
    // Made without an instance ID by the load hook; the first refresh issues it.
    Texture2D* m_AtlasTexture = nullptr;
    int32_t m_AtlasInstanceID = 0;
    dynamic_array<Rectf> m_PreloadAtlasRects{kMemGfxThread};
    XorShiftRandom m_DetailRandom;
    std::vector<DetailPrototypeGeometry> m_Geometry;
};

template <typename TransferFunction> void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    if constexpr (requires { transfer.TransferArrayAsOneBlock(m_RandomRotations); })
        transfer.TransferArrayAsOneBlock(m_RandomRotations);
    else
        transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    TransferTreeDatabase(transfer, *m_Trees);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
