#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Joint.h"

// Keeps the anchor and the connected anchor within a distance range and pulls them back with a spring (class ID
// 145), on the kit's distance joint with both ends and the spring enabled.
class SpringJoint : public Joint
{
public:
    static constexpr int kClassID = 145;
    static constexpr int kLayoutVersion = 2;
    static constexpr float kMinTolerance = 1e-20f;

    SpringJoint(int label, ObjectCreationMode mode) : Joint(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void Create() override;

    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetTolerance(float tolerance);
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    PxDistanceJoint* Distance() const { return static_cast<PxDistanceJoint*>(m_Joint); }
    // The range in order: the kit's minimum never above its maximum, whichever way round they are stored.
    void ApplyDistances();

    float m_MinDistance = 0;
    float m_MaxDistance = 0;
    float m_Spring = 10;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};

template <typename TransferFunction> void SpringJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    TransferConnection(transfer, false, true);
    transfer.Transfer(m_Spring, "m_Spring", 2048);
    transfer.Transfer(m_Damper, "m_Damper", 2048);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 2048);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 2048);
    transfer.Transfer(m_Tolerance, "m_Tolerance", 2048);
    TransferBreaking(transfer);
}
