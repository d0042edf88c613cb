#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

// What the legacy particle area installs once it registers its mesh emitter (class 87): the emitter's mesh
// reference, read and written. Until then no emitter is told.
struct MeshEmitterAccess
{
    PPtr<Mesh> (*getMesh)(Component& emitter) = nullptr;
    void (*setMesh)(Component& emitter, PPtr<Mesh> mesh) = nullptr;
};

// Names the mesh its game object shows (class ID 33) and hands it to the mesh renderer and the mesh emitter
// beside it.
class MeshFilter : public Component
{
public:
    static constexpr int kClassID = 33;
    static constexpr int kMeshEmitterClassID = 87;
    static constexpr uint32_t kMeshMetaFlags = 2048;

    MeshFilter(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stores the reference and gives it to the mesh renderer (exactly class 23) and the mesh emitter of the same
    // game object.
    void SetSharedMesh(PPtr<Mesh> mesh);
    // Gives each of them the stored mesh when its own differs.
    void AssignMeshToRenderer();
    // The filter's own copy of its mesh, made on first use and handed over like a set mesh; null only when no mesh
    // can be made.
    Mesh* GetInstantiatedMesh();

    static void SetMeshEmitterAccess(const MeshEmitterAccess& access);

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

// The internal calls of the managed MeshFilter: its shared mesh and its own copy, read and set.
void RegisterMeshFilterScriptBindings();
