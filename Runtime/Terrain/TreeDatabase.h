#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TerrainDataRecords.h"

#include <cstdint>
#include <vector>

class BillboardRenderer;
class GameObject;
class LODGroup;
class Material;
class Mesh;
class TerrainData;

// A terrain's trees: the prototypes (which prefab a tree looks like), the instances (where each stands, how large,
// which tint) and one prepared record per prototype for the tree renderer. Every instance change ends with a
// validation and the "tree instances" notice to the data's users; every prototype refresh with "flush everything".
class TreeDatabase
{
public:
    enum PrototypeKind
    {
        kPrototypeUnusable = 0,
        kPrototypeSingleMesh = 1,
        kPrototypeLODGroup = 2,
    };

    // A prototype as the renderer reads it. The two material arrays own their copies; copying a record copies the
    // references only. They are held by instance ID: the engine's final clean-up may destroy a copy first.
    struct Prototype
    {
        PPtr<GameObject> prefab;
        int32_t kind = kPrototypeUnusable;
        PPtr<LODGroup> lodGroup;
        PPtr<BillboardRenderer> billboardRenderer;
        PPtr<Mesh> mesh;
        AABB bounds;
        Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
        dynamic_array<float> halfOverCutoff{kMemDynamicArray};
        dynamic_array<PPtr<Material>> materials{kMemDynamicArray};
        dynamic_array<ColorRGBAf> colors{kMemDynamicArray};
        dynamic_array<PPtr<Material>> billboardMaterials{kMemDynamicArray};
        float treeHeight = 1.0f;
        float treeVisibleHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        float bendFactor = 0.0f;

        // Slot i from the source material; false when the source's shader names no billboard shader.
        bool SetMaterial(int slot, Material& source);
        void DestroyMaterials();
    };
    using PrototypeVector = std::vector<Prototype, stl_allocator<Prototype, kMemTerrain>>;

    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~TreeDatabase() { Cleanup(); }
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    void ValidateTrees();
    void RecalculateTreePositions();
    bool AddTree(const TreeInstance& tree);
    // point x against position x, point y against position z; prototype -1 matches every prototype.
    int RemoveTrees(const Vector2f& point, float radius, int prototype);
    void SetTreeInstances(const dynamic_array<TreeInstance>& trees);
    void SetTreePrototypes(const dynamic_array<TreePrototype>& prototypes);
    void RefreshPrototypes();
    bool NeedUpgradeScaledTreePrototypes() const;
    void UpgradeScaledTreePrototype() { needsScaleUpgrade = false; }
    void Cleanup();

    int GetPrototypeCount() const { return int(m_TreePrototypes.size()); }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    const PrototypeVector& GetPrototypes() const { return m_Prototypes; }
    TerrainData* GetOwner() const { return m_Owner; }
    // The normalised ground height under a tree's x and z; 0 on a terrain without height.
    float GroundHeight(const TreeInstance& tree) const;

    // The stored form, kept as read (the detail database transfers both vectors between its own fields).
    dynamic_array<TreeInstance> m_TreeInstances{kMemTerrain};
    dynamic_array<TreePrototype> m_TreePrototypes{kMemTerrain};
    // Set when the stored detail layout predates scaled tree prototypes; prefab scale is then ignored.
    bool needsScaleUpgrade = false;

private:
    void PrepareFromPrefab(Prototype& record, GameObject& prefab, float bendFactor, bool ignorePrefabScale);

    TerrainData* m_Owner;
    PrototypeVector m_Prototypes;
};

template <typename TransferFunction> void TransferTreeDatabase(TransferFunction& transfer, TreeDatabase& trees)
{
    transfer.Transfer(trees.m_TreeInstances, "m_TreeInstances");
    transfer.Transfer(trees.m_TreePrototypes, "m_TreePrototypes");
    if (transfer.IsStoredVersionAtMost(1))
        trees.needsScaleUpgrade = true;
}
