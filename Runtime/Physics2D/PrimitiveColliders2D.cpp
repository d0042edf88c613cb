#include "Runtime/Physics2D/PrimitiveColliders2D.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {
float ClampRadius(float radius)
{
    if (!(radius > CircleCollider2D::kMinRadius))
        return CircleCollider2D::kMinRadius;
    return std::min(radius, CircleCollider2D::kMaxRadius);
}

float ClampSizeComponent(float size)
{
    return size > BoxCollider2D::kMinSize ? size : BoxCollider2D::kMinSize;
}

} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BoxCollider2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(CircleCollider2D)

// ---- box ----

void BoxCollider2D::RegisterClass()
{
    RegisterDerivedClass<BoxCollider2D, Collider2D>("BoxCollider2D", false);
}

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(1, 1);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1, 1);
    m_Size = Vector2f(ClampSizeComponent(m_Size.x), ClampSizeComponent(m_Size.y));
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const Vector2f change = size - m_Size;
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || !(Dot(change, change) > 1e-10f))
        return;
    m_Size = Vector2f(ClampSizeComponent(size.x), ClampSizeComponent(size.y));
    Recreate(true, nullptr);
}

void BoxCollider2D::ResetWithScript()
{
    AABB bounds;
    if (!GetRendererLocalBounds(bounds))
        return;
    SetSize(Vector2f(2.0f * bounds.m_Extent.x, 2.0f * bounds.m_Extent.y));
    SetOffset(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
}

void BoxCollider2D::CreateShapes(const Rigidbody2D* excluded)
{
    if (!GetGameObjectPtr() || !IsActive())
        return;
    Matrix4x4f matrix;
    b2Body* body = FindBodyAndShapeMatrix(excluded, matrix);
    if (!body)
        return;
    const Vector2f o = m_Offset;
    const Vector2f h = m_Size * 0.5f;
    const Vector2f corners[4] = {MapColliderPoint(matrix, Vector2f(o.x - h.x, o.y - h.y)),
                                 MapColliderPoint(matrix, Vector2f(o.x + h.x, o.y - h.y)),
                                 MapColliderPoint(matrix, Vector2f(o.x + h.x, o.y + h.y)),
                                 MapColliderPoint(matrix, Vector2f(o.x - h.x, o.y + h.y))};
    const bool reachable = std::all_of(corners, corners + 4, IsWithinPhysics2DReach);
    if (!reachable || !IsValidConvexPolygon2D(corners, 4)) {
        SetErrorState(kErrorNoShape);
        return;
    }
    AdoptFixture(Box2DBackend::CreatePolygonFixture(*body, corners, 4, MakeShapeDesc(*body)), *body, matrix);
}

// ---- circle ----

void CircleCollider2D::RegisterClass()
{
    RegisterDerivedClass<CircleCollider2D, Collider2D>("CircleCollider2D", false);
}

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (!(std::fabs(radius - m_Radius) > 0.000001f))
        return;
    m_Radius = ClampRadius(radius);
    if (GetShapeCount() > 0)
        Recreate(true, nullptr);
}

void CircleCollider2D::ResetWithScript()
{
    AABB bounds;
    if (!GetRendererLocalBounds(bounds))
        return;
    SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.y));
    SetOffset(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
}

void CircleCollider2D::CreateShapes(const Rigidbody2D* excluded)
{
    if (!GetGameObjectPtr() || !IsActive())
        return;
    Matrix4x4f matrix;
    b2Body* body = FindBodyAndShapeMatrix(excluded, matrix);
    Transform* transform = GetGameObject().QueryTransform();
    if (!body || !transform)
        return;
    const Vector3f scale = transform->GetLossyScale();
    const float radius = ClampRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));
    const Vector2f centre = MapColliderPoint(matrix, m_Offset);
    if (!IsWithinPhysics2DReach(centre))
        return;
    AdoptFixture(Box2DBackend::CreateCircleFixture(*body, radius, centre, MakeShapeDesc(*body)), *body, matrix);
}
