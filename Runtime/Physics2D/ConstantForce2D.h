#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Base of the 2D components that act once per fixed step through the fixed-update list (class ID 246, abstract).
class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    static constexpr int kClassID = 246;
    // Its place in the fixed-update list: before the scripts of the default order.
    static constexpr int kFixedUpdateOrder = -1;

    PhysicsUpdateBehaviour2D(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsLinked(); }

private:
    BehaviourListNode m_FixedUpdateNode;
};

// Pushes the Rigidbody2D on its game object every fixed step with a world force, a body-space force and a torque
// in degrees (class ID 247).
class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
public:
    static constexpr int kClassID = 247;

    ConstantForce2D(int label, ObjectCreationMode mode) : PhysicsUpdateBehaviour2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Force, "m_Force");
        transfer.Transfer(m_RelativeForce, "m_RelativeForce");
        transfer.Transfer(m_Torque, "m_Torque");
    }

    // Stored as given; a new value acts from the next fixed step.
    const Vector2f& GetForce() const { return m_Force; }
    // Non-finite values become zero, as in stored data.
    void SetForce(const Vector2f& force);
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force);
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque);

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque = 0.0f;
};
