#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Joint.h"

// The kit's D6 joint almost one to one (class ID 153): for each linear and angular degree of freedom a motion
// (0 locked, 1 limited, 2 free), soft limits with springs, drives toward a target pose and velocities, projection,
// axes that may be world directions, and the bodies' roles swapped. The frame's x axis is the axis, its y axis the
// secondary axis. With swapped bodies the own body is the kit's actor 1 and every frame update keeps the frames
// matched to the actors.
class ConfigurableJoint : public Joint
{
public:
    static constexpr int kClassID = 153;
    static constexpr int kLayoutVersion = 2;

    ConfigurableJoint(int label, ObjectCreationMode mode) : Joint(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void UpdateFrames(int flags) override;

    void SetSecondaryAxis(const Vector3f& axis);
    // Motions, by PxD6Axis order of the linear ones then x, y, z angular: 0 locked, 1 limited, 2 free.
    void SetXMotion(int motion) { SetAndApply(m_XMotion, motion); }
    void SetYMotion(int motion) { SetAndApply(m_YMotion, motion); }
    void SetZMotion(int motion) { SetAndApply(m_ZMotion, motion); }
    void SetAngularXMotion(int motion) { SetAndApply(m_AngularXMotion, motion); }
    void SetAngularYMotion(int motion) { SetAndApply(m_AngularYMotion, motion); }
    void SetAngularZMotion(int motion) { SetAndApply(m_AngularZMotion, motion); }
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    void SetXDrive(const JointDrive& drive) { SetDrive(m_XDrive, drive); }
    void SetYDrive(const JointDrive& drive) { SetDrive(m_YDrive, drive); }
    void SetZDrive(const JointDrive& drive) { SetDrive(m_ZDrive, drive); }
    void SetAngularXDrive(const JointDrive& drive) { SetDrive(m_AngularXDrive, drive); }
    void SetAngularYZDrive(const JointDrive& drive) { SetDrive(m_AngularYZDrive, drive); }
    void SetSlerpDrive(const JointDrive& drive) { SetDrive(m_SlerpDrive, drive); }
    void SetRotationDriveMode(int mode) { SetAndApply(m_RotationDriveMode, mode); }
    void SetProjectionMode(int mode) { SetAndApply(m_ProjectionMode, mode); }
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float degrees);
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    void SetConfiguredInWorldSpace(bool worldSpace);
    void SetSwapBodies(bool swap);

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    int GetXMotion() const { return m_XMotion; }
    int GetYMotion() const { return m_YMotion; }
    int GetZMotion() const { return m_ZMotion; }
    int GetAngularXMotion() const { return m_AngularXMotion; }
    int GetAngularYMotion() const { return m_AngularYMotion; }
    int GetAngularZMotion() const { return m_AngularZMotion; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const JointDrive& GetXDrive() const { return m_XDrive; }
    const JointDrive& GetYDrive() const { return m_YDrive; }
    const JointDrive& GetZDrive() const { return m_ZDrive; }
    const JointDrive& GetAngularXDrive() const { return m_AngularXDrive; }
    const JointDrive& GetAngularYZDrive() const { return m_AngularYZDrive; }
    const JointDrive& GetSlerpDrive() const { return m_SlerpDrive; }
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }

    // Pushes every motion, limit, drive, target and the projection to the kit joint.
    void ApplySettings();

private:
    PxD6Joint* D6() const { return static_cast<PxD6Joint*>(m_Joint); }
    template <typename T> void SetAndApply(T& field, T value)
    {
        field = value;
        if (m_Joint)
            ApplySettings();
    }
    void SetDrive(JointDrive& field, const JointDrive& drive);
    // Recomputes the selected parts of the frames; with swapped bodies the frames are exchanged around the
    // computation, which always puts the own body's frame first.
    void SetupFramesForActors(int flags);
    void ExchangeFrames();

    int m_XMotion = 2, m_YMotion = 2, m_ZMotion = 2;
    int m_AngularXMotion = 2, m_AngularYMotion = 2, m_AngularZMotion = 2;
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive;
    JointDrive m_AngularXDrive;
    JointDrive m_SlerpDrive;
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180;
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_TargetVelocity = Vector3f(0, 0, 0);
    Vector3f m_TargetAngularVelocity = Vector3f(0, 0, 0);
    Vector3f m_SecondaryAxis = Vector3f(0, 1, 0);
};

template <typename TransferFunction> void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    TransferConnection(transfer, true, true);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    bool old = false;
    if constexpr (TransferFunction::kIsReading)
        old = transfer.IsStoredVersionAtMost(1);
    if (old) {
        // Older data: five limits, each with its own spring; the linear one keeps its own, the others pair up.
        SoftJointLimit_Orbel4 linear, lowX, highX, y, z;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(lowX, "m_LowAngularXLimit");
        transfer.Transfer(highX, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        m_LinearLimitSpring = JointValues::SharedOldSpring(linear, linear);
        m_LinearLimit = JointValues::FromOldLimit(linear);
        m_AngularXLimitSpring = JointValues::SharedOldSpring(lowX, highX);
        m_LowAngularXLimit = JointValues::FromOldLimit(lowX);
        m_HighAngularXLimit = JointValues::FromOldLimit(highX);
        m_AngularYZLimitSpring = JointValues::SharedOldSpring(y, z);
        m_AngularYLimit = JointValues::FromOldLimit(y);
        m_AngularZLimit = JointValues::FromOldLimit(z);
    } else {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    transfer.Align();
    TransferBreaking(transfer);
}
