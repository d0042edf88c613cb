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
constexpr float kMinArc = 1.1920929e-7f;

void DisableContact(b2Contact& contact)
{
    Box2DBackend::SetContactFlag(contact, true);
    Box2DBackend::SetContactEnabled(contact, false);
}

// The contact normal pointing from the effector's fixture into the other body; none without manifold points.
Vector2f NormalFromEffector(const EffectorContact2D& record, Physics2DWorldManifold& manifold)
{
    manifold = Box2DBackend::GetWorldManifold(*record.contact);
    if (manifold.pointCount == 0)
        return Vector2f();
    return record.effectorIsA ? manifold.normal : -manifold.normal;
}

struct GroupSearch
{
    const Effector2D* platform = nullptr;
    bool found = false;
};

bool FindRejectedContact(b2Contact& contact, void* context)
{
    auto& search = *static_cast<GroupSearch*>(context);
    if (!Box2DBackend::HasContactFlag(contact))
        return true;
    for (const b2Fixture* fixture : {Box2DBackend::GetFixtureA(contact), Box2DBackend::GetFixtureB(contact)}) {
        const auto* collider = static_cast<const Collider2D*>(Box2DBackend::GetFixtureUserData(*fixture));
        if (collider && collider->GetUsedByEffector() && FindEffectorOf(*collider) == search.platform) {
            search.found = true;
            return false;
        }
    }
    return true;
}
} // namespace

float MixedFriction2D(const b2Fixture& a, const b2Fixture& b)
{
    return std::sqrt(Box2DBackend::GetFixtureFriction(a) * Box2DBackend::GetFixtureFriction(b));
}

float MixedRestitution2D(const b2Fixture& a, const b2Fixture& b)
{
    return std::max(Box2DBackend::GetFixtureRestitution(a), Box2DBackend::GetFixtureRestitution(b));
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(PlatformEffector2D)
IMPLEMENT_OBJECT_TRANSFER_SLOTS(SurfaceEffector2D)

// ---- platform ----

void PlatformEffector2D::RegisterClass()
{
    RegisterDerivedClass<PlatformEffector2D, Effector2D>("PlatformEffector2D", false);
}

void PlatformEffector2D::InitializeClass()
{
    RegisterRenamedField("PlatformEffector2D", "m_UseOneWay", "m_OneWay");
    RegisterRenamedField("PlatformEffector2D", "m_UseSideFriction", "m_SideFriction");
    RegisterRenamedField("PlatformEffector2D", "m_UseSideBounce", "m_SideBounce");
    RegisterRenamedField("PlatformEffector2D", "m_SideArc", "m_SideAngleVariance");
}

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceArc = ClampEffectorValue(m_SurfaceArc, 0.0f, 360.0f);
    m_SideArc = ClampEffectorValue(m_SideArc, 0.0f, 180.0f);
}

bool PlatformEffector2D::OtherBodyWasRejected(const EffectorContact2D& record) const
{
    GroupSearch search;
    search.platform = this;
    Box2DBackend::ForEachBodyContact(*record.otherBody, &FindRejectedContact, &search);
    return search.found;
}

void PlatformEffector2D::OnContactBegin(EffectorContact2D& record)
{
    b2Contact& contact = *record.contact;
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    if (m_UseOneWayGrouping && OtherBodyWasRejected(record))
        DisableContact(contact);
    if (Box2DBackend::HasContactFlag(contact))
        return;
    if (m_UseOneWay && m_SurfaceArc < kMinArc) {
        DisableContact(contact);
        return;
    }
    Physics2DWorldManifold manifold;
    const Vector2f n = NormalFromEffector(record, manifold);
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const Vector3f up = transform ? transform->TransformVector(Vector3f(0.0f, 1.0f, 0.0f)) : Vector3f(0, 1, 0);
    const float beta = -std::atan2(up.x, up.y);
    const float c = std::cos(beta), s = std::sin(beta);
    const Vector2f local(n.x * c + n.y * s, n.y * c - n.x * s);
    if (m_UseOneWay && std::cos(m_SurfaceArc * 0.5f * kDegreesToRadians2D) > local.y) {
        DisableContact(contact);
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    const float side = std::cos(m_SideArc * 0.5f * kDegreesToRadians2D);
    const b2Fixture& a = *Box2DBackend::GetFixtureA(contact);
    const b2Fixture& b = *Box2DBackend::GetFixtureB(contact);
    if (local.x < -side || local.x > side) {
        if (!m_UseSideFriction)
            Box2DBackend::SetContactFriction(contact, 0.0f);
        if (!m_UseSideBounce)
            Box2DBackend::SetContactRestitution(contact, 0.0f);
    } else {
        Box2DBackend::SetContactFriction(contact, MixedFriction2D(a, b));
        Box2DBackend::SetContactRestitution(contact, MixedRestitution2D(a, b));
    }
}

void PlatformEffector2D::RefreshColliders()
{
    Effector2D::RefreshColliders();
    // No contacts are kept here: the bodies touching the colliders are found through the colliders' bodies.
    if (!GetEnabled() || !GetGameObjectPtr())
        return;
    const GameObject& gameObject = GetGameObject();
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i) {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component && IsDerivedFrom(*component, Collider2D::kClassID))
            static_cast<Collider2D*>(component)->WakeContactBodies();
    }
}

// ---- surface ----

void SurfaceEffector2D::RegisterClass()
{
    RegisterDerivedClass<SurfaceEffector2D, Effector2D>("SurfaceEffector2D", false);
}

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetSpeed(m_Speed);
    SetSpeedVariation(m_SpeedVariation);
    SetForceScale(m_ForceScale);
}

void SurfaceEffector2D::OnContactBegin(EffectorContact2D& record)
{
    if (!m_UseFriction)
        Box2DBackend::SetContactFriction(*record.contact, 0.0f);
    if (!m_UseBounce)
        Box2DBackend::SetContactRestitution(*record.contact, 0.0f);
}

void SurfaceEffector2D::SetUseFriction(bool value)
{
    m_UseFriction = value;
    RemixContacts();
}

void SurfaceEffector2D::SetUseBounce(bool value)
{
    m_UseBounce = value;
    RemixContacts();
}

void SurfaceEffector2D::RemixContacts()
{
    for (const EffectorContact2D& record : m_Contacts) {
        const b2Fixture& a = *Box2DBackend::GetFixtureA(*record.contact);
        const b2Fixture& b = *Box2DBackend::GetFixtureB(*record.contact);
        Box2DBackend::SetContactFriction(*record.contact, m_UseFriction ? MixedFriction2D(a, b) : 0.0f);
        Box2DBackend::SetContactRestitution(*record.contact, m_UseBounce ? MixedRestitution2D(a, b) : 0.0f);
    }
}

void SurfaceEffector2D::Apply(float)
{
    for (const EffectorContact2D& record : m_Contacts) {
        Physics2DWorldManifold manifold;
        const Vector2f n = NormalFromEffector(record, manifold);
        const float speed = m_Speed + m_Random.GetFloat() * m_SpeedVariation;
        b2Body& body = *record.otherBody;
        if (manifold.pointCount == 0 || Box2DBackend::GetBodyType(body) != Physics2DBodyType::Dynamic)
            continue;
        const Vector2f tangent(n.y, -n.x);
        const float k = Box2DBackend::GetMass(body) * m_ForceScale;
        const Vector2f velocity = Box2DBackend::GetLinearVelocity(body);
        const Vector2f impulse(tangent.x * (speed - velocity.x) * k, tangent.y * (speed - velocity.y) * k);
        const Vector2f point = m_UseContactForce ? manifold.points[0] : Box2DBackend::GetWorldCenter(body);
        Box2DBackend::ApplyImpulseAtPoint(body, impulse, point);
    }
}
