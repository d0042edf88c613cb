#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialize/MathSerializeTraits.h"

#include <cmath>
#include <vector>

class AABB;
class Effector2D;
class Rigidbody2D;

// Base of the 2D colliders (class ID 53, abstract). A collider turns its shape into fixtures on the body of the
// nearest active Rigidbody2D on its game object or above, else on the ground body in world space; the concrete
// classes build the shapes.
class Collider2D : public Behaviour
{
public:
    static constexpr int kClassID = 53;
    static constexpr float kMaxDensity = 1000000.0f;
    enum ErrorState
    {
        kErrorNone = 0,
        kErrorNoShape = 1,
        kErrorPiecesDropped = 2,
    };

    Collider2D(int label, ObjectCreationMode mode);
    ~Collider2D() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;
    // Builds this class's shapes onto the body found without the excluded one.
    virtual void CreateShapes(const Rigidbody2D* excluded) = 0;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Enabled and active in the hierarchy.
    bool IsLive() const;
    void Recreate(bool wake, const Rigidbody2D* excluded);
    void DestroyFixtures(bool recreating);
    void WakeContactBodies();
    void Refilter();
    void OnTransformChanged(int flags);
    // The body that takes the fixtures and the collider-to-body matrix.
    b2Body* FindBodyAndShapeMatrix(const Rigidbody2D* excluded, Matrix4x4f& matrix) const;

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    // The first component of the game object derived from Effector2D, looked up at awake and kept up to date as
    // components come and go; null when there is none (or it was destroyed).
    Effector2D* GetCachedEffector() const;
    void FindEffector();
    void OnComponentAdded(Component* component);
    void OnComponentRemoved(Component* component);
    // The union of the library boxes of every fixture child at the body's pose (polygons and edges without their
    // skin); without fixtures, the transform's position with no extent.
    AABB GetBounds() const;
    int GetSharedMaterial() const { return m_Material.GetInstanceID(); }
    void SetSharedMaterial(int materialInstanceID);
    // The owner of the first fixture's non-static body; with search, else the first Rigidbody2D up the hierarchy.
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    b2Body* GetBody() const;
    // Whether one of the fixtures holds the world point.
    bool OverlapPoint(const Vector2f& point) const;
    // The manager's contact tests for this collider: false for no other collider or for itself.
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    int GetShapeCount() const { return static_cast<int>(m_Fixtures.size()); }
    int GetErrorState() const { return m_ErrorState; }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }

protected:
    // The fixture settings of this collider on the body: material, density rule, trigger and user data.
    Physics2DShapeDesc MakeShapeDesc(const b2Body& body) const;
    // Keeps a fixture the concrete class made on the body with the matrix it used.
    void AdoptFixture(b2Fixture* fixture, b2Body& body, const Matrix4x4f& matrix);
    // Keeps fixtures made with a deferred mass reset, and resets the body's mass once.
    void AdoptFixtures(const std::vector<b2Fixture*>& fixtures, b2Body& body, const Matrix4x4f& matrix);
    void SetErrorState(int state) { m_ErrorState = state; }
    // The current body scale rule: the owning Rigidbody2D's local scale, else (1, 1, 1).
    Vector3f BodyScaleOf(const b2Body& body) const;
    void ApplyMaterial();
    // The bounds of the renderer on the game object in its transform's space; false without one.
    bool GetRendererLocalBounds(AABB& bounds) const;

    float m_Density = 1.0f;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    Vector2f m_Offset;

private:
    void CacheEffector(int instanceID);
    // Lets go of the shapes, the effector's records and the manager's; on the main thread only.
    void ReleaseWorld();
    int m_ErrorState = kErrorNone;
    int m_EffectorInstanceID = 0;
    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
};

template <typename TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density", 1);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

// Whether the library would take the points as a convex polygon: 3 to 8 points left after welding points closer
// than 0.0025, a hull of 3 to 8 points, no edge too short and a positive area.
bool IsValidConvexPolygon2D(const Vector2f* points, int count);
// The library's collision code is meant for shapes of metres; far beyond a million it fails its own checks and
// aborts, so stored data never takes it there.
inline constexpr float kMaxPhysics2DCoordinate = 1000000.0f;
inline bool IsWithinPhysics2DReach(const Vector2f& p)
{
    return std::fabs(p.x) <= kMaxPhysics2DCoordinate && std::fabs(p.y) <= kMaxPhysics2DCoordinate;
}
// A collider-space point through rows x and y of the shape matrix applied to (x, y, 0, 1).
inline Vector2f MapColliderPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const Vector3f mapped = m.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
    return Vector2f(mapped.x, mapped.y);
}
// The rotation about z of a rotation, as a rotation.
Quaternionf QuaternionToZRotation(const Quaternionf& rotation);
