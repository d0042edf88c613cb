#pragma once

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics2D/Box2DBackend.h"

#include <cstdint>

struct AnimatorMoveRecord;
class b2Body;
class Collider2D;
class b2Joint;
class GameObject;
class Rigidbody2D;

// The pose bookkeeping of one body: what 2D physics last wrote into the transform and the poses of the last two
// steps for interpolation.
struct RigidbodyInterpolation2D : IntrusiveListNode
{
    Rigidbody2D* owner = nullptr;
    Vector3f previousPosition;
    Quaternionf previousRotation = Quaternionf::Identity();
    Vector3f writtenPosition;
    Quaternionf writtenRotation = Quaternionf::Identity();
    Vector3f currentPosition;
    Quaternionf currentRotation = Quaternionf::Identity();
    Vector2f savedLinearVelocity;
    float savedAngularVelocity = 0.0f;
    // Set only while 2D physics writes the transform itself.
    bool writing = false;
    bool valid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;

    void MakeValid()
    {
        previousPosition = currentPosition;
        previousRotation = currentRotation;
        valid = true;
    }
    void Invalidate() { valid = false; }
    void ResetToWrittenPose()
    {
        valid = false;
        previousPosition = currentPosition = writtenPosition;
        previousRotation = currentRotation = writtenRotation;
    }
};

// The link by which the manager keeps a body in the bucket of its hierarchy depth.
struct Rigidbody2DDepthNode : IntrusiveListNode
{
    Rigidbody2D* body = nullptr;
};

// Makes its game object a simulated 2D body (class ID 50): owns one library body, keeps it in step with the stored
// settings and the transform, decides its mass and holds frozen position axes with two ground joints.
class Rigidbody2D : public Component
{
public:
    static constexpr int kClassID = 50;
    static constexpr int kLayoutVersion = 2;
    static constexpr float kMinMass = 0.0001f;
    static constexpr float kMaxValue = 1000000.0f;
    // Constraint bits.
    static constexpr int kFreezePositionX = 1, kFreezePositionY = 2, kFreezeRotation = 4;
    enum Interpolation : uint8_t
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum SleepMode : uint8_t
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2,
    };

    Rigidbody2D(int label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    static void RegisterClass();
    // Message handlers and the adapter's mass rule.
    static void InitializeClass();
    static void CleanupClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void CreateBody();
    void DestroyBody(DeactivateOperation operation);
    b2Body* GetBody() const { return m_Body; }

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool use);
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& centre);
    float GetInertia() const;
    void SetInertia(float inertia);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    int GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    void SetAsleep(bool sleep);
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }
    bool GetSimulated() const;
    // Whether one of the attached colliders touches the collider (none: false), or one on the mask's layers.
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    void SetSimulated(bool simulated);

    enum ForceMode2D
    {
        kForce = 0,
        kImpulse = 1,
    };
    // Forces act only on a dynamic body, which wakes; any mode but 0 acts as an impulse. Non-finite values are
    // refused with a report.
    void AddForce(const Vector2f& force, int mode);
    // The force turned from the body's frame into the world by the body's angle.
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode);
    // In the library's units (no conversion from degrees).
    void AddTorque(float torque, int mode);

    // The body frame is the body's origin and angle, not its centre of mass; zero without a body.
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& bodyPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& bodyVector) const;
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& bodyPoint) const;

    // While a move is pending these work on the velocity saved before it.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);

    // Without a body: the transform's world position and angle (degrees).
    Vector2f GetPosition() const;
    float GetRotation() const;
    // Teleports: clamped to +-1000000, wake the body, end a pending move and skip interpolation until the next
    // step; the transform follows at the next step's write-back.
    void SetPosition(const Vector2f& position);
    void SetRotation(float degrees);
    // Carry the body to the target over the next fixed step by a velocity that lasts that step.
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    // The fixed step's end of a pending move: the saved velocity and the damping are back.
    void FinishMovePosition();
    void FinishMoveRotation();
    // An animator's root motion; inverseDeltaTime is that of the frame.
    void ApplyRootMotion(AnimatorMoveRecord& record, float inverseDeltaTime);

    // The distinct colliders with fixtures on the body, by address.
    dynamic_array<Collider2D*> GetAttachedColliders() const;
    // Every enabled collider of the active subtree is built again, onto this body where it belongs.
    void RecreateCollidersInChildren();

    // Holds the frozen position axes with fresh joints at the current centre of mass.
    void RebuildConstraints();
    // Every joint attached to the body is made again (after a teleport), keeping its reference angle.
    void RefreshAttachedJoints();
    // The attached colliders' contacts are filtered again and the body wakes.
    void RefilterAttachedColliders();
    // The fixed step's rescue of a body whose pose went non-finite.
    void ResetBodyToOrigin();
    // The fixed step's write-back: the body's pose into the transform, z and the tilt about x and y kept.
    void WritePoseToTransform();
    void OnTransformChanged(int flags);
    // Not moved by interpolation itself.
    bool WasMovedFromOutside() const;

    RigidbodyInterpolation2D& GetInterpolationRecord() { return m_InterpolationRecord; }
    Rigidbody2DDepthNode& GetDepthNode() { return m_DepthNode; }
    bool HasFreezeJointX() const { return m_FreezeJointX != nullptr; }
    bool HasFreezeJointY() const { return m_FreezeJointY != nullptr; }

    // The mass reset of this component's body: the fixtures' sums in, mass, centre and inertia about it out;
    // auto mass stores the sum.
    Physics2DMassData DecideMass(const Physics2DMassData& accumulated, bool fixedRotation);

private:
    void DestroyFreezeJoints();
    // The stored drags, or 0 for the side a pending move holds.
    void ApplyDamping();
    void ApplySettingsToBody();

    b2Body* m_Body = nullptr;
    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CustomCenterOfMass;
    float m_CustomInertia = 1.0f;
    b2Joint* m_FreezeJointX = nullptr;
    b2Joint* m_FreezeJointY = nullptr;
    bool m_RebuildingConstraints = false;
    Rigidbody2DDepthNode m_DepthNode;
    RigidbodyInterpolation2D m_InterpolationRecord;

    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = kInterpolateNone;
    uint8_t m_SleepingMode = kStartAwake;
    uint8_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;
};

template <typename TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass", 1);
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass", 1);
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1)) {
        bool fixedAngle = (m_Constraints & kFreezeRotation) != 0;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
    transfer.Transfer(m_Constraints, "m_Constraints", 4194305);
}

// The Rigidbody2D of the game object or its nearest ancestor, active in the hierarchy and not the excluded one.
Rigidbody2D* FindRigidbody2DInParents(GameObject& gameObject, const Rigidbody2D* excluded);
// 2·atan2(z, w) of the rotation made canonical (w >= 0).
float QuaternionToAngle2D(const Quaternionf& rotation);
