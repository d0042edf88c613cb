#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>

class Collider;

// Friction and bounciness for colliders (class ID 134). Each material owns one kit material that the shapes of
// its colliders use; the material the physics manager names as its default also feeds the default kit material.
// Combine modes are stored in the kit's numbering (0 average, 1 minimum, 2 multiply, 3 maximum); scripts number
// minimum and multiply the other way round.
class PhysicMaterial : public NamedObject
{
public:
    static constexpr int kClassID = 134;

    PhysicMaterial(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    // Script numbering.
    int GetFrictionCombine() const;
    int GetBounceCombine() const;
    void SetFrictionCombine(int scriptValue);
    void SetBounceCombine(int scriptValue);
    int GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int GetStoredBounceCombine() const { return m_BounceCombine; }

    PxMaterial* GetKitMaterial() const { return m_KitMaterial; }
    void ReleaseKitMaterial();
    void CopyToKitMaterial(PxMaterial& material) const;
    void UpdateKitDefaultMaterial() const;
    int GetOwnerInstanceID() const { return m_Owner; }

    // Script and stored numbering differ by swapping 1 and 2; anything outside 0-3 is average.
    static int ConvertCombineMode(int value);

private:
    void UpdateDefaultMaterialIfDefault() const;

    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    PxMaterial* m_KitMaterial = nullptr;
    int m_Owner = 0;

    friend PhysicMaterial* InstantiatePhysicMaterial(PhysicMaterial* material, Collider* collider);
};

// The per-collider copy of a shared material (the collider's own when it already is one).
PhysicMaterial* InstantiatePhysicMaterial(PhysicMaterial* material, Collider* collider);
// Every material gives its kit material back (kit shutdown and scene rebuild).
void ReleaseAllKitMaterials();
// After a scene rebuild: every material makes its kit material again.
void AwakeAllPhysicMaterials();

template <typename TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 2048);
    transfer.Transfer(m_StaticFriction, "staticFriction", 2048);
    transfer.Transfer(m_Bounciness, "bounciness", 2048);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
