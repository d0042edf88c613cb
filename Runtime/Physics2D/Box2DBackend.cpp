#include "Runtime/Physics2D/Box2DBackend.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

namespace {
Physics2DRuntimeSettings g_RuntimeSettings;

// Side tables of what the engine's library build kept inside its own objects.
std::unordered_map<const b2Fixture*, Physics2DMassData> g_FixtureMass;
// The densities the engine gave; the library's fixtures all carry 0, so that its own mass reset (which asserts
// when rounding leaves a small shape far from the origin without inertia) never weighs them.
std::unordered_map<const b2Fixture*, float> g_FixtureDensity;
std::unordered_map<const b2Body*, b2MassData> g_MassOverrides;
std::unordered_set<const b2Contact*> g_FlaggedContacts;
Physics2DMassRule g_MassRule = nullptr;
Physics2DMassResetDone g_MassResetDone = nullptr;

Physics2DContactHandler* g_ContactHandler = nullptr;

// Forwards the library's contact events to the engine. The engine flag of a contact is cleared when the library
// ends the contact, so that a later contact reusing the address does not inherit it.
class ContactForwarder : public b2ContactListener, public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        return g_ContactHandler ? g_ContactHandler->ShouldCollide(*a, *b) : b2ContactFilter::ShouldCollide(a, b);
    }
    void BeginContact(b2Contact* contact) override
    {
        if (g_ContactHandler)
            g_ContactHandler->BeginContact(*contact);
    }
    void EndContact(b2Contact* contact) override
    {
        if (g_ContactHandler)
            g_ContactHandler->EndContact(*contact);
        g_FlaggedContacts.erase(contact);
        contact->SetEnabled(true);
    }
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        if (g_ContactHandler)
            g_ContactHandler->PreSolve(*contact);
    }
};
ContactForwarder g_ContactListener;

bool Refuse(const char* what, const char* condition)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Invalid argument: 2D physics refused a %s that is %s", what, condition);
    ReportMessage(message, 0, "", 0, kReportError);
    return false;
}

bool AllFinite(std::initializer_list<float> values, const char* what)
{
    for (float value : values)
        if (!std::isfinite(value))
            return Refuse(what, "not finite");
    return true;
}

// The library aborts on positions it cannot collide and turns sums past the float range into NaN: positions
// stay within a million units (as the components' setters keep them), forces, impulses and velocities within
// a range whose sums and squares over a step stay finite.
constexpr float kMaxPosition = 1000000.0f;
constexpr float kMaxMotion = 1.0e10f;

float Limit(float value, float limit)
{
    return std::clamp(value, -limit, limit);
}

b2Vec2 LimitedPosition(const Vector2f& position)
{
    return b2Vec2(Limit(position.x, kMaxPosition), Limit(position.y, kMaxPosition));
}

b2Vec2 LimitedMotion(const Vector2f& motion)
{
    return b2Vec2(Limit(motion.x, kMaxMotion), Limit(motion.y, kMaxMotion));
}

bool Positive(float value, const char* what)
{
    return value > 0.0f || Refuse(what, "not positive");
}

bool NotNegative(float value, const char* what)
{
    return value >= 0.0f || Refuse(what, "negative");
}


b2Vec2 ToLibrary(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f FromLibrary(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}

void ForgetFixture(const b2Fixture* fixture)
{
    g_FixtureMass.erase(fixture);
    g_FixtureDensity.erase(fixture);
}

void ForgetBody(b2Body& body)
{
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture; fixture = fixture->GetNext())
        ForgetFixture(fixture);
    for (const b2ContactEdge* edge = body.GetContactList(); edge; edge = edge->next)
        g_FlaggedContacts.erase(edge->contact);
    g_MassOverrides.erase(&body);
}

// The library moves the inertia to the centre and asserts that some is left: when rounding leaves none (a tiny
// shape far from the body origin) the body gets none, as a body without rotational inertia.
void SetMassData(b2Body& body, b2MassData data)
{
    if (data.I > 0.0f && !(data.I - data.mass * b2Dot(data.center, data.center) > 0.0f))
        data.I = 0.0f;
    body.SetMassData(&data);
}

void RecordFixtureMass(const b2Fixture& fixture)
{
    b2MassData unit;
    fixture.GetShape()->ComputeMass(&unit, 1.0f);
    b2MassData mass;
    const auto density = g_FixtureDensity.find(&fixture);
    fixture.GetShape()->ComputeMass(&mass, density == g_FixtureDensity.end() ? 0.0f : density->second);
    Physics2DMassData& record = g_FixtureMass[&fixture];
    record.mass = mass.mass;
    record.center = FromLibrary(mass.center);
    record.inertia = mass.I;
    record.area = unit.mass;
}

// The engine's mass reset: the owner's override, else the sum over the non-sensor fixtures (the library's own
// reset counts sensors too).
void ResetMass(b2Body& body)
{
    if (body.GetType() != b2_dynamicBody)
        return;
    const auto found = g_MassOverrides.find(&body);
    if (found != g_MassOverrides.end()) {
        SetMassData(body, found->second);
        return;
    }
    b2MassData total;
    total.mass = 0.0f;
    total.center.SetZero();
    total.I = 0.0f;
    for (const b2Fixture* fixture = body.GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const auto record = g_FixtureMass.find(fixture);
        if (fixture->IsSensor() || record == g_FixtureMass.end())
            continue;
        total.mass += record->second.mass;
        total.center += record->second.mass * ToLibrary(record->second.center);
        total.I += record->second.inertia;
    }
    if (total.mass > 0.0f)
        total.center *= 1.0f / total.mass;
    void* owner = reinterpret_cast<void*>(body.GetUserData().pointer);
    if (owner && g_MassRule) {
        Physics2DMassData accumulated;
        accumulated.mass = total.mass;
        accumulated.center = FromLibrary(total.center);
        accumulated.inertia = total.I;
        const Physics2DMassData result = g_MassRule(owner, accumulated, body.IsFixedRotation());
        if (!AllFinite({result.mass, result.center.x, result.center.y, result.inertia}, "mass"))
            return;
        total.mass = result.mass;
        total.center = ToLibrary(result.center);
        // The library takes the inertia about the body origin.
        total.I = result.inertia > 0.0f ? result.inertia + result.mass * b2Dot(total.center, total.center) : 0.0f;
        SetMassData(body, total);
        if (g_MassResetDone)
            g_MassResetDone(owner);
        return;
    }
    // The library makes a massless dynamic body weigh 1 and keeps its centre at the origin.
    SetMassData(body, total);
}

b2Fixture* AddFixture(b2Body& body, const b2Shape& shape, const Physics2DShapeDesc& desc)
{
    if (!AllFinite({desc.density, desc.friction, desc.bounciness}, "fixture value"))
        return nullptr;
    if (!NotNegative(desc.density, "density"))
        return nullptr;
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = desc.friction;
    def.restitution = desc.bounciness;
    def.restitutionThreshold = g_RuntimeSettings.velocityThreshold;
    def.density = 0.0f;
    def.isSensor = desc.sensor;
    def.userData.pointer = reinterpret_cast<uintptr_t>(desc.userData);
    b2Fixture* fixture = body.CreateFixture(&def);
    g_FixtureDensity[fixture] = desc.density;
    RecordFixtureMass(*fixture);
    if (!desc.deferMassReset)
        ResetMass(body);
    return fixture;
}
} // namespace

Physics2DRuntimeSettings& GetPhysics2DRuntimeSettings()
{
    return g_RuntimeSettings;
}

namespace Box2DBackend {
void SetContactHandler(Physics2DContactHandler* handler)
{
    g_ContactHandler = handler;
}

b2Fixture* GetFixtureA(b2Contact& contact)
{
    return contact.GetFixtureA();
}

b2Fixture* GetFixtureB(b2Contact& contact)
{
    return contact.GetFixtureB();
}

bool IsContactEnabled(const b2Contact& contact)
{
    return contact.IsEnabled();
}

void SetContactEnabled(b2Contact& contact, bool enabled)
{
    contact.SetEnabled(enabled);
}

Physics2DWorldManifold GetWorldManifold(b2Contact& contact)
{
    // The library leaves the world manifold unset for a manifold without points (sensors): start from zeros.
    b2WorldManifold world;
    world.normal.SetZero();
    for (int i = 0; i < 2; ++i) {
        world.points[i].SetZero();
        world.separations[i] = 0.0f;
    }
    contact.GetWorldManifold(&world);
    Physics2DWorldManifold result;
    result.pointCount = contact.GetManifold()->pointCount;
    result.normal = FromLibrary(world.normal);
    for (int i = 0; i < 2; ++i) {
        result.points[i] = FromLibrary(world.points[i]);
        result.separations[i] = world.separations[i];
    }
    return result;
}

Vector2f GetVelocityAtPoint(const b2Body& body, const Vector2f& point)
{
    return FromLibrary(body.GetLinearVelocityFromWorldPoint(ToLibrary(point)));
}

void SetMassRule(Physics2DMassRule rule, Physics2DMassResetDone afterReset)
{
    g_MassRule = rule;
    g_MassResetDone = afterReset;
}

void ResetMassData(b2Body& body)
{
    ResetMass(body);
}

b2World* CreateWorld(const Vector2f& gravity)
{
    if (!AllFinite({gravity.x, gravity.y}, "gravity"))
        return nullptr;
    auto* world = new b2World(ToLibrary(gravity));
    world->SetContactListener(&g_ContactListener);
    world->SetContactFilter(&g_ContactListener);
    return world;
}

void DestroyWorld(b2World* world)
{
    if (!world)
        return;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        ForgetBody(*body);
    for (const b2Contact* contact = world->GetContactList(); contact; contact = contact->GetNext())
        g_FlaggedContacts.erase(contact);
    delete world;
}

bool SetGravity(b2World& world, const Vector2f& gravity)
{
    if (!AllFinite({gravity.x, gravity.y}, "gravity"))
        return false;
    world.SetGravity(ToLibrary(gravity));
    return true;
}

Vector2f GetGravity(const b2World& world)
{
    return FromLibrary(world.GetGravity());
}

void WakeBodiesUnderGravity(b2World& world)
{
    for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
}

void Step(b2World& world, float dt, int velocityIterations, int positionIterations)
{
    world.Step(dt, velocityIterations, positionIterations);
    // The library frees contacts that stop overlapping without ending them when they were not touching: their
    // flags go, so that a contact made later at the same address starts without one.
    if (g_FlaggedContacts.empty())
        return;
    std::unordered_set<const b2Contact*> live;
    for (const b2Contact* contact = world.GetContactList(); contact; contact = contact->GetNext())
        live.insert(contact);
    for (auto flagged = g_FlaggedContacts.begin(); flagged != g_FlaggedContacts.end();)
        flagged = live.count(*flagged) ? std::next(flagged) : g_FlaggedContacts.erase(flagged);
}

void ApplyRuntimeSettings(b2World& world)
{
    const float threshold = g_RuntimeSettings.velocityThreshold;
    for (b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(threshold);
    // A contact took its fixtures' threshold when it began.
    for (b2Contact* contact = world.GetContactList(); contact; contact = contact->GetNext())
        contact->ResetRestitutionThreshold();
}

int GetBodyCount(const b2World& world)
{
    return world.GetBodyCount();
}

int GetJointCount(const b2World& world)
{
    return world.GetJointCount();
}

b2Body* CreateBody(b2World& world, const Physics2DBodyDesc& desc)
{
    if (!AllFinite({desc.position.x, desc.position.y, desc.angle, desc.linearVelocity.x, desc.linearVelocity.y,
                    desc.angularVelocity, desc.gravityScale},
                   "body value"))
        return nullptr;
    b2BodyDef def;
    def.type = static_cast<b2BodyType>(desc.type);
    def.position = LimitedPosition(desc.position);
    def.angle = desc.angle;
    def.linearVelocity = LimitedMotion(desc.linearVelocity);
    def.angularVelocity = Limit(desc.angularVelocity, kMaxMotion);
    def.gravityScale = desc.gravityScale;
    def.allowSleep = desc.allowSleep;
    def.awake = desc.awake;
    def.userData.pointer = reinterpret_cast<uintptr_t>(desc.userData);
    return world.CreateBody(&def);
}

void DestroyBody(b2World& world, b2Body* body)
{
    if (!body)
        return;
    ForgetBody(*body);
    world.DestroyBody(body);
}

bool HasFixtures(const b2Body& body)
{
    return body.GetFixtureList() != nullptr;
}

bool HasJoints(const b2Body& body)
{
    return body.GetJointList() != nullptr;
}

bool IsAwake(const b2Body& body)
{
    return body.IsAwake();
}

void SetAwake(b2Body& body, bool awake)
{
    body.SetAwake(awake);
}

Vector2f GetPosition(const b2Body& body)
{
    return FromLibrary(body.GetPosition());
}

float GetAngle(const b2Body& body)
{
    return body.GetAngle();
}

bool SetTransform(b2Body& body, const Vector2f& position, float angle)
{
    if (!AllFinite({position.x, position.y, angle}, "position or angle"))
        return false;
    body.SetTransform(LimitedPosition(position), angle);
    return true;
}

bool SetLinearVelocity(b2Body& body, const Vector2f& velocity)
{
    if (!AllFinite({velocity.x, velocity.y}, "velocity"))
        return false;
    body.SetLinearVelocity(LimitedMotion(velocity));
    return true;
}

Vector2f GetLinearVelocity(const b2Body& body)
{
    return FromLibrary(body.GetLinearVelocity());
}

bool SetAngularVelocity(b2Body& body, float velocity)
{
    if (!AllFinite({velocity}, "angular velocity"))
        return false;
    body.SetAngularVelocity(Limit(velocity, kMaxMotion));
    return true;
}

float GetAngularVelocity(const b2Body& body)
{
    return body.GetAngularVelocity();
}

bool SetDamping(b2Body& body, float linear, float angular)
{
    if (!AllFinite({linear, angular}, "damping"))
        return false;
    body.SetLinearDamping(linear);
    body.SetAngularDamping(angular);
    return true;
}

bool SetGravityScale(b2Body& body, float scale)
{
    if (!AllFinite({scale}, "gravity scale"))
        return false;
    body.SetGravityScale(scale);
    return true;
}

float GetGravityScale(const b2Body& body)
{
    return body.GetGravityScale();
}

void SetFixedRotation(b2Body& body, bool fixed)
{
    if (body.IsFixedRotation() == fixed)
        return;
    body.SetFixedRotation(fixed);
    ResetMass(body);
}

bool IsFixedRotation(const b2Body& body)
{
    return body.IsFixedRotation();
}

void SetBullet(b2Body& body, bool bullet)
{
    body.SetBullet(bullet);
}

void SetSleepingAllowed(b2Body& body, bool allowed)
{
    body.SetSleepingAllowed(allowed);
}

bool IsSleepingAllowed(const b2Body& body)
{
    return body.IsSleepingAllowed();
}

void SetEnabled(b2Body& body, bool enabled)
{
    body.SetEnabled(enabled);
}

bool IsEnabled(const b2Body& body)
{
    return body.IsEnabled();
}

Vector2f GetLocalCenter(const b2Body& body)
{
    return FromLibrary(body.GetLocalCenter());
}

Vector2f GetWorldCenter(const b2Body& body)
{
    return FromLibrary(body.GetWorldCenter());
}

void* GetUserData(const b2Body& body)
{
    return reinterpret_cast<void*>(const_cast<b2Body&>(body).GetUserData().pointer);
}

bool ApplyForce(b2Body& body, const Vector2f& force)
{
    if (!AllFinite({force.x, force.y}, "force"))
        return false;
    body.ApplyForceToCenter(LimitedMotion(force), true);
    return true;
}

bool ApplyImpulse(b2Body& body, const Vector2f& impulse)
{
    if (!AllFinite({impulse.x, impulse.y}, "impulse"))
        return false;
    body.ApplyLinearImpulseToCenter(LimitedMotion(impulse), true);
    return true;
}

bool ApplyForceAtPoint(b2Body& body, const Vector2f& force, const Vector2f& point)
{
    if (!AllFinite({force.x, force.y, point.x, point.y}, "force or point"))
        return false;
    body.ApplyForce(LimitedMotion(force), LimitedPosition(point), true);
    return true;
}

bool ApplyImpulseAtPoint(b2Body& body, const Vector2f& impulse, const Vector2f& point)
{
    if (!AllFinite({impulse.x, impulse.y, point.x, point.y}, "impulse or point"))
        return false;
    body.ApplyLinearImpulse(LimitedMotion(impulse), LimitedPosition(point), true);
    return true;
}

bool ApplyTorque(b2Body& body, float torque)
{
    if (!AllFinite({torque}, "torque"))
        return false;
    body.ApplyTorque(Limit(torque, kMaxMotion), true);
    return true;
}

bool ApplyAngularImpulse(b2Body& body, float impulse)
{
    if (!AllFinite({impulse}, "angular impulse"))
        return false;
    body.ApplyAngularImpulse(Limit(impulse, kMaxMotion), true);
    return true;
}

bool AcceptFinite(const float* values, int count, const char* what)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return Refuse(what, "not finite");
    return true;
}

Physics2DBodyType GetBodyType(const b2Body& body)
{
    return static_cast<Physics2DBodyType>(body.GetType());
}

void SetBodyType(b2Body& body, Physics2DBodyType type)
{
    body.SetType(static_cast<b2BodyType>(type));
    ResetMass(body);
}

bool SetMassOverride(b2Body& body, float mass, const Vector2f& center, float inertia)
{
    if (!AllFinite({mass, center.x, center.y, inertia}, "mass"))
        return false;
    // The library would take a mass of 0 or less as 1 and a negative inertia as it is.
    if (!Positive(mass, "mass") || !NotNegative(inertia, "inertia"))
        return false;
    b2MassData data;
    data.mass = mass;
    data.center = ToLibrary(center);
    // The library takes the inertia about the body origin.
    data.I = inertia + mass * b2Dot(data.center, data.center);
    g_MassOverrides[&body] = data;
    ResetMass(body);
    return true;
}

void ClearMassOverride(b2Body& body)
{
    g_MassOverrides.erase(&body);
    ResetMass(body);
}

Physics2DMassData GetBodyMassData(const b2Body& body)
{
    b2MassData data;
    body.GetMassData(&data);
    Physics2DMassData result;
    result.mass = data.mass;
    result.center = FromLibrary(data.center);
    result.inertia = data.I;
    return result;
}

b2Fixture* CreateBoxFixture(b2Body& body, const Vector2f& size, const Vector2f& offset, const Physics2DShapeDesc& desc)
{
    if (!AllFinite({size.x, size.y, offset.x, offset.y}, "box size or offset"))
        return nullptr;
    // A box without area has no centre of mass: the library would compute one of NaN.
    if (!Positive(size.x, "box size") || !Positive(size.y, "box size"))
        return nullptr;
    b2PolygonShape box;
    box.SetAsBox(0.5f * size.x, 0.5f * size.y, ToLibrary(offset), 0.0f);
    box.m_radius = g_RuntimeSettings.polygonRadius;
    return AddFixture(body, box, desc);
}

b2Fixture* CreateCircleFixture(b2Body& body, float radius, const Vector2f& offset, const Physics2DShapeDesc& desc)
{
    if (!AllFinite({radius, offset.x, offset.y}, "circle radius or offset"))
        return nullptr;
    if (!Positive(radius, "circle radius"))
        return nullptr;
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = ToLibrary(offset);
    return AddFixture(body, circle, desc);
}

b2Fixture* CreatePolygonFixture(b2Body& body, const Vector2f* points, int count, const Physics2DShapeDesc& desc)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return nullptr;
    b2Vec2 vertices[b2_maxPolygonVertices];
    for (int i = 0; i < count; ++i) {
        if (!AllFinite({points[i].x, points[i].y}, "polygon point"))
            return nullptr;
        vertices[i] = ToLibrary(points[i]);
    }
    b2PolygonShape polygon;
    polygon.Set(vertices, count);
    polygon.m_radius = g_RuntimeSettings.polygonRadius;
    return AddFixture(body, polygon, desc);
}

b2Fixture* CreateEdgeFixture(b2Body& body, const Vector2f& from, const Vector2f& to, const Physics2DShapeDesc& desc)
{
    if (!AllFinite({from.x, from.y, to.x, to.y}, "edge point"))
        return nullptr;
    b2EdgeShape edge;
    edge.SetTwoSided(ToLibrary(from), ToLibrary(to));
    edge.m_radius = g_RuntimeSettings.polygonRadius;
    return AddFixture(body, edge, desc);
}

bool GetEdgeVertices(const b2Fixture& fixture, Vector2f& from, Vector2f& to)
{
    const b2Shape* shape = fixture.GetShape();
    if (shape->GetType() != b2Shape::e_edge)
        return false;
    const auto* edge = static_cast<const b2EdgeShape*>(shape);
    from = FromLibrary(edge->m_vertex1);
    to = FromLibrary(edge->m_vertex2);
    return true;
}

b2Body* GetFixtureBody(const b2Fixture& fixture)
{
    return const_cast<b2Fixture&>(fixture).GetBody();
}

void* GetFixtureUserData(const b2Fixture& fixture)
{
    return reinterpret_cast<void*>(const_cast<b2Fixture&>(fixture).GetUserData().pointer);
}

b2Fixture* FirstFixture(b2Body& body)
{
    return body.GetFixtureList();
}

b2Fixture* NextFixture(b2Fixture& fixture)
{
    return fixture.GetNext();
}

bool IsSensor(const b2Fixture& fixture)
{
    return fixture.IsSensor();
}

float GetFixtureDensity(const b2Fixture& fixture)
{
    const auto found = g_FixtureDensity.find(&fixture);
    return found == g_FixtureDensity.end() ? 0.0f : found->second;
}

bool SetFixtureDensity(b2Fixture& fixture, float density)
{
    if (!AllFinite({density}, "density"))
        return false;
    g_FixtureDensity[&fixture] = density;
    RecordFixtureMass(fixture);
    return true;
}

bool SetFixtureMaterial(b2Fixture& fixture, float friction, float bounciness)
{
    if (!AllFinite({friction, bounciness}, "fixture value"))
        return false;
    fixture.SetFriction(friction);
    fixture.SetRestitution(bounciness);
    return true;
}

void Refilter(b2Fixture& fixture)
{
    fixture.Refilter();
}

int GetPolygonVertexCount(const b2Fixture& fixture)
{
    const b2Shape* shape = fixture.GetShape();
    return shape->GetType() == b2Shape::e_polygon ? static_cast<const b2PolygonShape*>(shape)->m_count : 0;
}

Vector2f GetPolygonVertex(const b2Fixture& fixture, int index)
{
    return FromLibrary(static_cast<const b2PolygonShape*>(fixture.GetShape())->m_vertices[index]);
}

Vector2f GetCircleCenter(const b2Fixture& fixture)
{
    const b2Shape* shape = fixture.GetShape();
    return shape->GetType() == b2Shape::e_circle ? FromLibrary(static_cast<const b2CircleShape*>(shape)->m_p)
                                                 : Vector2f();
}

void WakeContactBodies(b2Body& body)
{
    for (b2ContactEdge* edge = body.GetContactList(); edge; edge = edge->next) {
        if (g_FlaggedContacts.count(edge->contact) != 0)
            continue;
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

void DestroyFixture(b2Body& body, b2Fixture* fixture, bool resetMass)
{
    if (!fixture)
        return;
    ForgetFixture(fixture);
    // The library destroys the fixture's contacts without ending those that were not touching.
    for (const b2ContactEdge* edge = body.GetContactList(); edge; edge = edge->next)
        if (edge->contact->GetFixtureA() == fixture || edge->contact->GetFixtureB() == fixture)
            g_FlaggedContacts.erase(edge->contact);
    body.DestroyFixture(fixture);
    if (resetMass)
        ResetMass(body);
}

float GetShapeRadius(const b2Fixture& fixture)
{
    return fixture.GetShape()->m_radius;
}

float GetVelocityThreshold(const b2Fixture& fixture)
{
    return fixture.GetRestitutionThreshold();
}

const Physics2DMassData* GetFixtureMassData(const b2Fixture& fixture)
{
    const auto found = g_FixtureMass.find(&fixture);
    return found == g_FixtureMass.end() ? nullptr : &found->second;
}

b2Joint* CreateFreezeJoint(b2World& world, b2Body& ground, b2Body& body, const Vector2f& anchor, const Vector2f& axis)
{
    if (!AllFinite({anchor.x, anchor.y, axis.x, axis.y}, "joint anchor or axis"))
        return nullptr;
    b2WheelJointDef def;
    def.Initialize(&ground, &body, ToLibrary(anchor), ToLibrary(axis));
    def.collideConnected = true;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    def.stiffness = 0.0f;
    def.damping = 0.7f;
    return world.CreateJoint(&def);
}

void DestroyJoint(b2World& world, b2Joint* joint)
{
    if (joint)
        world.DestroyJoint(joint);
}

void SetContactFlag(b2Contact& contact, bool set)
{
    if (set)
        g_FlaggedContacts.insert(&contact);
    else
        g_FlaggedContacts.erase(&contact);
}

bool HasContactFlag(const b2Contact& contact)
{
    return g_FlaggedContacts.count(&contact) != 0;
}

b2Contact* FirstContact(b2World& world)
{
    return world.GetContactList();
}

b2Contact* NextContact(b2Contact& contact)
{
    return contact.GetNext();
}

bool IsTouching(const b2Contact& contact)
{
    return contact.IsTouching();
}

float GetVelocityThreshold(const b2Contact& contact)
{
    return contact.GetRestitutionThreshold();
}

float GetContactFriction(const b2Contact& contact)
{
    return contact.GetFriction();
}

void SetContactFriction(b2Contact& contact, float friction)
{
    contact.SetFriction(friction);
}

float GetContactRestitution(const b2Contact& contact)
{
    return contact.GetRestitution();
}

void SetContactRestitution(b2Contact& contact, float restitution)
{
    contact.SetRestitution(restitution);
}

float GetFixtureFriction(const b2Fixture& fixture)
{
    return fixture.GetFriction();
}

float GetFixtureRestitution(const b2Fixture& fixture)
{
    return fixture.GetRestitution();
}

int GetChildIndexA(const b2Contact& contact)
{
    return contact.GetChildIndexA();
}

int GetChildIndexB(const b2Contact& contact)
{
    return contact.GetChildIndexB();
}

void ForEachBodyContact(b2Body& body, Physics2DContactVisitor visit, void* context)
{
    for (b2ContactEdge* edge = body.GetContactList(); edge;) {
        b2ContactEdge* next = edge->next;
        if (!visit(*edge->contact, context))
            return;
        edge = next;
    }
}

Physics2DShapeType GetShapeType(const b2Fixture& fixture)
{
    switch (fixture.GetType()) {
    case b2Shape::e_circle:
        return Physics2DShapeType::Circle;
    case b2Shape::e_edge:
        return Physics2DShapeType::Edge;
    case b2Shape::e_polygon:
        return Physics2DShapeType::Polygon;
    default:
        return Physics2DShapeType::Chain;
    }
}

void GetFixtureChildBounds(const b2Fixture& fixture, int child, Vector2f& lower, Vector2f& upper)
{
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), child);
    lower = FromLibrary(box.lowerBound);
    upper = FromLibrary(box.upperBound);
}

float GetMass(const b2Body& body)
{
    return body.GetMass();
}

float GetCenterInertia(const b2Body& body)
{
    const b2Vec2 center = body.GetLocalCenter();
    return body.GetInertia() - body.GetMass() * b2Dot(center, center);
}
} // namespace Box2DBackend
