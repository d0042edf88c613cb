#pragma once

#include "Runtime/Culling/CullingNode.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/BlockAllocator.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposter.h"
#include "Runtime/Terrain/TreeLOD.h"

#include <cstdint>
#include <memory>

class Camera;
class Light;
class Material;
class ShaderPropertySheet;
class TreeRenderer;
struct Plane;

// A tree's "_TreeInstanceColor" before any colour-space conversion: ((lightmap + 1) x colour) >> 8 per channel,
// over 255.
ColorRGBAf TreeInstanceColor(PackedColor32 color, PackedColor32 lightmap);
// A billboard corner's colour: colour / 255 x lightmap / 255, r, g and b turned linear in a linear colour space.
PackedColor32 TreeBillboardColor(PackedColor32 color, PackedColor32 lightmap, bool linear);
// The wind's bend of a tree with the box, by the amount at the time: the rotation and the summed wind force.
void ComputeTreeBending(const AABB& box, float amount, float time, Matrix4x4f& bend, Vector4f& wind);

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

    // One billboard mesh takes this many trees within the 65000 vertices of 16-bit indices; longer lists are drawn
    // as several meshes.
    static constexpr size_t kMaxBillboardTreesPerMesh = 16250;

    // The per-camera step: each single-mesh tree becomes a mesh, part of a billboard mesh, or nothing; the near
    // trees' sheets and the billboard meshes are written and queued for the camera. Lights are the directional
    // lights of the terrain's layer; the full-LOD count plays no part.
    void Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance, float billboardDistance,
                float crossFadeLength, int maximumFullLODCount, int layer);
    // The spatial tree's walk for a camera: billboard leaves, individual billboards and near trees, every reached
    // tree's squared horizontal distance stored in its instance.
    void CullBinaryTree(TreeBinaryTree& node, const Plane* planes, dynamic_array<int32_t>& individual,
                        const Vector3f& cameraPosition, float billboardLimit, float treeLimit);
    // Four corners per listed tree; with indices, two triangles per tree in list order.
    void FillBillboardMesh(Mesh& mesh, const int32_t* instances, size_t count, bool withIndices) const;
    void SetBillboardCameraProperties(Camera& camera, float sqrTreeDistance);
    Material* GetBillboardMaterial() const;
    ShaderPropertySheet* GetBillboardProperties() const { return m_BillboardProperties; }
    TreeImposter* GetImposter() const { return m_Imposter.get(); }
    const dynamic_array<TreeBinaryTree*>& GetBillboardLeaves() const { return m_BillboardLeaves; }
    const dynamic_array<PPtr<Mesh>>& GetIndividualBillboardMeshes() const { return m_IndividualMeshes; }
    int GetLightProbeBase() const { return m_LightProbeBase; }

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
    void RefreshCachedMeshes();
    void CreateBillboardMaterial();
    void ReplaceImposter();
    void DestroyBillboardObjects();
    void DropBillboardMeshes();
    void ShowBillboardLeaf(TreeBinaryTree& leaf);
    void SortLeaf(TreeBinaryTree& leaf, int directionClass);
    void QueueBillboardMesh(Mesh& mesh, Camera& camera, ShaderPropertySheet& block);
    void QueueIndividualBillboards(const dynamic_array<int32_t>& individual, Camera& camera,
                                   ShaderPropertySheet& block);
    void WriteNearTrees(const Vector3f& forward, float fadeEnd, float fadeLength, float time, float squash);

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
    PPtr<Material> m_BillboardMaterial;
    ShaderPropertySheet* m_BillboardProperties = nullptr;
    std::unique_ptr<TreeImposter> m_Imposter;
    dynamic_array<TreeBinaryTree*> m_BillboardLeaves{kMemTerrain};
    dynamic_array<PPtr<Mesh>> m_IndividualMeshes{kMemTerrain};
    // What each near tree's sheet was last given, by instance: a tree whose values stay (most, while the camera
    // moves) has neither its sheet read nor written again. Only this renderer writes those sheets.
    struct WrittenSheet
    {
        Matrix4x4f bend;
        Vector4f color, scale, plane, wind;
        float amount = 0.0f;
        int colorSpace = -1;
        const ShaderPropertySheet* sheet = nullptr;
        uint32_t hash = 0;
    };
    dynamic_array<WrittenSheet> m_WrittenSheets{kMemTerrain};
    // Scratch of the billboard fills.
    mutable dynamic_array<uint16_t> m_FillIndices{kMemTerrain};
    int m_ColorSpace = 0;
    int m_LightProbeBase = -1;
    int m_LightProbeCount = 0;
    TreeLODTrees m_LODTrees{*this};
    // The records of the last collection: mesh trees from the first, LOD trees from the second, up to the third.
    size_t m_CollectedMeshBegin = 0;
    size_t m_CollectedLODBegin = 0;
    size_t m_CollectedEnd = 0;
};
