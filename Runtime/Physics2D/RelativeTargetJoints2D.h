#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics2D/Joint2D.h"

// Keeps the own body at an offset and angle (degrees) from the connected or ground body with limited force and
// torque, over the library's motor joint (class ID 254).
class RelativeJoint2D : public Joint2D
{
public:
    static constexpr int kClassID = 254;
    RelativeJoint2D(int label, ObjectCreationMode mode) : Joint2D(label, mode) {}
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
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool autoConfigure) { m_AutoConfigureOffset = autoConfigure; }
    // The live joint's values when there is one, else the stored ones.
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // The world point the own body's origin is driven to; (0, 0) without a library joint.
    Vector2f GetTarget() const;

private:
    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    Vector2f m_LinearOffset;
    float m_AngularOffset = 0.0f;
    bool m_AutoConfigureOffset = true;
};

// Pulls a point of the own body towards a world target through a spring, over the library's mouse joint; it has
// no connected body (class ID 257).
class TargetJoint2D : public Joint2D
{
public:
    static constexpr int kClassID = 257;
    TargetJoint2D(int label, ObjectCreationMode mode) : Joint2D(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Added to a game object, the target starts at its position.
    void ResetWithScript() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    void CreateJoint() override;
    bool SwapsBodies() const override { return true; }
    bool SupportsConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool autoConfigure) { m_AutoConfigureTarget = autoConfigure; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    void DropConnection();

    Vector2f m_Anchor;
    Vector2f m_Target;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
    bool m_AutoConfigureTarget = true;
};

template <typename TransferFunction> void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
}

template <typename TransferFunction> void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}
