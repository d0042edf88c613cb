#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>
#include <vector>

class PhysicMaterial;
class Rigidbody;
class Transform;

// One kit geometry: its kind and sizes (box half extents; sphere radius in x; capsule radius and half height;
// the mesh scale of a convex or triangle mesh, whose kit mesh is `mesh`; a height field's height, row and column
// scales, its field in `mesh`).
struct ColliderGeometry
{
    PxGeometryType::Enum type = PxGeometryType::eBOX;
    PxVec3 sizes;
    PxBase* mesh = nullptr;
};

// A pose without scale.
struct ColliderPose
{
    Vector3f position;
    Quaternionf rotation = Quaternionf::Identity();
};

// Shape filter words the pair filter and the queries read.
namespace ColliderFilter {
// Contact report bits from a supported-message mask: OnCollisionStay (1) asks every touch report, OnCollisionEnter
// or Exit (2) found and lost.
uint32_t ReportBits(uint32_t supportedMessages);
// Word 2: swept detection for modes 1 and 2, the actor's kind, the collisions-off bit.
uint32_t Word2(int collisionDetectionMode, bool dynamic, bool collisionsDisabled);
// Flags of a shape after the trigger rule.
PxU32 ShapeFlags(PxU32 flags, bool trigger, PxGeometryType::Enum type, const PxRigidActor& actor);
} // namespace ColliderFilter

// Base of every 3D collider (class ID 56, abstract). A collider owns at most one kit shape: on a static actor of
// its own, or on the dynamic actor of the nearest active rigid body on its game object or above.
class Collider : public Component
{
public:
    static constexpr int kClassID = 56;
    static constexpr uint32_t kCentreChanged = 0x80000003u;
    static constexpr uint32_t kDirectionChanged = 0x80000000u;

    Collider(int label, ObjectCreationMode mode);
    ~Collider() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The body whose actor holds the shape; null without a shape or on a static actor.
    virtual Rigidbody* GetRigidbody() const;
    // Builds the geometry and the shape, attached to the nearest body other than `ignore`.
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreateIfNeeded();
    // The collider frame in world space (no scale).
    virtual ColliderPose GetColliderPose(const Transform& transform) const;
    virtual void TransformChanged(uint32_t flags);
    virtual void SyncStaticPose();

    void CreateWithGeometry(const ColliderGeometry& geometry, Rigidbody* ignore);
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignore) const;
    // The collider frame relative to the body's transform; false (reported) when it is not finite.
    bool GetRelativePose(const Transform& bodyTransform, PxTransform& out) const;
    void CreateIgnoringRigidbody(Rigidbody* body);
    void UpdateRigidbodyMass();
    void UpdateLayer();
    void SetShapeLocalPose(const PxTransform& pose);

    int GetMaterialInstanceID() const { return m_Material.instanceID; }
    void SetMaterial(int materialInstanceID);
    PxMaterial* GetKitMaterial() const;
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);

    void IgnoreCollision(Collider* other, bool ignore);
    bool IsIgnoring(const Collider* other) const;
    PxShape* GetShape() const { return m_Shape; }
    // One ray against this collider's shape alone; false without a shape or for a hit at distance 0.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const;
    // The point of the shape's world bounds nearest to `point` and its squared distance; without a shape, the
    // transform's position.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const;
    // The shape's world bounds; without a shape, empty bounds at the transform's position.
    AABB GetBounds() const;
    void SetCollisionsDisabledBit(bool disabled);

protected:
    // The geometry the shape holds, as a transform change finds it.
    bool ReadShapeGeometry(ColliderGeometry& geometry) const;
    void ReplaceShapeGeometry(const ColliderGeometry& geometry);
    void SyncStaticPoseWithOffset(const Vector3f& offset);
    // The kinds' transform change after the base step.
    void TransformChangedOnShape(uint32_t flags);

    PhysicMaterialReference m_Material;
    PxShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    std::vector<Collider*> m_IgnoreList;
    float m_ContactOffset = 0.0f;

private:
    void SetupShape(const ColliderGeometry& geometry, PxRigidActor& actor, int collisionDetectionMode,
                    bool collisionsDisabled);
};

template <typename TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 2048);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 2048);
    transfer.Transfer(m_Enabled, "m_Enabled", 257);
    transfer.Align();
}
