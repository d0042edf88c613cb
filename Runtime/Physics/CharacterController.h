#pragma once

#include "Platform/PhysicsKit/PhysicsKitControllers.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Physics/Collider.h"

#include <cstdint>

struct AnimatorMoveRecord;

// One touch of a controller's move, kept until its message goes out: "OnControllerColliderHit" carries it as its
// value (native listeners) beside the managed ControllerColliderHit made from it (scripts).
struct ControllerHitRecord
{
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// Character controller (class ID 143): an upright capsule moved by calls (Move, SimpleMove, root motion) that slides
// along the world instead of being pushed. Its shape is the one of a kit capsule controller's kinematic body; its
// touches become "OnControllerColliderHit" messages after each move.
class CharacterController : public Collider
{
public:
    static constexpr int kClassID = 143;
    static constexpr int kLayoutVersion = 2;

    CharacterController(int label, ObjectCreationMode mode);
    ~CharacterController() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void ResetWithScript() override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool trigger) override;
    // The rigid body argument is ignored: a controller has its own kinematic body.
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    // Scale and position follow the transform; rotations do not (the capsule stays upright).
    void TransformChanged(uint32_t flags) override;

    // The collision flags of the move (1 sides, 2 above, 4 below); 0 without a kit controller.
    int32_t Move(const Vector3f& displacement);
    // A move at the speed for this frame's delta time, with gravity; grounded after it.
    bool SimpleMove(const Vector3f& speed);
    // The animator's built-in root motion.
    void ApplyRootMotion(AnimatorMoveRecord& record);

    bool GetIsGrounded() const { return (m_CollisionFlags & PxControllerCollisionFlag::eCOLLISION_DOWN) != 0; }
    int32_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetCenter(const Vector3f& center);
    void SetSlopeLimit(float degrees);
    void SetStepOffset(float offset);
    void SetSkinWidth(float width);
    void SetDetectCollisions(bool detect);

    // The capsule under the transform's scale: radius, the cylinder between the half spheres.
    struct ScaledCapsule
    {
        float radius;
        float cylinder;
    };
    ScaledCapsule GetScaledCapsule() const;
    // Reports what keeps a description from making a controller; false when the step offset does not fit.
    bool ValidateSettings() const;
    AABB GetBounds() const;
    PxController* GetKitController() const { return m_Controller; }

private:
    // What the controller's sweeps may hit: not its own shape, nothing its layer or ignore list keeps apart,
    // nothing of its own hierarchy.
    class QueryFilter : public PxQueryFilterCallback
    {
    public:
        explicit QueryFilter(CharacterController& owner) : m_Owner(owner) {}
        PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                       PxU32& hitFlags) override;
        PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
        {
            return PxQueryHitType::eBLOCK;
        }
        const PxShape* ownShape = nullptr;

    private:
        CharacterController& m_Owner;
    };

    void ReleaseKitController();
    void MoveTransformTo(const Vector3f& centre);

    PxController* m_Controller = nullptr;
    QueryFilter m_QueryFilter{*this};
    float m_MinMoveDistance = 0.001f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center = Vector3f(0, 0, 0);
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_SimpleMoveSpeed = Vector3f(0, 0, 0);
    int32_t m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
};

// The kit's controller manager of the main scene: made at physics start-up, released at shutdown (the controllers
// it still holds released through their components first) and made again when the scene is.
void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
PxControllerManager* GetControllerManager();

template <typename TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 2048);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 2048);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 2048);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    // The first layouts allowed steeper walking.
    if constexpr (TransferFunction::kIsReading) {
        if (transfer.IsStoredVersionAtMost(1) && m_SlopeLimit > 45.0f)
            m_SlopeLimit = 45.0f;
    }
}
