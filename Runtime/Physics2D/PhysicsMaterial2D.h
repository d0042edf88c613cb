#pragma once

#include "Runtime/Objects/NamedObject.h"

// Surface friction and bounciness of 2D colliders (class ID 62). Colliders copy the values into their fixtures
// when they build them; the material tells nobody about changes.
class PhysicsMaterial2D : public NamedObject
{
public:
    static constexpr int kClassID = 62;
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kMaxValue = 100000.0f;

    PhysicsMaterial2D(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    // Both clamp to [0, 100000].
    void SetFriction(float value);
    void SetBounciness(float value);

    // A material made by a script: an instance ID, Reset and awake, and the given name.
    static PhysicsMaterial2D* CreateFromScript(const char* name);

private:
    float m_Friction = kDefaultFriction;
    float m_Bounciness = 0.0f;
};

template <typename TransferFunction> void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
}
