#pragma once

#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

// Sizes for the kit from a collider's fields and its transform's lossy scale times a per-axis factor. Degenerate
// sizes are clamped so that the kit always gets a valid geometry.
namespace PrimitiveColliderSizes {
constexpr float kMinBoxHalfExtent = 1.1920928955078125e-7f;
constexpr float kMinRadius = 1e-5f;
PxVec3 BoxHalfExtents(const Vector3f& size, const Vector3f& scale);
float SphereRadius(float radius, const Vector3f& scale);
// (radius, cylinder length); a direction outside 0-2 is taken as 0.
PxVec3 CapsuleExtents(float radius, float height, int direction, const Vector3f& scale);
// The turn from the kit capsule's X axis to the collider's axis; the identity for direction 0 and anything else.
Quaternionf CapsuleDirectionRotation(int direction);
} // namespace PrimitiveColliderSizes

// What the three primitive colliders share: a centre in the transform's space, the collider frame there, and the
// transform-change handling of a primitive shape.
class PrimitiveCollider : public Collider
{
public:
    PrimitiveCollider(int label, ObjectCreationMode mode) : Collider(label, mode) {}
    ColliderPose GetColliderPose(const Transform& transform) const override;
    void TransformChanged(uint32_t flags) override;
    void SyncStaticPose() override;
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;

protected:
    // The kit geometry of the collider's size under its transform's scale.
    virtual ColliderGeometry MakeGeometry() const = 0;
    // Re-applies a changed centre to an existing shape.
    void CentreChanged();
    // After a size field changed: an existing shape takes the new geometry and its body the new mass.
    void SizeChanged();
    Vector3f m_Center = Vector3f(0, 0, 0);
};

// Box collider (class ID 65).
class BoxCollider : public PrimitiveCollider
{
public:
    static constexpr int kClassID = 65;
    static constexpr int kLayoutVersion = 2;

    BoxCollider(int label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void ResetWithScript() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    ColliderGeometry MakeGeometry() const override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    PxVec3 GetGlobalExtents(const Vector3f& factor = Vector3f(1, 1, 1)) const;

private:
    Vector3f m_Size = Vector3f(1, 1, 1);
};

// Sphere collider (class ID 135).
class SphereCollider : public PrimitiveCollider
{
public:
    static constexpr int kClassID = 135;
    static constexpr int kLayoutVersion = 2;

    SphereCollider(int label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void ResetWithScript() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    ColliderGeometry MakeGeometry() const override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetGlobalRadius(const Vector3f& factor = Vector3f(1, 1, 1)) const;

private:
    float m_Radius = 0.5f;
};

// Capsule collider (class ID 136); the kit's capsule lies along X and is turned onto the collider's axis.
class CapsuleCollider : public PrimitiveCollider
{
public:
    static constexpr int kClassID = 136;

    CapsuleCollider(int label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void ResetWithScript() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    ColliderGeometry MakeGeometry() const override;
    ColliderPose GetColliderPose(const Transform& transform) const override;
    void SyncStaticPose() override;

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int GetDirection() const { return m_Direction; }
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(int direction);
    // (world radius, cylinder length).
    PxVec3 GetGlobalExtents(const Vector3f& factor = Vector3f(1, 1, 1)) const;

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
};

template <typename TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    if (transfer.IsStoredVersionAtMost(1)) {
        // Older data stores half sizes.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents", 2048);
        m_Size = extents * 2.0f;
    } else {
        transfer.Transfer(m_Size, "m_Size", 2048);
    }
    transfer.Transfer(m_Center, "m_Center");
}

template <typename TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Center, "m_Center");
}

template <typename TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
