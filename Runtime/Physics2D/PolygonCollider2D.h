#pragma once

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cstddef>

// An outline of one or more paths (class ID 60), possibly concave; under the odd rule a path inside another is a
// hole. Rebuilds decompose it into convex fixtures of at most 8 vertices.
class PolygonCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = 60;
    // What scripts may set at once: a rebuild of more would stall the frame.
    static constexpr size_t kMaxPaths = 1024;
    static constexpr size_t kMaxPoints = 16384;
    static constexpr int kMaxPrimitiveSides = 1024;

    PolygonCollider2D(int label, ObjectCreationMode mode) : Collider2D(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // Removes every path.
    void Reset() override;
    // Added beside a sprite renderer the collider takes the sprite's outline, else a pentagon over the renderer's
    // bounds (or of unit size at the origin).
    void ResetWithScript() override;
    void CreateShapes(const Rigidbody2D* excluded) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The paths; after changing them through SetPaths callers rebuild with Recreate().
    const Polygon2D& GetPaths() const { return m_Points; }
    Polygon2D& GetPaths() { return m_Points; }
    size_t GetTotalPointCount() const;
    // A regular polygon of sides points on an ellipse of the scale around offset, the first at the top.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate);
    using Collider2D::Recreate;
    void Recreate() { Collider2D::Recreate(true, nullptr); }

private:
    Polygon2D m_Points;
};

template <typename TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points", 16);
}
