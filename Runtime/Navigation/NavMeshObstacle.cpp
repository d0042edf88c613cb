#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Navigation/NavComponentHelpers.h"
#include "Runtime/Navigation/NavMeshCarveGeometry.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {
float RoundToMultiple(float value)
{
    return std::floor(value / 0.001f + 0.5f) * 0.001f;
}

Vector3f RoundToMultiple(const Vector3f& v)
{
    return Vector3f(RoundToMultiple(v.x), RoundToMultiple(v.y), RoundToMultiple(v.z));
}

Vector3f AbsoluteScale(const Transform& transform)
{
    const Vector3f scale = transform.GetLossyScale();
    return Vector3f(std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z));
}

void OnObstacleTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(component)->OnTransformChanged(data.GetInt());
}

void OnObstacleVelocityChanged(Component* component, int, MessageData& data)
{
    if (const auto* velocity = reinterpret_cast<const Vector3f*>(data.value))
        static_cast<NavMeshObstacle*>(component)->SetVelocity(*velocity);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NavMeshObstacle)

void NavMeshObstacle::RegisterClass()
{
    RegisterDerivedClass<NavMeshObstacle, Behaviour>("NavMeshObstacle", false);
}

void NavMeshObstacle::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnObstacleTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnDidVelocityChange, &OnObstacleVelocityChanged,
                            kMessageParameterVelocityChange);
}

NavMeshObstacle::~NavMeshObstacle()
{
    RemoveFromManager();
}

void NavMeshObstacle::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Shape != kBox)
        m_Shape = kCapsule;
    m_Extents =
        Vector3f(AtLeastNavMinSize(m_Extents.x), AtLeastNavMinSize(m_Extents.y), AtLeastNavMinSize(m_Extents.z));
    m_MoveThreshold = m_MoveThreshold > 0.0f ? m_MoveThreshold : 0.0f;
    m_TimeToStationary = m_TimeToStationary > 0.0f ? m_TimeToStationary : 0.0f;
}

void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Shape = kBox;
    m_Center = Vector3f();
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager(); manager && m_ManagerIndex == -1)
        manager->RegisterObstacle(this, m_ManagerIndex);
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager(); manager && m_ManagerIndex != -1)
        manager->UnregisterObstacle(m_ManagerIndex);
}

void NavMeshObstacle::OnTransformChanged(int flags)
{
    if (flags & kPositionChanged)
        m_ChangeFlags |= kPositionMoved;
    if (flags & kRotationChanged)
        m_ChangeFlags |= kRotationMoved;
    if (flags & kScaleChanged)
        m_ChangeFlags |= kScaleMoved;
}

// ---- Shape ----

void NavMeshObstacle::SetHeight(float height)
{
    m_Extents.y = AtLeastNavMinSize(height) * 0.5f;
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    m_Extents.x = m_Extents.z = AtLeastNavMinSize(radius);
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetSize(const Vector3f& size)
{
    m_Extents = size * 0.5f;
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool only)
{
    if (only == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = only;
    m_ChangeFlags |= kParametersChanged;
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kBox && m_Shape != kCapsule) {
        ReportMessage("Unknown NavMeshObstacle shape", 0, "", 0, kReportError, GetInstanceID());
        return;
    }
    AABB bounds;
    const GameObject* gameObject = GetGameObjectPtr();
    const bool found = gameObject && GetRendererBoundsInLocalSpace(*gameObject, bounds);
    if (m_Shape == kBox) {
        m_Center = found ? RoundToMultiple(bounds.m_Center) : Vector3f();
        m_Extents = found ? RoundToMultiple(bounds.m_Extent) : Vector3f(0.5f, 0.5f, 0.5f);
    } else if (found) {
        const Vector3f extent = RoundToMultiple(bounds.m_Extent);
        const float radius = RoundToMultiple(std::max(extent.x, extent.z));
        m_Center = RoundToMultiple(bounds.m_Center);
        m_Extents = Vector3f(radius, RoundToMultiple(extent.y), radius);
    } else {
        m_Center = Vector3f();
        m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    }
    m_ChangeFlags |= kParametersChanged;
}

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    const Transform* transform = NavComponentTransform(*this);
    const Vector3f s = transform ? AbsoluteScale(*transform) : Vector3f(1.0f, 1.0f, 1.0f);
    if (m_Shape == kBox)
        return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
    const float radius = std::max(s.x, s.z) * m_Extents.x;
    return Vector3f(radius, s.y * m_Extents.y, radius);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform* transform = NavComponentTransform(*this);
    if (!transform) {
        center = m_Center;
        axes[0] = Vector3f(1, 0, 0);
        axes[1] = Vector3f(0, 1, 0);
        axes[2] = Vector3f(0, 0, 1);
        return;
    }
    center = transform->TransformPoint(m_Center);
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(transform->GetRotation(), rotation);
    for (int axis = 0; axis < 3; ++axis)
        axes[axis] = rotation.GetColumn(axis);
}

void NavMeshObstacle::FillCarveShape(CarveShape& shape) const
{
    Vector3f axes[3];
    shape.kind = m_Shape;
    GetWorldCenterAndAxes(shape.center, axes);
    shape.extents = GetScaledExtents();
    shape.xAxis = axes[0];
    shape.yAxis = axes[1];
    shape.zAxis = axes[2];
    Vector3f half;
    if (m_Shape == kBox) {
        ObstacleBox box;
        box.extents = shape.extents;
        box.axisX = axes[0];
        box.axisY = axes[1];
        box.axisZ = axes[2];
        half = BoxBounds(box);
    } else {
        ObstacleCapsule capsule;
        capsule.extents = shape.extents;
        capsule.axisX = axes[0];
        capsule.axisY = axes[1];
        capsule.axisZ = axes[2];
        half = CapsuleBounds(capsule);
    }
    shape.bounds = MinMaxBounds(shape.center - half, shape.center + half);
}

// ---- Moving or stationary ----

void NavMeshObstacle::RefreshCachedTransform()
{
    if (const Transform* transform = NavComponentTransform(*this)) {
        m_LastPosition = transform->GetPosition();
        m_LastRotation = transform->GetRotation();
        m_LastScale = transform->GetLossyScale();
    }
    m_SquaredSize = SqrMagnitude(GetScaledExtents());
    m_ChangeFlags = 0;
}

bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kParametersChanged)
        return true;
    const Transform* transform = NavComponentTransform(*this);
    if (!transform)
        return false;
    const float t2 = threshold * threshold;
    if ((m_ChangeFlags & kPositionMoved) && SqrMagnitude(transform->GetPosition() - m_LastPosition) > t2)
        return true;
    if (m_ChangeFlags & kRotationMoved) {
        const float angle = QuaternionAngle(m_LastRotation, transform->GetRotation());
        if (SqrMagnitude(m_LastScale) * m_SquaredSize * angle * angle > t2)
            return true;
    }
    if ((m_ChangeFlags & kScaleMoved) && SqrMagnitude(m_LastScale - transform->GetLossyScale()) * m_SquaredSize > t2)
        return true;
    return false;
}

void NavMeshObstacle::UpdateState(float dt)
{
    if (m_ChangeFlags & kParametersChanged) {
        ++m_ChangeCounter;
        RefreshCachedTransform();
    }
    const float threshold = m_MoveThreshold > kNavMinComponentSize ? m_MoveThreshold : kNavMinComponentSize;
    const float stillThreshold =
        m_MoveThreshold * 0.1f > kNavMinComponentSize ? m_MoveThreshold * 0.1f : kNavMinComponentSize;
    if (!m_CarveOnlyStationary) {
        if (HasMoved(threshold)) {
            ++m_ChangeCounter;
            RefreshCachedTransform();
        }
        m_StationaryTimer = 0.0f;
        m_Moving = 0;
        return;
    }
    if (m_Moving) {
        if (!HasMoved(stillThreshold)) {
            m_StationaryTimer += dt;
            if (m_StationaryTimer > m_TimeToStationary) {
                ++m_ChangeCounter;
                m_Moving = 0;
            }
            return;
        }
        m_StationaryTimer = 0.0f;
        RefreshCachedTransform();
        return;
    }
    if (HasMoved(threshold)) {
        ++m_ChangeCounter;
        m_Moving = 1;
        m_StationaryTimer = 0.0f;
        RefreshCachedTransform();
    }
}
