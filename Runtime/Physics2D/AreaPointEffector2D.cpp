#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinPointDistance = 1.1920929e-7f;

bool IsEffectorDynamicBody(const b2Body& body)
{
    return Box2DBackend::GetBodyType(body) == Physics2DBodyType::Dynamic;
}

// Calls visit(first, end) for each run of records that share their other body.
template <typename Visit> void ForEachOtherBody(dynamic_array<EffectorContact2D>& records, Visit&& visit)
{
    for (size_t first = 0; first < records.size();) {
        size_t end = first + 1;
        while (end < records.size() && records[end].otherBody == records[first].otherBody)
            ++end;
        visit(first, end);
        first = end;
    }
}

// The effector transform's world rotation about z, in radians.
float WorldAngleOf(const Effector2D& effector)
{
    const Transform* transform = effector.GetGameObjectPtr() ? effector.GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return 0.0f;
    const Quaternionf rotation = transform->GetRotation();
    float z = rotation.z, w = rotation.w;
    if (w < 0.0f) {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AreaEffector2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(PointEffector2D)

// ---- area ----

void AreaEffector2D::RegisterClass()
{
    RegisterDerivedClass<AreaEffector2D, Effector2D>("AreaEffector2D", false);
}

void AreaEffector2D::InitializeClass()
{
    RegisterRenamedField("AreaEffector2D", "m_ForceAngle", "m_ForceDirection");
}

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
}

void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetForceAngle(m_ForceAngle);
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

void AreaEffector2D::Apply(float dt)
{
    const float magnitude = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    const float angle = m_ForceAngle * kDegreesToRadians2D + (m_UseGlobalAngle ? 0.0f : WorldAngleOf(*this));
    const Vector2f force(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
    SortContactsByOtherBody();
    ForEachOtherBody(m_Contacts, [&](size_t first, size_t end) {
        b2Body& body = *m_Contacts[first].otherBody;
        if (!IsEffectorDynamicBody(body))
            return;
        Vector2f point = Box2DBackend::GetWorldCenter(body);
        if (m_ForceTarget == kTargetFixtureBounds) {
            Vector2f lower, upper;
            Box2DBackend::GetFixtureChildBounds(*m_Contacts[first].otherFixture, m_Contacts[first].otherChildIndex,
                                                lower, upper);
            for (size_t i = first + 1; i < end; ++i) {
                Vector2f low, high;
                Box2DBackend::GetFixtureChildBounds(*m_Contacts[i].otherFixture, m_Contacts[i].otherChildIndex, low,
                                                    high);
                lower = Vector2f(std::min(lower.x, low.x), std::min(lower.y, low.y));
                upper = Vector2f(std::max(upper.x, high.x), std::max(upper.y, high.y));
            }
            point = (lower + upper) * 0.5f;
        }
        ApplyEffectorForce(body, force, point);
        ApplyEffectorDrag(body, m_Drag, m_AngularDrag, dt);
    });
}

// ---- point ----

void PointEffector2D::RegisterClass()
{
    RegisterDerivedClass<PointEffector2D, Effector2D>("PointEffector2D", false);
}

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = 0;
}

void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDistanceScale(m_DistanceScale);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    if (m_ForceMode > kModeInverseSquared)
        m_ForceMode = kModeInverseSquared;
}

void PointEffector2D::Apply(float dt)
{
    const float magnitude = m_ForceMagnitude + m_Random.GetFloat() * m_ForceVariation;
    SortContactsByOtherBody();
    // One source for the step: the first record's effector body origin, or its collider's transform position.
    const EffectorContact2D& front = m_Contacts[0];
    Vector2f stepSource;
    if (Box2DBackend::GetUserData(*front.effectorBody)) {
        stepSource = Box2DBackend::GetPosition(*front.effectorBody);
    } else if (front.effectorCollider && front.effectorCollider->GetGameObjectPtr()) {
        const Vector3f position = front.effectorCollider->GetGameObject().QueryTransform()->GetPosition();
        stepSource = Vector2f(position.x, position.y);
    }
    ForEachOtherBody(m_Contacts, [&](size_t first, size_t end) {
        b2Body& body = *m_Contacts[first].otherBody;
        if (!IsEffectorDynamicBody(body))
            return;
        Vector2f sumForce, sumPoint;
        for (size_t i = first; i < end; ++i) {
            const EffectorContact2D& record = m_Contacts[i];
            const Vector2f source = m_ForceSource == 1
                                        ? FixtureChildCenter(*record.effectorFixture, record.effectorChildIndex)
                                        : stepSource;
            const Vector2f target = m_ForceTarget == 1
                                        ? FixtureChildCenter(*record.otherFixture, record.otherChildIndex)
                                        : Box2DBackend::GetWorldCenter(body);
            sumPoint += target;
            Vector2f d = target - source;
            float length = std::sqrt(Dot(d, d));
            if (length < kMinPointDistance)
                length = 0.0f;
            else
                d = d / length;
            const float scaled = length * m_DistanceScale;
            const float falloff = scaled > 1.0f ? scaled : 1.0f;
            switch (m_ForceMode) {
            case kModeConstant:
                sumForce += d * magnitude;
                break;
            case kModeInverseLinear:
                sumForce += d * (magnitude / falloff);
                break;
            case kModeInverseSquared:
                sumForce += d * (magnitude / (falloff * falloff));
                break;
            default:
                sumForce += d;
                break;
            }
        }
        const float count = static_cast<float>(end - first);
        ApplyEffectorForce(body, sumForce / count, sumPoint / count);
        ApplyEffectorDrag(body, m_Drag, m_AngularDrag, dt);
    });
}
