#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"

// A collider over a mesh (class ID 64): a convex hull, or a triangle mesh, which only static actors and
// kinematic bodies may carry, never as a trigger. The kit mesh is the mesh's own shared one under a per-axis
// scale, or one cooked for this collider when the transform skews the mesh.
class MeshCollider : public Collider
{
public:
    static constexpr int kClassID = 64;
    static constexpr int kLayoutVersion = 2;

    MeshCollider(int label, ObjectCreationMode mode);
    ~MeshCollider() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void PrepareForDeletion() override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool trigger) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(uint32_t flags) override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    // The shape uses the mesh's shared kit mesh (not this collider's own cooked one).
    bool UsesSharedMesh() const { return m_SharedMesh; }
    bool IsMeshDirty() const { return m_MeshDirty; }

    void OnMeshDeleted();
    void OnMeshModified() { m_MeshDirty = true; }

    // A kit mesh and the scale the shape puts on it.
    struct KitMesh
    {
        PxBase* mesh = nullptr;
        PxVec3 scale = PxVec3(1, 1, 1);
    };
    // The kit mesh for the current mesh and transform; false when there is none (with the readable error when
    // a cook was needed and the mesh cannot be read).
    bool PrepareKitMesh(KitMesh& out);
    // With the non-uniform-scale bit: an off-diagonal element beyond 0.01 or a negative diagonal one.
    static bool TransformHasSkew(const Matrix4x4f& rotationAndScale, int transformKind);

    // The queue record the physics manager reports at its next step.
    PendingColliderMessage& GetPendingMessage() { return m_PendingMessage; }

private:
    void CreateShapeFromMesh(Rigidbody* ignore, const KitMesh& kitMesh);
    // Drops this collider's own cooked mesh when no shape holds it any more.
    void ReleaseOwnedMesh(PxBase* mesh);
    void ReportTriggerRefused() const;

    bool m_Convex = false;
    bool m_SharedMesh = false;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMesh = 0;
    OwnedListNode<Object> m_MeshUser{nullptr, nullptr, this};
    PendingColliderMessage m_PendingMessage;
    bool m_MeshDirty = true;
};

template <typename TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
