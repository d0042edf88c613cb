#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>
#include <memory>

class Camera;
class DetailRenderer;
class Material;
class Mesh;
class TerrainData;
class TerrainMaterials;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;
struct Vector2f;

// The draw flags: which parts of a terrain are drawn.
enum TerrainDrawFlags
{
    kTerrainDrawHeightmap = 1,
    kTerrainDrawTrees = 2,
    kTerrainDrawDetails = 4,
    kTerrainDrawAll = 7,
};

// What a terrain keeps for one camera that culled it.
struct TerrainRendererSet
{
    int32_t cameraInstanceID = 0;
    TerrainRenderer* terrainRenderer = nullptr;
    TreeRenderer* treeRenderer = nullptr;
    DetailRenderer* detailRenderer = nullptr;
    int32_t lastFrameUsed = 0;
};

// Puts a terrain data asset into a scene (class ID 218): its drawing and lighting settings, its material choice and
// its neighbours. While enabled it is in the terrain manager's active list, a user of its data, and keeps one
// renderer set per camera that culls it; data changes are applied at its next cull.
class Terrain : public Behaviour
{
public:
    static constexpr int kClassID = 218;
    static constexpr int kLayoutVersion = 3;
    // Sets unused for more frames than this go at the next cull.
    static constexpr int kRendererSetFrameLimit = 100;

    Terrain(int label, ObjectCreationMode mode);
    ~Terrain() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void Reset() override;
    void ResetWithScript() override { Reset(); }
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    TerrainData* GetTerrainData() const;
    void SetTerrainData(TerrainData* data);
    Material* GetMaterialTemplate() const;
    void SetMaterialTemplate(Material* material);
    int GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int type);
    const PackedColor32& GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacySpecular(const PackedColor32& colour);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float shininess);
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    void SetDetailObjectDensity(float density);

    // which 0 the baked, 1 the real-time assignment.
    int GetLightmapIndex(int which) const { return which != 0 ? m_LightmapIndexDynamic : m_LightmapIndex; }
    void SetLightmapIndex(int value, int which);
    // Baked in the low half, real-time in the high half.
    uint32_t GetPackedLightmapIndices() const
    {
        return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16);
    }
    const Vector4f& GetLightmapScaleOffset(int which) const
    {
        return which != 0 ? m_LightmapTilingOffsetDynamic : m_LightmapTilingOffset;
    }
    void SetLightmapScaleOffset(const Vector4f& value, int which);
    // The real-time scale-offset with the dynamic UV scale-offset applied first.
    Vector4f GetEffectiveRealtimeScaleOffset() const;

    // Instance IDs, 0 for none.
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    // The neighbour on a side, numbered as TerrainNeighbor.
    int GetNeighborID(int side) const;

    TerrainRendererSet* GetRenderers(const Camera& camera, bool create);
    const dynamic_array<TerrainRendererSet>& GetRendererSets() const { return m_RendererSets; }
    void OnTerrainChanged(int flags);
    void OnTreeInstanceChanged(int index);
    // Plants through the data's tree database and tells every camera's tree renderer; false when refused.
    bool AddTreeInstance(const TreeInstance& tree);
    int RemoveTrees(const Vector2f& point, float radius, int prototype);
    // Applies heights changed with a delayed update: trees are replanted and every detail mesh rebuilt.
    void ApplyDelayedHeightmapModification();
    bool DrawsDetails() const
    {
        return (m_DrawFlags & kTerrainDrawDetails) && m_DrawTreesAndFoliage && m_DetailObjectDistance > 0.001f;
    }
    // The changes waiting for the next cull.
    int GetPendingChanges() const { return m_PendingChanges; }
    void ApplyPendingChanges();
    void CollectGarbage();
    void Flush();
    // The cull's check of the transform: a moved terrain drops every renderer set.
    void CheckPositionChanged();

    float SampleHeight(const Vector3f& worldPosition) const;
    // An empty box at the terrain's position without data or with a zero-sized heightmap.
    AABB GetWorldBounds() const;
    Vector3f GetPosition() const;
    Mesh* GetQuadMesh();
    TerrainMaterials* GetMaterials() const { return m_Materials.get(); }

    int GetDrawFlags() const { return m_DrawFlags; }
    void SetDrawFlags(int flags) { m_DrawFlags = flags; }
    bool DrawsHeightmap() const { return (m_DrawFlags & kTerrainDrawHeightmap) && m_DrawHeightmap; }
    bool DrawsTrees() const
    {
        return (m_DrawFlags & kTerrainDrawTrees) && m_DrawTreesAndFoliage && m_TreeDistance > 0.001f;
    }

    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    float m_HeightmapPixelError = 5.0f;
    float m_SplatMapDistance = 1000.0f;
    int32_t m_HeightmapMaximumLOD = 0;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int32_t m_ReflectionProbeUsage = 1;
    bool m_BakeLightProbesForTrees = true;
    Vector4f m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    uint8_t m_CollectDetailPatches = 1;

private:
    void DestroyQuadMesh();
    void DestroyRendererSet(TerrainRendererSet& set);
    void PushLightmapsToRenderers();
    void MakeMaterials();
    int ShaderTableForType() const;

    PPtr<TerrainData> m_TerrainData;
    float m_DetailObjectDensity = 1.0f;
    int32_t m_MaterialType = 0;
    PackedColor32 m_LegacySpecular;
    float m_LegacyShininess = 0.078125f;
    PPtr<Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);

    Vector3f m_LastPosition;
    bool m_HasLastPosition = false;
    std::unique_ptr<TerrainMaterials> m_Materials;
    PPtr<Mesh> m_QuadMesh;
    // Left, right, bottom, top.
    int32_t m_NeighborIDs[4] = {};
    int32_t m_DrawFlags = kTerrainDrawAll;
    int32_t m_PendingChanges = 0;
    dynamic_array<TerrainRendererSet> m_RendererSets;
};

void RegisterTerrainComponentClassCallbacks();

template <typename TransferFunction> void Terrain::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", 0x800001);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", 0x800001);
    if constexpr (TransferFunction::kIsReading) {
        // Older layouts had no material type: a template meant a custom material.
        if (transfer.IsStoredVersionAtMost(2))
            m_MaterialType = m_MaterialTemplate.GetInstanceID() != 0 ? 3 : 1;
    }
}
