#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// A box of full size m_Size around the offset (class ID 61); under skew it becomes a parallelogram.
class BoxCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = 61;
    static constexpr int kLayoutVersion = 2;
    static constexpr float kMinSize = 0.0001f;

    BoxCollider2D(int label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    // Added beside a renderer, the box takes the renderer's local bounds.
    void ResetWithScript() override;
    void CreateShapes(const Rigidbody2D* excluded) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    Vector2f m_Size = Vector2f(1, 1);
};

// A circle of m_Radius around the offset (class ID 58); under non-uniform scale it takes the larger axis.
class CircleCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = 58;
    static constexpr int kLayoutVersion = 2;
    static constexpr float kMinRadius = 0.0001f;
    static constexpr float kMaxRadius = 1000000.0f;

    CircleCollider2D(int label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void CheckConsistency() override;
    void Reset() override;
    // Added beside a renderer, the circle takes the larger half extent of its local bounds.
    void ResetWithScript() override;
    void CreateShapes(const Rigidbody2D* excluded) override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};

// Older data kept the offset as m_Center; a non-finite one gives no offset.
template <typename TransferFunction> void TransferOlderColliderCenter(TransferFunction& transfer, Vector2f& offset)
{
    if (!transfer.IsStoredVersionAtMost(1))
        return;
    Vector2f center = offset;
    transfer.Transfer(center, "m_Center");
    offset = std::isfinite(center.x) && std::isfinite(center.y) ? center : Vector2f();
}

template <typename TransferFunction> void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    TransferOlderColliderCenter(transfer, m_Offset);
    transfer.Transfer(m_Size, "m_Size");
}

template <typename TransferFunction> void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    TransferOlderColliderCenter(transfer, m_Offset);
    transfer.Transfer(m_Radius, "m_Radius");
}
