#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/TerrainColliderLink.h"
#include "Runtime/Physics/Collider.h"

#include <cstdint>

class GameObject;
class Heightmap;

// The terrain data reference, stored as "PPtr<TerrainData>": terrain data belongs to the terrain module, which the
// collider reaches only through its interface.
struct TerrainDataReference
{
    int instanceID = 0;
};

template <> struct SerializeTraits<TerrainDataReference>
{
    static const char* GetTypeString() { return "PPtr<TerrainData>"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(TerrainDataReference& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID);
    }
};

// One usable collider of a tree prototype: its kind, its frame relative to the prototype's root and its layer.
struct TreeColliderRecord
{
    int32_t classID = 0;
    Collider* collider = nullptr;
    PxTransform pose;
    int32_t layer = 0;
};

// Terrain collider (class ID 154): the heightmap of a terrain data as one kit height-field shape, and the box,
// sphere and capsule colliders of its placed trees' prototypes on a grid of static actors. It is never rotated
// and never a trigger.
class TerrainCollider : public Collider
{
public:
    static constexpr int kClassID = 154;
    static constexpr int kLayoutVersion = 1;
    // Heightmap samples run from 0 to this.
    static constexpr float kMaxSample = 32766.0f;

    TerrainCollider(int label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsIsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(uint32_t flags) override;
    void SyncStaticPose() override;
    // The transform's position with no rotation.
    ColliderPose GetColliderPose(const Transform& transform) const override;

    int GetTerrainDataInstanceID() const { return m_TerrainData.instanceID; }
    // A new reference makes the shape again; 0 stores none.
    void SetTerrainData(int terrainDataInstanceID);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }
    // 1 / the terrain's size on each axis (0 for an axis of size 0), as of the last create.
    const Vector3f& GetInverseSize() const { return m_InverseSize; }
    const dynamic_array<PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    bool IsLinkedToHeightmap() const { return m_HeightmapLink.node.IsLinked(); }

    // Trees per cell side of the grid of tree actors: about 64 trees a cell.
    static int TreeGridSize(int treeCount);
    // The cell of a tree at normalised (x, z) on a grid of size g; any position lands in a cell.
    static int TreeCell(int grid, float x, float z);
    // The usable colliders of a prototype prefab, in their order; a kind trees cannot carry is reported.
    static void GatherTreePrototypeColliders(GameObject& prefab, dynamic_array<TreeColliderRecord>& records);

private:
    Object* ResolveTerrainData() const;
    void CreateTreeColliders(Object& terrainData, const Vector3f& size);
    // The tree's scale is (width, height, width); its records' shapes go at the offset.
    bool AddTreeShapes(PxRigidStatic& actor, const TreeColliderRecord* records, size_t count, const Vector3f& scale,
                       const Vector3f& offset, PxMaterial& material);
    void ReleaseTreeActors();
    PxTransform UnrotatedPose() const;

    TerrainDataReference m_TerrainData;
    bool m_EnableTreeColliders = true;
    TerrainColliderLink m_HeightmapLink;
    dynamic_array<PxRigidStatic*> m_TreeActors{kMemPhysics};
    Vector3f m_InverseSize = Vector3f(1, 1, 1);
};

// Publishes the terrain physics interface, the class and its two script calls (the program's module registration
// links it by its registrar, g_TerrainPhysicsModule).
void RegisterTerrainColliderClassCallbacks();

template <typename TransferFunction> void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}
