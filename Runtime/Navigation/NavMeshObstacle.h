#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cstdint>

struct CarveShape;

// A box or capsule agents keep out of (class ID 208). It keeps its shape, watches its transform and judges each
// frame whether it is moving; the manager makes it a crowd obstacle while it is not carved.
class NavMeshObstacle : public Behaviour
{
public:
    static constexpr int kClassID = 208;
    static constexpr int kLayoutVersion = 3;
    enum Shape : int32_t
    {
        kCapsule = 0,
        kBox = 1,
    };
    enum ChangeFlags : uint32_t
    {
        kPositionMoved = 1,
        kRotationMoved = 2,
        kScaleMoved = 4,
        kParametersChanged = 8,
    };

    NavMeshObstacle(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // A component deleted without being deactivated leaves the registry too.
    ~NavMeshObstacle() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithScript() override { FitExtents(); }
    uint32_t GetSupportedMessages() override { return 32; }
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    void UpdateState(float dt);
    bool HasMoved(float threshold) const;
    Vector3f GetScaledExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    // The carved volume in world space; the change counter is its version.
    void FillCarveShape(CarveShape& shape) const;
    void OnTransformChanged(int flags);
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    bool IsMoving() const { return m_Moving != 0; }
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }

    // Script side.
    float GetHeight() const { return 2.0f * m_Extents.y; }
    void SetHeight(float height);
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool only);
    float GetCarvingMoveThreshold() const { return m_MoveThreshold; }
    void SetCarvingMoveThreshold(float threshold) { m_MoveThreshold = threshold; }
    float GetCarvingTimeToStationary() const { return m_TimeToStationary; }
    void SetCarvingTimeToStationary(float seconds) { m_TimeToStationary = seconds; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    void FitExtents();

private:
    void RefreshCachedTransform();

    int32_t m_ManagerIndex = -1;
    int32_t m_Shape = kBox;
    Vector3f m_Center;
    Vector3f m_Extents{0.5f, 1.0f, 0.5f};
    bool m_Carve = false;
    bool m_CarveOnlyStationary = true;
    float m_MoveThreshold = 0.1f;
    float m_TimeToStationary = 0.5f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    Quaternionf m_LastRotation = Quaternionf::Identity();
    Vector3f m_LastScale{1.0f, 1.0f, 1.0f};
    float m_SquaredSize = 0.0f;
    uint32_t m_ChangeFlags = kParametersChanged;
    int32_t m_Moving = 0;
    float m_StationaryTimer = 0.0f;
    uint32_t m_ChangeCounter = 0;
};

template <typename TransferFunction> void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    // Older data: a capsule of radius and height, then a size of either shape.
    if (transfer.IsStoredVersion(1)) {
        float radius = 0.5f, height = 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = m_Extents.y;
        m_Shape = kCapsule;
        m_CarveOnlyStationary = false;
    } else if (transfer.IsStoredVersion(2)) {
        Vector3f size(1.0f, 2.0f, 1.0f);
        transfer.Transfer(size, "m_Size");
        if (m_Shape == kCapsule) {
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = m_Extents.y;
        } else {
            m_Extents = size * 0.5f;
        }
        m_CarveOnlyStationary = false;
    }
}
