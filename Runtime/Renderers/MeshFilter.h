#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

// Names the mesh its game object shows (class ID 33) and hands it to the mesh renderer beside it.
class MeshFilter : public Component
{
public:
    static constexpr int kClassID = 33;
    static constexpr uint32_t kMeshMetaFlags = 2048;

    MeshFilter(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stores the reference and gives it to the mesh renderer of the same game object.
    void SetSharedMesh(PPtr<Mesh> mesh);
    // Gives the mesh renderer the stored mesh when its own differs.
    void AssignMeshToRenderer();

    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    PPtr<Mesh> m_Mesh;
};

template <typename TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", kMeshMetaFlags);
}
