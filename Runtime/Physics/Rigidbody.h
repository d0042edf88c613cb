#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>
#include <vector>

class Collider;
struct AnimatorMoveRecord;

// Puts its game object under the simulation (class ID 54): owns one dynamic kit actor, carries the stored
// settings into it, takes mass, centre and inertia from its colliders' shapes, turns forces and moves into kit
// calls, and keeps actor and transform in step. The kit has no axis locks: frozen axes are enforced after each
// step.
class Rigidbody : public Component, public PhysicsBody
{
public:
    static constexpr int kClassID = 54;
    static constexpr int kLayoutVersion = 2;
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;
    // Constraint bits.
    static constexpr int kFreezePositionX = 2, kFreezePositionY = 4, kFreezePositionZ = 8;
    static constexpr int kFreezeRotationX = 16, kFreezeRotationY = 32, kFreezeRotationZ = 64;
    static constexpr int kFreezeRotation = 112;
    // Supported-message bit of OnTriggerStay.
    static constexpr uint32_t kTriggerStayMessage = 0x200;
    // Pose flag: the transform pushed this step's pose into a kinematic body.
    static constexpr int kPoseFromTransform = 1;

    Rigidbody(int label, ObjectCreationMode mode);
    ~Rigidbody() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The actor exists and is in (or out of) the scene as asked.
    void Create(bool inScene);
    void ReleaseActor(bool recreateColliders);
    PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    void UpdateMassDistribution();
    float GetMass() const;
    void SetMass(float mass);
    float GetStoredMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const;
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetFreezeRotation(bool freeze);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    // Sweeps the body's shapes along the unit direction against the layers its layer collides with; false or an
    // empty list without an actor.
    bool SweepTest(const Vector3f& direction, float maxDistance, RaycastHit& hit, int triggerHitMode);
    const dynamic_array<RaycastHit>& SweepTestAll(const Vector3f& direction, float maxDistance, int triggerHitMode);
    void SetInterpolation(int interpolation);
    bool GetAutomaticInertia() const { return m_AutomaticInertia; }

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    void AddForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    // The force in the body's own axes, through the centre of mass.
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    // The closest point of the shapes' world bounds and its squared distance; the world centre of mass without
    // shapes.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& sqrDistance) const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    Vector3f GetCenterOfMass() const;
    Vector3f GetWorldCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& inertia);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Quaternionf GetInertiaTensorRotation() const;
    // Mass and inertia from the shapes' volume at this density; the stored mass stays.
    void SetDensity(float density);
    // The velocity of the body's material at a world point; at the actor's position plus an unturned offset.
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    // Kit settings of the actor, not stored in the body.
    int GetSolverIterationCount() const;
    void SetSolverIterationCount(int count);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    void ResetCenterOfMass();
    void ResetInertiaTensor();
    void Sleep();
    bool IsSleeping() const;
    void WakeUp();

    void TransformChanged(uint32_t flags);
    void SyncPoseFromTransform();
    void ApplyRootMotion(AnimatorMoveRecord& record);
    const InterpolationRecord* GetInterpolationRecord() const { return m_Interpolation; }
    int GetPoseFlags() const { return m_PoseFlags; }

    // The step's view of the body.
    PxRigidActor* GetKitActor() const override { return m_Actor; }
    int GetInterpolationMode() const override { return m_Interpolate; }
    bool HasConstraints() const override { return m_Constraints != 0; }
    void ApplyConstraints() override;
    bool TakesPoseFromTransform() const override { return (m_PoseFlags & kPoseFromTransform) != 0; }
    void SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify) override;
    bool WantsVelocityChange() const override;
    void SendVelocityChange(const Vector3f& velocity) override;

private:
    void ApplyStoredMass();
    void ApplySettings();
    void UpdateInterpolationState();
    void SetKinematicTarget(const PxTransform& pose, bool position, bool rotation);
    // Mode conversion of forces: the kit's mode and the vector it gets.
    PxForceMode::Enum ConvertForceMode(int mode, Vector3f& vector) const;
    bool CanTakeForce(const Vector3f& vector) const;
    int GetHierarchyDepth() const;
    template <typename Visit> void ForEachShape(Visit&& visit) const;
    // The colliders whose shapes are on the actor.
    std::vector<Collider*> CollectColliders() const;

    RigidbodyDepthNode m_DepthNode;
    PxRigidDynamic* m_Actor = nullptr;
    // Set by wheel colliders, which are not built yet.
    [[maybe_unused]] int m_VehicleIndex = -1;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_AutomaticInertia = true;
    bool m_AutomaticCentre = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint8_t m_Interpolate = 0;
    int m_PoseFlags = 0;
    InterpolationRecord* m_Interpolation = nullptr;
};

// Wakes a bare kit actor when it is a dynamic actor, not kinematic and in a scene (joints wake the actors they tie).
void WakeUpDynamicActor(PxRigidActor* actor);

template <typename TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_Drag, "m_Drag", 2048);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 2048);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 2048);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1)) {
        bool freezeRotation = (m_Constraints & kFreezeRotation) == kFreezeRotation;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    } else {
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
