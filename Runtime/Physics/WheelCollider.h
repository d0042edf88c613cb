#pragma once

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointSpring.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <vector>

// A tire's friction against its slip: rising to the extremum value at the extremum slip, then easing to the
// asymptote value at the asymptote slip and staying there; the stiffness scales the force. Stored layout.
struct WheelFrictionCurve
{
    float extremumSlip = 0;
    float extremumValue = 0;
    float asymptoteSlip = 0;
    float asymptoteValue = 0;
    float stiffness = 0;

    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "m_ExtremumSlip");
        transfer.Transfer(extremumValue, "m_ExtremumValue");
        transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(asymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(stiffness, "m_Stiffness");
    }
    // The curve's value at a slip of either sign (its magnitude counts).
    float Evaluate(float slip) const;
};

// Where a wheel touches the ground, as GetGroundHit reports it (the managed WheelHit shares the layout, with the
// collider as a managed object).
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

// One wheel of a vehicle (class ID 146): no shape of its own. The wheel colliders of one Rigidbody form one kit
// vehicle on the body's actor with a slot per wheel (at most 20); each slot casts a suspension ray down the
// wheel's travel and takes its tire forces from TireForceShader over the two friction curves. Scripts drive
// motor, brake and steer and read contact, pose, speed and sprung mass; without a slot every kit operation does
// nothing and the getters give 0 or false.
class WheelCollider : public Collider
{
public:
    static constexpr int kClassID = 146;
    static constexpr int kLayoutVersion = 1;
    static constexpr int kMaxWheels = 20;
    static constexpr float kMinMass = 1e-5f;
    static constexpr float kMinDampingRate = 0.001f;

    WheelCollider(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithScript() override;
    void Deactivate(DeactivateOperation operation) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() const override { return m_AttachedBody; }
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void CreateIfNeeded() override;
    void TransformChanged(uint32_t flags) override;
    // Word 0 of the slot's ray filter follows the game object's layer.
    void UpdateLayer();

    // The body of exactly class 54 on the own game object or the nearest ancestor, skipping `ignore`.
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignore) const;
    // A slot held on a body that has its actor and vehicle.
    bool IsAttached() const;
    int GetWheelIndex() const { return m_WheelIndex; }

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    // Degrees.
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    float GetRpm() const;
    float GetSprungMass() const;
    bool GetGroundHit(WheelHit& hit) const;
    // Relative to the body, and in the world.
    void GetLocalPose(Vector3f& position, Quaternionf& rotation) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    // The forward and sideways curves, next to each other: the kit's shader data for this wheel.
    const WheelFrictionCurve* GetFrictionCurves() const { return &m_ForwardFriction; }
    // The engine's tire model, called by the kit for every wheel in every update.
    static void TireForceShader(const void* shaderData, PxReal tireFriction, PxReal longSlip, PxReal latSlip,
                                PxReal camber, PxReal wheelOmega, PxReal wheelRadius, PxReal recipWheelRadius,
                                PxReal restTireLoad, PxReal normalisedTireLoad, PxReal tireLoad, PxReal gravity,
                                PxReal recipGravity, PxReal& wheelTorque, PxReal& tireLongForceMag,
                                PxReal& tireLatForceMag, PxReal& tireAlignMoment);

    // The slot's offsets in the body's frame from its centre of mass, into the simulation data.
    void UpdateWheelGeometry(const Rigidbody& body, PxVehicleWheelsSimData& data, PxU32 slot) const;

private:
    void AttachToRigidbody(Rigidbody& body);
    void AddWheelToVehicle(Rigidbody& body);
    void SetupWheel(Rigidbody& body, PxVehicleWheelsSimData& data, PxVehicleWheelsDynData& dynamic, PxU32 slot,
                    int vehicleIndex);
    // The scaled values the kit gets: radius, travel, force point height, target position.
    float ScaledRadius() const;
    float ScaledDistance() const;
    float ScaledForcePoint() const;
    float TargetPosition() const;
    void ApplyForcePoints(PxVehicleWheelsSimData& data, PxU32 slot) const;
    void ApplyTravel(PxVehicleWheelsSimData& data, PxU32 slot) const;
    void ApplyRadiusAndMass(PxVehicleWheelsSimData& data, PxU32 slot) const;
    PxVehicleNoDrive* AttachedVehicle() const;
    const PxWheelQueryResult* AttachedResult() const;
    void WakeVehicle() const;

    Vector3f m_Center = Vector3f(0, 0, 0);
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    // Next to each other: the kit reads the pair through one pointer.
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    Rigidbody* m_AttachedBody = nullptr;
    int32_t m_WheelIndex = -1;
};

// The body's wheel set after a change of its mass, centre or mass frame: every enabled slot's geometry, then
// sprung masses that sum to the total and balance about the centre of mass (equal shares when the kit's
// computation gives a negative one).
void UpdateWheelSprungMasses(Rigidbody& body, PxVehicleNoDrive& vehicle, float totalMass);
void UpdateWheelSprungMasses(const Rigidbody& body, PxVehicleWheelsSimData& data, const PxVehicleWheelsDynData& dynamic,
                             float totalMass);
// The wheel colliders of the body's enabled slots, in slot order.
std::vector<WheelCollider*> CollectWheelColliders(const Rigidbody& body);
// A vehicle its wheels left behind (a body going without its wheels' clean-up) leaves the registry and goes.
void ReleaseLeftoverVehicle(Rigidbody& body);

template <typename TransferFunction> void WheelCollider::Transfer(TransferFunction& transfer)
{
    // After the component's fields only: a wheel stores neither a material nor a trigger flag, and its enabled
    // flag comes last.
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", 2048);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 2048);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", 2048);
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", 2048);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", 257);
    transfer.Align();
}
