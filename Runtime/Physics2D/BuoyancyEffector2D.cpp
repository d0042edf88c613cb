#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMinSubmergedArea = 1.1920929e-7f;
constexpr float kDepthEpsilon = 1.1920929e-7f;
constexpr float kSubmergedPi = 3.1415927f;
constexpr float kSubmergedHalfPi = 1.5707963f;

float SubmergedCross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

// A body-space point at the body's pose.
Vector2f BodyPointToWorld(const b2Body& body, const Vector2f& local)
{
    const float angle = Box2DBackend::GetAngle(body);
    const float c = std::cos(angle), s = std::sin(angle);
    return Box2DBackend::GetPosition(body) + Vector2f(c * local.x - s * local.y, s * local.x + c * local.y);
}

SubmergedPart2D SubmergedCircle(const b2Fixture& fixture, const b2Body& body, float surface)
{
    SubmergedPart2D part;
    const float r = Box2DBackend::GetShapeRadius(fixture);
    const Vector2f p = BodyPointToWorld(body, Box2DBackend::GetCircleCenter(fixture));
    const float l = surface - p.y;
    if (l < -r + 1.1754943508222875e-38f)
        return part;
    if (l > r) {
        part.area = kSubmergedPi * r * r;
        part.centroid = p;
        return part;
    }
    const float r2 = r * r;
    const float rest = std::max(r2 - l * l, 0.0f);
    part.area = r2 * (std::asin(std::clamp(l / r, -1.0f, 1.0f)) + kSubmergedHalfPi) + l * std::sqrt(rest);
    // A sliver too small to count has no centroid worth dividing for.
    if (!(part.area >= kMinSubmergedArea)) {
        part.area = 0.0f;
        return part;
    }
    part.centroid = p + Vector2f(0.0f, -0.6666667f * std::pow(rest, 1.5f) / part.area);
    return part;
}

SubmergedPart2D SubmergedPolygon(const b2Fixture& fixture, const b2Body& body, float surface)
{
    SubmergedPart2D part;
    const int n = Box2DBackend::GetPolygonVertexCount(fixture);
    if (n < 3 || n > 8)
        return part;
    Vector2f v[8];
    float depth[8];
    const float angle = Box2DBackend::GetAngle(body);
    const Vector2f normal(std::sin(angle), std::cos(angle));
    const float offset = surface - Box2DBackend::GetPosition(body).y;
    for (int i = 0; i < n; ++i) {
        v[i] = Box2DBackend::GetPolygonVertex(fixture, i);
        depth[i] = Dot(normal, v[i]) - offset;
    }
    auto submerged = [&](int i) { return depth[i] < -kDepthEpsilon; };
    int dives = 0, into = -1, out = -1;
    for (int i = 1; i < n; ++i) {
        if (submerged(i) && !submerged(i - 1)) {
            into = i - 1;
            ++dives;
        } else if (!submerged(i) && submerged(i - 1)) {
            out = i - 1;
            ++dives;
        }
    }
    if (dives == 0) {
        const Physics2DMassData* mass = Box2DBackend::GetFixtureMassData(fixture);
        if (submerged(n - 1) && mass) {
            part.area = mass->area;
            part.centroid = BodyPointToWorld(body, mass->center);
        }
        return part;
    }
    if (dives == 1) {
        if (into == -1)
            into = n - 1;
        else
            out = n - 1;
    }
    const int into2 = (into + 1) % n;
    const int out2 = (out + 1) % n;
    const float inLambda = -depth[into] / (depth[into2] - depth[into]);
    const float outLambda = -depth[out] / (depth[out2] - depth[out]);
    const Vector2f in = v[into] * (1.0f - inLambda) + v[into2] * inLambda;
    const Vector2f outPoint = v[out] * (1.0f - outLambda) + v[out2] * outLambda;
    float area = 0.0f;
    Vector2f sum;
    Vector2f p2 = v[into2];
    // At most one lap: the walk ends at out2, which lies within n steps.
    for (int i = into2, steps = 0; i != out2 && steps < n; ++steps) {
        i = (i + 1) % n;
        const Vector2f p3 = i == out2 ? outPoint : v[i];
        const float triangle = 0.5f * SubmergedCross(p2 - in, p3 - in);
        area += triangle;
        sum += (in + p2 + p3) * (triangle * 0.33333334f);
        p2 = p3;
    }
    if (!(area >= kMinSubmergedArea))
        return part;
    part.area = area;
    part.centroid = BodyPointToWorld(body, sum / area);
    return part;
}

Vector2f SpinCross(float spin, const Vector2f& r)
{
    return Vector2f(-spin * r.y, spin * r.x);
}
} // namespace

SubmergedPart2D ComputeSubmergedPart(const b2Fixture& fixture, float surface)
{
    const b2Body& body = *Box2DBackend::GetFixtureBody(fixture);
    switch (Box2DBackend::GetShapeType(fixture)) {
    case Box2DBackend::Physics2DShapeType::Circle:
        return SubmergedCircle(fixture, body, surface);
    case Box2DBackend::Physics2DShapeType::Polygon:
        return SubmergedPolygon(fixture, body, surface);
    default:
        return SubmergedPart2D();
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BuoyancyEffector2D)

void BuoyancyEffector2D::RegisterClass()
{
    RegisterDerivedClass<BuoyancyEffector2D, Effector2D>("BuoyancyEffector2D", false);
}

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetSurfaceLevel(m_SurfaceLevel);
    m_Density = ClampEffectorValue(m_Density, 0.0f, kEffectorMaxValue);
    SetLinearDrag(m_LinearDrag);
    SetAngularDrag(m_AngularDrag);
    SetFlowAngle(m_FlowAngle);
    SetFlowMagnitude(m_FlowMagnitude);
    SetFlowVariation(m_FlowVariation);
}

void BuoyancyEffector2D::SetDensity(float value)
{
    m_Density = ClampEffectorValue(value, 0.0f, kEffectorMaxValue);
    WakeContactBodies();
}

void BuoyancyEffector2D::Apply(float dt)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const b2World* world = GetPhysics2DWorld();
    const Vector2f gravity =
        settings ? settings->GetGravity() : (world ? Box2DBackend::GetGravity(*world) : Vector2f(0.0f, -9.81f));
    const Physics2DRuntimeSettings& tuning = GetPhysics2DRuntimeSettings();
    const float linearTolerance = tuning.linearSleepTolerance * tuning.linearSleepTolerance;
    const float angularTolerance = tuning.angularSleepTolerance * tuning.angularSleepTolerance;
    const float inverseStep = 1.0f / dt;

    const float flowSize = m_FlowMagnitude + m_Random.GetFloat() * m_FlowVariation;
    const float flowAngle = m_FlowAngle * kDegreesToRadians2D;
    const Vector2f flow(std::cos(flowAngle) * flowSize, std::sin(flowAngle) * flowSize);
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    const float surface = transform ? transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel : 0.0f;

    for (const EffectorContact2D& record : m_Contacts) {
        b2Body& body = *record.otherBody;
        const b2Fixture& fixture = *record.otherFixture;
        if (Box2DBackend::GetBodyType(body) != Physics2DBodyType::Dynamic || Box2DBackend::IsSensor(fixture))
            continue;
        const Physics2DMassData* mass = Box2DBackend::GetFixtureMassData(fixture);
        if (!mass || mass->area == 0.0f)
            continue;
        const auto* owner = static_cast<const Rigidbody2D*>(Box2DBackend::GetUserData(body));
        if (owner && owner->GetUseAutoMass() && Box2DBackend::GetFixtureDensity(fixture) == 0.0f)
            continue;
        const SubmergedPart2D part = ComputeSubmergedPart(fixture, surface);
        if (part.area < kMinSubmergedArea)
            continue;
        const float gravityScale = Box2DBackend::GetGravityScale(body);
        const Vector2f buoyancy = gravity * (-m_Density * part.area) * gravityScale + flow * part.area;
        const Vector2f centerB = Box2DBackend::GetWorldCenter(body);
        const Vector2f centerE = Box2DBackend::GetWorldCenter(*record.effectorBody);
        const float spinB = Box2DBackend::GetAngularVelocity(body);
        const Vector2f relative =
            (Box2DBackend::GetLinearVelocity(body) + SpinCross(spinB, part.centroid - centerB)) -
            (Box2DBackend::GetLinearVelocity(*record.effectorBody) +
             SpinCross(Box2DBackend::GetAngularVelocity(*record.effectorBody), part.centroid - centerE));
        // The drag never exceeds what stops the body in one step, so it cannot reverse the motion.
        const float k = std::min(m_LinearDrag * part.area, Box2DBackend::GetMass(body) * inverseStep);
        const Vector2f force = buoyancy - relative * k;
        if (Dot(force, force) > linearTolerance)
            ApplyEffectorForce(body, force, part.centroid);
        const float inertia = std::max(Box2DBackend::GetCenterInertia(body), 0.0f);
        const float angularK = std::min(m_AngularDrag * part.area, inertia * inverseStep);
        const float torque = -spinB * angularK;
        if (torque * torque > angularTolerance)
            Box2DBackend::ApplyTorque(body, torque);
    }
}
