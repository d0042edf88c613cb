#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Joint.h"

// A ball and socket for ragdoll limbs (class ID 144): an asymmetric twist range about the axis and two swing
// ranges, about the swing axis and about the third axis. The kit joint is a D6 joint with the linear motions
// locked and the angular ones limited. Limits are degrees, handed to the kit in radians.
class CharacterJoint : public Joint
{
public:
    static constexpr int kClassID = 144;
    static constexpr int kLayoutVersion = 2;

    CharacterJoint(int label, ObjectCreationMode mode) : Joint(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;

    void SetSwingAxis(const Vector3f& axis);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetEnableProjection(bool enable);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);
    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

private:
    PxD6Joint* D6() const { return static_cast<PxD6Joint*>(m_Joint); }
    // The kit's twist range from one end (the stored limit of that end), its spring, and a swing angle.
    void ApplyTwistEnd(bool low);
    void ApplyTwistSpring();
    void ApplySwing(bool first);
    void ApplySwingSpring();
    void ApplyProjection();

    Vector3f m_SwingAxis = Vector3f(0, 1, 0);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit{-20, 0, 0};
    SoftJointLimit m_HighTwistLimit{70, 0, 0};
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit{40, 0, 0};
    SoftJointLimit m_Swing2Limit{40, 0, 0};
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180;
};

template <typename TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    TransferConnection(transfer, true, true);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    bool old = false;
    if constexpr (TransferFunction::kIsReading)
        old = transfer.IsStoredVersionAtMost(1);
    if (old) {
        // Older data: four limits, each with its own spring; each pair shares one now.
        SoftJointLimit_Orbel4 low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        m_TwistLimitSpring = JointValues::SharedOldSpring(low, high);
        m_LowTwistLimit = JointValues::FromOldLimit(low);
        m_HighTwistLimit = JointValues::FromOldLimit(high);
        m_SwingLimitSpring = JointValues::SharedOldSpring(swing1, swing2);
        m_Swing1Limit = JointValues::FromOldLimit(swing1);
        m_Swing2Limit = JointValues::FromOldLimit(swing2);
    } else {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferBreaking(transfer);
}
