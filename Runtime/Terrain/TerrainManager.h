#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"

#include <cstdint>

class GameObject;
class Terrain;
class TerrainData;

// The terrain module's interface: the active terrains in the order they were enabled, their per-camera cull, and
// the answers other modules ask of terrains.
class TerrainManager final : public TerrainModuleInterface
{
public:
    TerrainManager();
    ~TerrainManager() override;

    PxHeightField* GetHeightFieldShape(Heightmap& heightmap) override;
    void GetHeightmapSize(Heightmap& heightmap, Vector3f& size) override;
    bool SampleHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& height) override;
    void CullAllTerrains(Camera& camera, uint32_t cullingMask) override;
    void CollectTreeRenderers(Camera& camera, dynamic_array<CullingNode>& records,
                              dynamic_array<AABB>& bounds) override;
    void RegisterTreeLODRegistries(Camera& camera, LODGroupRegistry** table, int count) override;
    void ReleaseGpuBuffers() override;
    Material* GetBaseMapMaterial(Object* terrain) override;
    bool GetWorldBounds(Object* terrain, AABB& bounds) override;
    Mesh* GetQuadMesh(Object* terrain) override;
    Heightmap* GetHeightmap(Object* terrainData) override;
    void GetHeightmapScale(Heightmap& heightmap, Vector3f& scale) override;
    void LinkTerrainCollider(Heightmap& heightmap, TerrainColliderLink& link) override;
    int GetTreePrototypeCount(Object* terrainData) override;
    Object* GetTreePrototypePrefab(Object* terrainData, int prototype) override;
    int GetTreeInstanceCount(Object* terrainData) override;
    bool GetTreeInstance(Object* terrainData, int index, Vector3f& position, float& widthScale, float& heightScale,
                         int& prototype) override;
    void ShiftLightmapIndices(int firstBaked, int bakedDelta, int firstRealtime, int realtimeDelta) override;
    void OffsetLightmapIndices(void* loadedObjects, int bakedOffset, int realtimeOffset) override;

    // Every live terrain that is not persistent loses its lightmaps (indices 0xFFFF, scale-offsets (1, 1, 0, 0)).
    void ResetLightmaps();
    // Walks every renderer set of every active terrain and changes nothing.
    void VisitRendererSets();
    // The interned "_MainTex".
    FastPropertyName GetMainTexPropertyName() const;
    // A "Terrain" game object (Transform, Terrain) showing the data (none allowed), with a terrain collider when
    // 3D physics is present.
    GameObject* CreateTerrainGameObject(TerrainData* data);
    // Terrains whose data resolves but no longer lists their game object join the manager again.
    void ReconnectTerrainData();

    // Appends unless present.
    void AddTerrain(Terrain* terrain);
    void RemoveTerrain(Terrain* terrain);
    Terrain* GetActiveTerrain() const { return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0]; }
    const dynamic_array<Terrain*>& GetActiveTerrains() const { return m_ActiveTerrains; }

    // One byte per tree record the last camera's culling received.
    const dynamic_array<uint8_t>& GetVisitedTreeRecords() const { return m_VisitedTreeRecords; }

    // The culling event: the wind of the tree records the last collecting camera found visible.
    static void ApplyTreeWind(void* first, void* second);

private:
    dynamic_array<Terrain*> m_ActiveTerrains;
    // The camera whose culling received the tree records (by instance ID: it may go before its next cull).
    int m_CollectingCamera = 0;
    dynamic_array<uint8_t> m_VisitedTreeRecords{kMemTerrain};
};

// The published manager; null before the module initialises and after its clean-up.
TerrainManager* GetTerrainManager();
void InitializeTerrainModule();
void CleanupTerrainModule();
