#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Pushes every touching dynamic body with one force per step (class ID 249).
class AreaEffector2D : public Effector2D
{
public:
    static constexpr int kClassID = 249;
    static constexpr int kLayoutVersion = 2;
    enum ForceTarget
    {
        kTargetCenterOfMass = 0,
        kTargetFixtureBounds = 1,
    };

    AreaEffector2D(int label, ObjectCreationMode mode) : Effector2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void Apply(float dt) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float angle) { m_ForceAngle = ClampEffectorValue(angle, -kEffectorMaxAngle, kEffectorMaxAngle); }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool global) { m_UseGlobalAngle = global; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value) { m_ForceMagnitude = ClampSigned(value); }
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value) { m_ForceVariation = ClampSigned(value); }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value) { m_Drag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value) { m_AngularDrag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int target) { m_ForceTarget = target == kTargetFixtureBounds ? 1 : 0; }

private:
    static float ClampSigned(float value) { return ClampEffectorValue(value, -kEffectorMaxValue, kEffectorMaxValue); }
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    uint8_t m_ForceTarget = 0;
    bool m_UseGlobalAngle = false;
};

// Attracts or repels every touching dynamic body along the line from a source, with a falloff (class ID 250).
class PointEffector2D : public Effector2D
{
public:
    static constexpr int kClassID = 250;
    static constexpr float kMinDistanceScale = 0.0001f;
    enum ForceMode
    {
        kModeConstant = 0,
        kModeInverseLinear = 1,
        kModeInverseSquared = 2,
    };

    PointEffector2D(int label, ObjectCreationMode mode) : Effector2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void Apply(float dt) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value) { m_ForceMagnitude = ClampSigned(value); }
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value) { m_ForceVariation = ClampSigned(value); }
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float value)
    {
        m_DistanceScale = ClampEffectorValue(value, kMinDistanceScale, kEffectorMaxValue);
    }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value) { m_Drag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value) { m_AngularDrag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    int GetForceSource() const { return m_ForceSource; }
    // Out-of-range values fall back as stored data does.
    void SetForceSource(int source) { m_ForceSource = static_cast<uint8_t>(source == 1 ? 1 : 0); }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int target) { m_ForceTarget = static_cast<uint8_t>(target == 1 ? 1 : 0); }
    int GetForceMode() const { return m_ForceMode; }
    void SetForceMode(int mode)
    {
        m_ForceMode =
            static_cast<uint8_t>(mode >= kModeConstant && mode <= kModeInverseSquared ? mode : kModeInverseSquared);
    }

private:
    static float ClampSigned(float value) { return ClampEffectorValue(value, -kEffectorMaxValue, kEffectorMaxValue); }
    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    uint8_t m_ForceSource = 0;
    uint8_t m_ForceTarget = 0;
    uint8_t m_ForceMode = 0;
};

// A body of liquid below a horizontal surface: touching fixtures float by their submerged area, are carried by
// the flow and dragged against their motion relative to the effector's body (class ID 253).
class BuoyancyEffector2D : public Effector2D
{
public:
    static constexpr int kClassID = 253;

    BuoyancyEffector2D(int label, ObjectCreationMode mode) : Effector2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void Apply(float dt) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float value) { m_SurfaceLevel = ClampSigned(value); }
    float GetDensity() const { return m_Density; }
    // Wakes the bodies in the liquid.
    void SetDensity(float value);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float value) { m_LinearDrag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value) { m_AngularDrag = ClampEffectorValue(value, 0.0f, kEffectorMaxValue); }
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float value) { m_FlowAngle = ClampEffectorValue(value, -kEffectorMaxAngle, kEffectorMaxAngle); }
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float value) { m_FlowMagnitude = ClampSigned(value); }
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float value) { m_FlowVariation = ClampSigned(value); }

private:
    static float ClampSigned(float value) { return ClampEffectorValue(value, -kEffectorMaxValue, kEffectorMaxValue); }
    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
};

// The part of a shape below the world line y = surface: its area and world centroid.
struct SubmergedPart2D
{
    float area = 0.0f;
    Vector2f centroid;
};
// Circles and polygons at their body's pose; other shapes have none.
SubmergedPart2D ComputeSubmergedPart(const b2Fixture& fixture, float surface);

// Decides when a contact begins whether it stays enabled: one way, and without friction or bounce on the sides
// (class ID 251). It keeps no contacts and is not stepped.
class PlatformEffector2D : public Effector2D
{
public:
    static constexpr int kClassID = 251;

    PlatformEffector2D(int label, ObjectCreationMode mode) : Effector2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(EffectorContact2D& record) override;
    // Refilters and also wakes the bodies touching the colliders (the platform keeps no contacts). Contacts that
    // already touch keep the decision taken when they began.
    void RefreshColliders() override;
    bool StepsEveryFixedStep() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool value) { SetAndRefresh(m_UseOneWay, value); }
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool value) { SetAndRefresh(m_UseOneWayGrouping, value); }
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool value) { SetAndRefresh(m_UseSideFriction, value); }
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool value) { SetAndRefresh(m_UseSideBounce, value); }
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float value)
    {
        m_SurfaceArc = ClampEffectorValue(value, 0.0f, 360.0f);
        RefreshColliders();
    }
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float value)
    {
        m_SideArc = ClampEffectorValue(value, 0.0f, 180.0f);
        RefreshColliders();
    }

private:
    void SetAndRefresh(bool& field, bool value)
    {
        field = value;
        RefreshColliders();
    }
    // A body of the other side already has a contact this platform disabled.
    bool OtherBodyWasRejected(const EffectorContact2D& record) const;
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SurfaceArc = 180.0f;
    float m_SideArc = 1.0f;
};

// Drives touching bodies along the contact surface at a speed, like a conveyor (class ID 252).
class SurfaceEffector2D : public Effector2D
{
public:
    static constexpr int kClassID = 252;

    SurfaceEffector2D(int label, ObjectCreationMode mode) : Effector2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(EffectorContact2D& record) override;
    void Apply(float dt) override;
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value) { m_Speed = ClampSigned(value); }
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float value) { m_SpeedVariation = ClampSigned(value); }
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float value) { m_ForceScale = ClampEffectorValue(value, 0.0f, 1.0f); }
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool value) { m_UseContactForce = value; }
    bool GetUseFriction() const { return m_UseFriction; }
    // Both remix every recorded contact's friction and restitution.
    void SetUseFriction(bool value);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool value);

private:
    static float ClampSigned(float value) { return ClampEffectorValue(value, -kEffectorMaxValue, kEffectorMaxValue); }
    void RemixContacts();
    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};

// The friction and restitution a contact of the two fixtures gets without an effector's say.
float MixedFriction2D(const b2Fixture& a, const b2Fixture& b);
float MixedRestitution2D(const b2Fixture& a, const b2Fixture& b);

template <typename TransferFunction> void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1))
        m_UseGlobalAngle = true;
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
}

template <typename TransferFunction> void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

template <typename TransferFunction> void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

template <typename TransferFunction> void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}

template <typename TransferFunction> void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}
