#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <cstddef>

// An open strip of segments through m_Points (class ID 68), without an inside. The library's chains collide on
// one side only, so each kept segment is a two-sided edge fixture of its own: shapeCount counts segments.
class EdgeCollider2D : public Collider2D
{
public:
    static constexpr int kClassID = 68;
    // Transformed points closer than this (squared) to the last kept one are dropped.
    static constexpr float kWeldDistanceSquared = 0.00005025f;
    // Beyond this many points a rebuild would stall the frame; scripts are refused and stored strips give no shape.
    static constexpr size_t kMaxPoints = 16384;

    EdgeCollider2D(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    // [(-0.5, 0), (0.5, 0)].
    void Reset() override;
    // Added beside a renderer, the strip becomes a horizontal line across its local bounds.
    void ResetWithScript() override;
    void CreateShapes(const Rigidbody2D* excluded) override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    int GetEdgeCount() const { return GetPointCount() - 1; }
    // Fewer than 2 points are refused (false) and change nothing; otherwise the points are copied and the
    // fixtures rebuilt.
    bool SetPoints(const Vector2f* points, size_t count);

private:
    dynamic_array<Vector2f> m_Points;
};

template <typename TransferFunction> void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points", 16);
}
