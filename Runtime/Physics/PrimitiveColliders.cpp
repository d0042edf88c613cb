#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kQuarterPi = 0.7853981852531433f;

Vector3f ScaleOf(const Collider& collider, const Vector3f& factor)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    const Vector3f lossy = transform ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    return Scale(lossy, factor);
}

// Direction outside the three axes: the X axis.
int Axis(int direction)
{
    return direction >= 0 && direction <= 2 ? direction : 0;
}

// The collider frame at a centre point of the transform.
ColliderPose PoseAtCentre(const Transform& transform, const Vector3f& centre)
{
    ColliderPose pose;
    pose.position = transform.TransformPoint(centre);
    pose.rotation = transform.GetRotation();
    return pose;
}
} // namespace

// ---- sizes ----

PxVec3 PrimitiveColliderSizes::BoxHalfExtents(const Vector3f& size, const Vector3f& scale)
{
    PxVec3 half;
    float* out[3] = {&half.x, &half.y, &half.z};
    for (int i = 0; i < 3; ++i) {
        const float extent = std::fabs(scale[i] * size[i] * 0.5f);
        *out[i] = extent > kMinBoxHalfExtent ? extent : kMinBoxHalfExtent; // NaN gives the least size too
    }
    return half;
}

float PrimitiveColliderSizes::SphereRadius(float radius, const Vector3f& scale)
{
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const float r = std::fabs(radius * largest);
    return r >= kMinRadius ? r : kMinRadius;
}

PxVec3 PrimitiveColliderSizes::CapsuleExtents(float radius, float height, int direction, const Vector3f& scale)
{
    const int d = Axis(direction);
    const int a = (d + 1) % 3;
    const int b = (d + 2) % 3;
    float h = std::fabs(scale[d] * height);
    if (!(h >= kMinRadius))
        h = kMinRadius;
    const float r = radius * std::max(std::fabs(scale[a]), std::fabs(scale[b]));
    const float length = h - 2.0f * r;
    return PxVec3(r >= kMinRadius ? r : kMinRadius, length >= kMinRadius ? length : kMinRadius, 0.0f);
}

Quaternionf PrimitiveColliderSizes::CapsuleDirectionRotation(int direction)
{
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, std::sin(-kQuarterPi), std::cos(-kQuarterPi));
    if (direction == 2)
        return Quaternionf(0.0f, std::sin(kQuarterPi), 0.0f, std::cos(kQuarterPi));
    return Quaternionf::Identity();
}

// ---- shared ----

ColliderPose PrimitiveCollider::GetColliderPose(const Transform& transform) const
{
    return PoseAtCentre(transform, m_Center);
}

void PrimitiveCollider::TransformChanged(uint32_t flags)
{
    TransformChangedOnShape(flags);
}

void PrimitiveCollider::SyncStaticPose()
{
    SyncStaticPoseWithOffset(m_Center);
}

void PrimitiveCollider::CentreChanged()
{
    if (m_Shape)
        TransformChanged(kCentreChanged);
}

void PrimitiveCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Cleanup();
    CreateWithGeometry(MakeGeometry(), ignore);
}

void PrimitiveCollider::ScaleChanged()
{
    ReplaceShapeGeometry(MakeGeometry());
}

void PrimitiveCollider::SizeChanged()
{
    if (!m_Shape)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void PrimitiveCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    CentreChanged();
}

// ---- box ----

void BoxCollider::RegisterClass()
{
    RegisterDerivedClass<BoxCollider, Collider>("BoxCollider", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BoxCollider)

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::ResetWithScript()
{
    // Fitting to a renderer's bounds belongs to the renderer module, which sits above physics.
    SetSize(Vector3f(1, 1, 1));
    m_Center = Vector3f(0, 0, 0);
    CentreChanged();
}

PxVec3 BoxCollider::GetGlobalExtents(const Vector3f& factor) const
{
    return PrimitiveColliderSizes::BoxHalfExtents(m_Size, ScaleOf(*this, factor));
}

ColliderGeometry BoxCollider::MakeGeometry() const
{
    return ColliderGeometry{PxGeometryType::eBOX, GetGlobalExtents()};
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size != m_Size)
        m_Size = size;
    SizeChanged();
}

void BoxCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape) {
        SetSize(m_Size);
        CentreChanged();
    }
    Collider::AwakeAfterLoad(mode);
}

// ---- sphere ----

void SphereCollider::RegisterClass()
{
    RegisterDerivedClass<SphereCollider, Collider>("SphereCollider", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SphereCollider)

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::ResetWithScript()
{
    SetRadius(0.5f);
    m_Center = Vector3f(0, 0, 0);
    CentreChanged();
}

float SphereCollider::GetGlobalRadius(const Vector3f& factor) const
{
    return PrimitiveColliderSizes::SphereRadius(m_Radius, ScaleOf(*this, factor));
}

ColliderGeometry SphereCollider::MakeGeometry() const
{
    return ColliderGeometry{PxGeometryType::eSPHERE, PxVec3(GetGlobalRadius(), 0, 0)};
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    SizeChanged();
}

void SphereCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape) {
        SetRadius(m_Radius);
        CentreChanged();
    }
    Collider::AwakeAfterLoad(mode);
}

// ---- capsule ----

void CapsuleCollider::RegisterClass()
{
    RegisterDerivedClass<CapsuleCollider, Collider>("CapsuleCollider", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::ResetWithScript()
{
    SetRadius(0.5f);
    SetHeight(1.0f);
    m_Center = Vector3f(0, 0, 0);
    CentreChanged();
    m_Direction = 1;
    TransformChanged(kDirectionChanged);
}

PxVec3 CapsuleCollider::GetGlobalExtents(const Vector3f& factor) const
{
    return PrimitiveColliderSizes::CapsuleExtents(m_Radius, m_Height, m_Direction, ScaleOf(*this, factor));
}

ColliderGeometry CapsuleCollider::MakeGeometry() const
{
    const PxVec3 extents = GetGlobalExtents();
    return ColliderGeometry{PxGeometryType::eCAPSULE, PxVec3(extents.x, extents.y * 0.5f, 0)};
}

ColliderPose CapsuleCollider::GetColliderPose(const Transform& transform) const
{
    ColliderPose pose = PoseAtCentre(transform, m_Center);
    pose.rotation = pose.rotation * PrimitiveColliderSizes::CapsuleDirectionRotation(m_Direction);
    return pose;
}

void CapsuleCollider::SyncStaticPose()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!m_Shape || !transform)
        return;
    const ColliderPose pose = GetColliderPose(*transform);
    const PxTransform kitPose(PxVec3(pose.position.x, pose.position.y, pose.position.z),
                              PxQuat(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w));
    if (kitPose.isValid())
        m_Shape->getActor()->setGlobalPose(kitPose, true);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    SizeChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    SizeChanged();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction != m_Direction)
        m_Direction = direction;
    TransformChanged(kDirectionChanged);
}

void CapsuleCollider::AwakeAfterLoad(int mode)
{
    if (m_Shape) {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        TransformChanged(kCentreChanged);
        TransformChanged(kDirectionChanged);
    }
    Collider::AwakeAfterLoad(mode);
}
