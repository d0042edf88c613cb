#pragma once

#include "Runtime/Culling/CullingNode.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/BlockAllocator.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeLOD.h"

#include <cstdint>
#include <memory>

class TreeRenderer;

// One single-mesh tree for the culling and render loops: its mesh at the tree's position, drawn with the
// prototype's material copies (looked up through the database, whose prepared records a refresh replaces). Lives
// in its tree renderer's block allocator.
class TreeMeshRenderer final : public MeshIntermediateRenderer
{
public:
    TreeMeshRenderer(TreeRenderer& owner, int instance, int prototype)
        : m_Owner(owner), m_Instance(instance), m_Prototype(prototype)
    {
    }

    int GetInstance() const { return m_Instance; }
    int GetLayer() const override;
    int GetMaterialCount() const override;
    int GetMaterialInstanceID(int index) const override;
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    bool SupportsBatchedRender() const override { return GetMesh() != nullptr; }
    // The translation stays; the bounds are the tree's own.
    void SetLocalBounds(const AABB& bounds);

private:
    const dynamic_array<PPtr<Material>>* Materials() const;

    TreeRenderer& m_Owner;
    int32_t m_Instance;
    int32_t m_Prototype;
};

// The trees of one terrain for one camera: single-mesh trees become intermediate renderers kept in a spatial tree,
// whose culling records the camera's culling receives. A renderer made while no prototype was usable has no
// database and draws nothing, whatever is added later.
class TreeRenderer
{
public:
    static constexpr int kLeafMaximum = 500;
    static constexpr size_t kFrameBlockSize = 8192;

    TreeRenderer(TreeDatabase& trees, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    void ReloadTrees();
    // After the terrain appended a tree to the database.
    void InjectTree(const TreeInstance& tree);
    // After a tree's record was changed in place.
    void UpdateTree(int instance);
    void CollectRenderers(dynamic_array<CullingNode>& records, dynamic_array<AABB>& bounds);
    // The render step's rebuild when one is due (the per-camera drawing builds on it).
    void RebuildIfNeeded();

    void SetLayer(int layer) { m_Layer = layer; }
    int GetLayer() const { return m_Layer; }
    TreeDatabase* GetDatabase() const { return m_Database; }
    const TreeBinaryTree* GetSpatialTree() const { return m_Root.get(); }
    dynamic_array<int32_t>& GetNearTrees() { return m_NearTrees; }
    const dynamic_array<int32_t>& GetFirstRecords() const { return m_FirstRecord; }
    const dynamic_array<CullingNode>& GetMeshTreeRecords() const { return m_MeshTreeRecords; }
    const dynamic_array<AABB>& GetMeshTreeBounds() const { return m_MeshTreeBounds; }
    bool NeedsRebuild() const { return m_Rebuild; }
    const BlockAllocator& GetFrameAllocator() const { return m_FrameAllocator; }
    BlockAllocator& GetAllocator() { return m_FrameAllocator; }
    const Vector3f& GetTerrainPosition() const { return m_TerrainPosition; }
    const Vector3f& GetTerrainSize() const { return m_TerrainSize; }

    // LOD trees: their own registry, their wind for the visible records of the last collection, their probes.
    TreeLODTrees& GetLODTrees() { return m_LODTrees; }
    LODGroupRegistry& GetLODRegistry() { return m_LODTrees.GetRegistry(); }
    // visited has one byte per record; records this renderer did not collect are left alone.
    void ApplyWind(const int32_t* visible, int visibleCount, const CullingNode* records, uint8_t* visited,
                   size_t recordCount);
    // availableProbes caps the baked probe a tree may use.
    void SetLightProbes(int base, int count, int availableProbes = INT32_MAX);
    void SetupLODRegistry(int layer);

private:
    bool HasUsablePrototype() const;
    void BuildSpatialTree();
    void CreateAllRenderers();
    void DestroyAllRenderers();
    void RefreshPrototypeData();
    void CreateMeshTree(int instance);
    TreeMeshRenderer* MeshTreeRenderer(int instance) const;

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TerrainPosition = Vector3f(0.0f, 0.0f, 0.0f);
    int m_Layer = -1;
    std::unique_ptr<TreeBinaryTree> m_Root;
    dynamic_array<int32_t> m_NearTrees{kMemTerrain};
    BlockAllocator m_FrameAllocator{kMemTerrain, kFrameBlockSize};
    bool m_Rebuild = false;
    dynamic_array<int32_t> m_FirstRecord{kMemTerrain};
    dynamic_array<CullingNode> m_MeshTreeRecords{kMemTerrain};
    dynamic_array<AABB> m_MeshTreeBounds{kMemTerrain};
    // Per prepared prototype: the resolved mesh of a single-mesh prototype, else none.
    dynamic_array<Mesh*> m_PrototypeMeshes{kMemTerrain};
    TreeLODTrees m_LODTrees{*this};
    // The records of the last collection: mesh trees from the first, LOD trees from the second, up to the third.
    size_t m_CollectedMeshBegin = 0;
    size_t m_CollectedLODBegin = 0;
    size_t m_CollectedEnd = 0;
};
