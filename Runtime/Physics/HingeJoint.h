#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Joint.h"

// Lets the body turn about the joint's axis through the anchor (class ID 59), with angle limits, a motor or a
// spring. The kit joint is a revolute joint, or a D6 joint whose twist drive carries the spring while the spring is
// in effect (on, and the motor off). Limits, motor velocity and spring target reach the kit negated: the kit's
// angle is the connected side's turn relative to the own body.
class HingeJoint : public Joint
{
public:
    static constexpr int kClassID = 59;
    // The kit's limits stay inside this many degrees each way.
    static constexpr float kLimitRange = 177.0f;

    HingeJoint(int label, ObjectCreationMode mode) : Joint(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void Create() override;

    void SetMotor(const JointMotor& motor);
    void SetLimits(const JointLimits& limits);
    void SetSpring(const JointSpring& spring);
    void SetUseLimits(bool use);
    void SetUseMotor(bool use);
    void SetUseSpring(bool use);
    const JointMotor& GetMotor() const { return m_Motor; }
    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    // Degrees in (-180, 180] from the bodies' turn since the last Create; 0 without a kit joint.
    float GetAngle() const;
    // Degrees per second about the world axis; 0 without a kit joint.
    float GetVelocity() const;
    bool IsSpringInEffect() const { return m_SpringInEffect; }
    // The kit joint is a D6 joint (else a revolute one, or none).
    bool UsesD6() const;

    // What the stored values become in the kit, in radians: lower = -max, upper = -min, inside the range above.
    static void KitLimitAngles(const JointLimits& limits, float& lower, float& upper);
    // The limit's contact distance the kit gets: 1e-5 for a bouncing limit, else at least 0.2 radians.
    static float KitContactDistance(const JointLimits& limits, float lower, float upper);

private:
    // Steps of Create that a change of kind repeats: a new kit joint of the kind needed, keeping its frames.
    void Rebuild();
    void RecreateJoint();
    void ApplyAll(const PxTransform& frame0, const PxTransform& frame1);
    void ApplyLimits();
    void SetTwistMotionFromLimits();
    void ApplyUseLimits();
    void ApplyUseMotor();
    void ApplyMotor();
    void ApplySpring();
    void SwitchKind(bool motorChanged);
    PxRevoluteJoint* Revolute() const;
    PxD6Joint* D6() const;
    // The rotations of the kit joint's two actors (the world's is identity).
    void ActorRotations(Quaternionf& own, Quaternionf& connected) const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_StartRotation = Quaternionf(0, 0, 0, 1);
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_SpringInEffect = false;
};

template <typename TransferFunction> void HingeJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferConnection(transfer, true, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferBreaking(transfer);
}
