#pragma once

#include "Runtime/Physics2D/Joint2D.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

class TypeTreeReader;

// The stored records several joint kinds share (the managed structs of the same names share these layouts).
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;

    static const char* GetTypeString() { return "JointMotor2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;

    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;

    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;

    static const char* GetTypeString() { return "JointSuspension2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
        // The record carries no version of its own: old data is told by its axis field.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>) {
            const float unread = -FLT_MAX;
            Vector2f axis(unread, unread);
            transfer.Transfer(axis, "m_LocalAxis");
            if (std::memcmp(&axis.x, &unread, sizeof(float)) != 0 || std::memcmp(&axis.y, &unread, sizeof(float)) != 0)
                m_Angle = std::isfinite(axis.x) && std::isfinite(axis.y)
                              ? std::atan2(axis.y, axis.x) * 0.5f / 3.1415927f * 360.0f
                              : 90.0f;
        }
    }
};

// The library's limit states as scripts see them.
enum JointLimitState2D
{
    kJointLimitInactive = 0,
    kJointLimitLower = 1,
    kJointLimitUpper = 2,
    kJointLimitEqual = 3,
};

// A rod between the anchors, or a rope (m_MaxDistanceOnly) that lets them come closer (class ID 232).
class DistanceJoint2D : public AnchoredJoint2D
{
public:
    static constexpr int kClassID = 232;
    DistanceJoint2D(int label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }
    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool value);

private:
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
    bool m_AutoConfigureDistance = true;
};

// A spring between the anchors (class ID 231).
class SpringJoint2D : public AnchoredJoint2D
{
public:
    static constexpr int kClassID = 231;
    SpringJoint2D(int label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }
    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
    bool m_AutoConfigureDistance = true;
};

// The kinds that keep the relative angle of their first creation across re-creations.
class ReferenceAngleJoint2D : public AnchoredJoint2D
{
public:
    ReferenceAngleJoint2D(int label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    void DestroyJoint(bool forget) override;
    // Library reference angle in degrees; 0 without a library joint.
    float GetReferenceAngle() const;
    bool HasSavedReferenceAngle() const { return m_HasSavedReference; }

protected:
    // The saved angle, or the connected (or ground) body's angle less the own body's.
    float ReferenceAngleFor(const b2Body& own, const b2Body& connected) const;
    void ClearSavedReference() { m_HasSavedReference = false; }

private:
    bool m_HasSavedReference = false;
    float m_SavedReferenceAngle = 0.0f;
};

// A hinge about the anchors with angle limits and a motor (class ID 233).
class HingeJoint2D : public ReferenceAngleJoint2D
{
public:
    static constexpr int kClassID = 233;
    HingeJoint2D(int label, ObjectCreationMode mode) : ReferenceAngleJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);
    int GetLimitState() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointMotor2D m_Motor;
    JointAngleLimits2D m_AngleLimits;
    bool m_UseMotor = false;
    bool m_UseLimits = false;
};

// A slider along an axis through the anchors with translation limits and a motor (class ID 234).
class SliderJoint2D : public ReferenceAngleJoint2D
{
public:
    static constexpr int kClassID = 234;
    SliderJoint2D(int label, ObjectCreationMode mode) : ReferenceAngleJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);
    int GetLimitState() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    float m_Angle = 0.0f;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor = false;
    bool m_UseLimits = false;
    bool m_AutoConfigureAngle = true;
};

// A wheel on a sprung suspension axis with a motor; never attached to the ground (class ID 235).
class WheelJoint2D : public AnchoredJoint2D
{
public:
    static constexpr int kClassID = 235;
    WheelJoint2D(int label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor = false;
};

// Welds the bodies at the anchors, optionally with an angular spring (class ID 255).
class FixedJoint2D : public ReferenceAngleJoint2D
{
public:
    static constexpr int kClassID = 255;
    FixedJoint2D(int label, ObjectCreationMode mode) : ReferenceAngleJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
};

// Slows the relative motion of the bodies up to a force and torque (class ID 256).
class FrictionJoint2D : public AnchoredJoint2D
{
public:
    static constexpr int kClassID = 256;
    FrictionJoint2D(int label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

private:
    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};

template <typename TransferFunction> void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(3))
        m_AutoConfigureDistance = false;
}

template <typename TransferFunction> void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if (transfer.IsStoredVersionAtMost(3))
        m_AutoConfigureDistance = false;
}

template <typename TransferFunction> void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

template <typename TransferFunction> void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    if (transfer.IsStoredVersionAtMost(1)) {
        m_Angle -= 90.0f;
    } else if (transfer.IsStoredVersionAtMost(3)) {
        m_AutoConfigureAngle = false;
        m_Motor.m_MotorSpeed *= 0.017453292f;
    }
}

template <typename TransferFunction> void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

template <typename TransferFunction> void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

template <typename TransferFunction> void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
}
