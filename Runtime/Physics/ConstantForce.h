#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Pushes the Rigidbody on its game object in every fixed step (class ID 75) with a force and a torque in world
// space and a force and a torque in the body's own space, while it is enabled on an active game object.
class ConstantForce : public Behaviour
{
public:
    static constexpr int kClassID = 75;
    // Its place in the fixed-update list: before the scripts of the default order.
    static constexpr int kFixedUpdateOrder = -1;

    ConstantForce(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Force, "m_Force");
        transfer.Transfer(m_RelativeForce, "m_RelativeForce");
        transfer.Transfer(m_Torque, "m_Torque");
        transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
    }

    // Read and written as they are; a new value acts from the next fixed step.
    Vector3f m_Force = Vector3f(0, 0, 0);
    Vector3f m_RelativeForce = Vector3f(0, 0, 0);
    Vector3f m_Torque = Vector3f(0, 0, 0);
    Vector3f m_RelativeTorque = Vector3f(0, 0, 0);

private:
    BehaviourListNode m_FixedUpdateNode;
};
