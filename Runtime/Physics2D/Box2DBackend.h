#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"

// The one place that talks to the rigid-body library (Debian's Box2D 2.4). The engine's 2D physics was written for
// a library build that reads its solver tuning at run time, asks the engine for body masses, keeps per-fixture mass
// data and carries one extra contact flag; the stock library does none of that, so this adapter keeps those as
// side tables and mends the rest:
// - Memory: the library allocates through its compiled-in default allocator; only the engine's own wrapper
//   objects (the 2D manager "Physics2D", the world wrapper "Physics") carry memory labels.
// - Tuning: Physics2DRuntimeSettings holds every tuning value the settings write. 2.4 reads two of them at run
//   time, per object: the polygon skin radius, which the adapter gives every polygon shape it makes (shapes
//   already made keep theirs), and the velocity threshold, which is every fixture's and contact's restitution
//   threshold (ApplyRuntimeSettings brings those already made to a new value). The others (position corrections,
//   largest motion per step, Baumgarte factors, sleep timing and tolerances) are constants compiled into the
//   library: stored, not honoured.
// - Mass: a dynamic body's mass is reset by the adapter after each fixture or body-type change, from the mass
//   data of its non-sensor fixtures, or from an override the owner set (b2Body::SetMassData).
// - Contacts: the flag 0x40 lives in a contact set that the adapter's contact listener clears in EndContact.
// - Numbers: the library never sees a NaN or infinity; such positions, angles, sizes, velocities and gravity are
//   refused with an invalid-argument report and change nothing.
// Library objects stay opaque to the rest of the engine.

class b2Body;
class b2Contact;
class b2Fixture;
class b2Joint;
class b2World;

// The run-time solver tuning, in the library's units (radians). Written by Physics2DSettings::WriteSolverTuning.
struct Physics2DRuntimeSettings
{
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.0174532924f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotation = 360.0f * 0.0174532924f;
    float maxRotationSquared = (360.0f * 0.0174532924f) * (360.0f * 0.0174532924f);
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.0174532924f;
};

Physics2DRuntimeSettings& GetPhysics2DRuntimeSettings();

// The library's body types by value.
enum class Physics2DBodyType
{
    Static = 0,
    Kinematic = 1,
    Dynamic = 2,
};

struct Physics2DBodyDesc
{
    Physics2DBodyType type = Physics2DBodyType::Static;
    Vector2f position;
    float angle = 0.0f; // radians
    Vector2f linearVelocity;
    float angularVelocity = 0.0f;
    float gravityScale = 1.0f;
    bool allowSleep = true;
    bool awake = true;
    void* userData = nullptr;
};

struct Physics2DShapeDesc
{
    float density = 1.0f;
    float friction = 0.4f;
    float bounciness = 0.0f;
    bool sensor = false;
    void* userData = nullptr;
    // A collider making many fixtures resets the body's mass once after the last (ResetMassData).
    bool deferMassReset = false;
};

// Mass, centre and rotational inertia about the body origin, and the shape's area.
struct Physics2DMassData
{
    float mass = 0.0f;
    Vector2f center;
    float inertia = 0.0f;
    float area = 0.0f;
};

// The owner's part of a dynamic body's mass reset: from the fixtures' accumulated mass data (non-sensor fixtures
// only; the centre already divided by a positive mass; inertia about the body origin) it gives mass, centre and
// inertia about that centre. afterReset runs once the body took the result.
using Physics2DMassRule = Physics2DMassData (*)(void* owner, const Physics2DMassData& accumulated, bool fixedRotation);
using Physics2DMassResetDone = void (*)(void* owner);

// The world manifold of a contact's latest manifold; the normal points from fixture A to fixture B.
struct Physics2DWorldManifold
{
    int pointCount = 0;
    Vector2f normal;
    Vector2f points[2];
    float separations[2] = {0.0f, 0.0f};
};

// The engine's side of the library's contact filter and listener.
class Physics2DContactHandler
{
public:
    virtual ~Physics2DContactHandler() = default;
    virtual bool ShouldCollide(b2Fixture& a, b2Fixture& b) = 0;
    virtual void BeginContact(b2Contact& contact) = 0;
    virtual void EndContact(b2Contact& contact) = 0;
    virtual void PreSolve(b2Contact& contact) = 0;
};

namespace Box2DBackend {
// The handler every world's contacts go to (null: the library's own filtering and no records).
void SetContactHandler(Physics2DContactHandler* handler);
b2Fixture* GetFixtureA(b2Contact& contact);
b2Fixture* GetFixtureB(b2Contact& contact);
bool IsContactEnabled(const b2Contact& contact);
void SetContactEnabled(b2Contact& contact, bool enabled);
Physics2DWorldManifold GetWorldManifold(b2Contact& contact);
// The velocity of the body's material point at the world point.
Vector2f GetVelocityAtPoint(const b2Body& body, const Vector2f& point);

// Installs the rule for bodies with user data (null: the fixtures' own sums).
void SetMassRule(Physics2DMassRule rule, Physics2DMassResetDone afterReset);
void ResetMassData(b2Body& body);

// Null (with a report) when the gravity is not finite.
b2World* CreateWorld(const Vector2f& gravity);
void DestroyWorld(b2World* world);
// False, with the world unchanged, for a gravity that is not finite.
bool SetGravity(b2World& world, const Vector2f& gravity);
Vector2f GetGravity(const b2World& world);
// Sets the awake flag (sleep time 0) of every dynamic body whose gravity scale is not 0.
void WakeBodiesUnderGravity(b2World& world);
void Step(b2World& world, float dt, int velocityIterations, int positionIterations);
// Gives the world's fixtures and contacts the run-time settings' velocity threshold.
void ApplyRuntimeSettings(b2World& world);
int GetBodyCount(const b2World& world);
int GetJointCount(const b2World& world);

// Null (with a report) when a number of the description is not finite.
b2Body* CreateBody(b2World& world, const Physics2DBodyDesc& desc);
void DestroyBody(b2World& world, b2Body* body);
bool HasFixtures(const b2Body& body);
bool HasJoints(const b2Body& body);
bool IsAwake(const b2Body& body);
void SetAwake(b2Body& body, bool awake);
Vector2f GetPosition(const b2Body& body);
float GetAngle(const b2Body& body);
bool SetTransform(b2Body& body, const Vector2f& position, float angle);
bool SetLinearVelocity(b2Body& body, const Vector2f& velocity);
Vector2f GetLinearVelocity(const b2Body& body);
bool SetAngularVelocity(b2Body& body, float velocity);
float GetAngularVelocity(const b2Body& body);
bool SetDamping(b2Body& body, float linear, float angular);
bool SetGravityScale(b2Body& body, float scale);
float GetGravityScale(const b2Body& body);
// The library zeroes the angular velocity when the flag changes; the mass is reset.
void SetFixedRotation(b2Body& body, bool fixed);
bool IsFixedRotation(const b2Body& body);
void SetBullet(b2Body& body, bool bullet);
void SetSleepingAllowed(b2Body& body, bool allowed);
bool IsSleepingAllowed(const b2Body& body);
void SetEnabled(b2Body& body, bool enabled);
bool IsEnabled(const b2Body& body);
Vector2f GetLocalCenter(const b2Body& body);
Vector2f GetWorldCenter(const b2Body& body);
void* GetUserData(const b2Body& body);
// Accumulated until the next step / applied to the velocity at once; both wake the body.
bool ApplyForce(b2Body& body, const Vector2f& force);
bool ApplyImpulse(b2Body& body, const Vector2f& impulse);
// At a world point: the torque or angular velocity takes cross(point - world centre of mass, f) as well.
bool ApplyForceAtPoint(b2Body& body, const Vector2f& force, const Vector2f& point);
bool ApplyImpulseAtPoint(b2Body& body, const Vector2f& impulse, const Vector2f& point);
// In the library's units (torque; angular impulse adds inverse inertia x impulse at once); both wake the body.
bool ApplyTorque(b2Body& body, float torque);
bool ApplyAngularImpulse(b2Body& body, float impulse);
// False, with the invalid-argument report, when a value is not finite.
bool AcceptFinite(const float* values, int count, const char* what);
Physics2DBodyType GetBodyType(const b2Body& body);
void SetBodyType(b2Body& body, Physics2DBodyType type);
// The owner's mass (mass, centre, inertia about the centre) used instead of the fixtures' from now on.
bool SetMassOverride(b2Body& body, float mass, const Vector2f& center, float inertia);
void ClearMassOverride(b2Body& body);
// The body's mass, centre and inertia about its origin as the library uses them.
Physics2DMassData GetBodyMassData(const b2Body& body);

// An axis-aligned box of the given full size around offset, a polygon with the current skin radius.
b2Fixture* CreateBoxFixture(b2Body& body, const Vector2f& size, const Vector2f& offset, const Physics2DShapeDesc& desc);
b2Fixture* CreateCircleFixture(b2Body& body, float radius, const Vector2f& offset, const Physics2DShapeDesc& desc);
// A convex polygon of 3 to 8 points the caller has checked, with the current skin radius.
b2Fixture* CreatePolygonFixture(b2Body& body, const Vector2f* points, int count, const Physics2DShapeDesc& desc);
// One segment colliding on both sides (the library's chains collide on one side only), with the skin radius.
b2Fixture* CreateEdgeFixture(b2Body& body, const Vector2f& from, const Vector2f& to, const Physics2DShapeDesc& desc);
// The ends of an edge fixture in body space; false for other shapes.
bool GetEdgeVertices(const b2Fixture& fixture, Vector2f& from, Vector2f& to);
// Without resetMass the caller resets the body's mass after the last of a batch.
void DestroyFixture(b2Body& body, b2Fixture* fixture, bool resetMass = true);
b2Body* GetFixtureBody(const b2Fixture& fixture);
void* GetFixtureUserData(const b2Fixture& fixture);
b2Fixture* FirstFixture(b2Body& body);
b2Fixture* NextFixture(b2Fixture& fixture);
bool IsSensor(const b2Fixture& fixture);
float GetFixtureDensity(const b2Fixture& fixture);
// Density changes do not reset the body's mass; the caller does.
bool SetFixtureDensity(b2Fixture& fixture, float density);
bool SetFixtureMaterial(b2Fixture& fixture, float friction, float bounciness);
// The fixture's contacts are filtered again at the next step.
void Refilter(b2Fixture& fixture);
// The number of polygon vertices, 0 for other shapes.
int GetPolygonVertexCount(const b2Fixture& fixture);
Vector2f GetPolygonVertex(const b2Fixture& fixture, int index);
Vector2f GetCircleCenter(const b2Fixture& fixture);
// Wakes both bodies of each of the body's contacts, except contacts carrying the engine flag.
void WakeContactBodies(b2Body& body);
// The shape's skin radius (the circle's radius for circles).
float GetShapeRadius(const b2Fixture& fixture);
// The relative speed below which the fixture's collisions do not bounce.
float GetVelocityThreshold(const b2Fixture& fixture);
// The fixture's mass data as last computed, area included; null for a fixture the adapter did not make.
const Physics2DMassData* GetFixtureMassData(const b2Fixture& fixture);

// A wheel joint from the ground body to the body at the anchor, free along the axis: no motor, no spring
// stiffness, damping 0.7 and the two bodies colliding. Null for numbers that are not finite.
b2Joint* CreateFreezeJoint(b2World& world, b2Body& ground, b2Body& body, const Vector2f& anchor, const Vector2f& axis);
void DestroyJoint(b2World& world, b2Joint* joint);

// The engine's contact flag 0x40 (a contact disabled by an effector).
void SetContactFlag(b2Contact& contact, bool set);
bool HasContactFlag(const b2Contact& contact);
// The world's first contact and the next one, for walks over every contact.
b2Contact* FirstContact(b2World& world);
b2Contact* NextContact(b2Contact& contact);
bool IsTouching(const b2Contact& contact);
// The relative speed below which the contact does not bounce.
float GetVelocityThreshold(const b2Contact& contact);
// The contact's own mixed friction and restitution (the solver reads these), and the fixtures' own.
float GetContactFriction(const b2Contact& contact);
void SetContactFriction(b2Contact& contact, float friction);
float GetContactRestitution(const b2Contact& contact);
void SetContactRestitution(b2Contact& contact, float restitution);
float GetFixtureFriction(const b2Fixture& fixture);
float GetFixtureRestitution(const b2Fixture& fixture);
// The children of the two fixtures' shapes that the contact pairs.
int GetChildIndexA(const b2Contact& contact);
int GetChildIndexB(const b2Contact& contact);
// Calls visit for each contact of the body until it answers false.
using Physics2DContactVisitor = bool (*)(b2Contact& contact, void* context);
void ForEachBodyContact(b2Body& body, Physics2DContactVisitor visit, void* context);
enum class Physics2DShapeType
{
    Circle = 0,
    Edge = 1,
    Polygon = 2,
    Chain = 3,
};
Physics2DShapeType GetShapeType(const b2Fixture& fixture);
// The library's box around one child of the shape at its body's pose (skin radius included).
void GetFixtureChildBounds(const b2Fixture& fixture, int child, Vector2f& lower, Vector2f& upper);
// The body's mass and its rotational inertia about the centre of mass, as the solver uses them.
float GetMass(const b2Body& body);
float GetCenterInertia(const b2Body& body);
} // namespace Box2DBackend

// The joint kinds by the engine's type numbers (the library has no rope joint: a rope is a distance joint with a
// minimum length of 0 and no stiffness).
enum class Physics2DJointType
{
    Unknown = 0,
    Revolute = 1,
    Prismatic = 2,
    Distance = 3,
    Mouse = 5,
    Wheel = 7,
    Weld = 8,
    Friction = 9,
    Rope = 10,
    Motor = 11,
};

// One definition for every kind; each kind reads its own fields. Angles in radians. A distance joint with frequency
// 0 is a rigid rod; springs and wheel suspensions take frequency and damping ratio, as does the weld's angular
// spring.
struct Physics2DJointDesc
{
    Physics2DJointType type = Physics2DJointType::Unknown;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
    void* userData = nullptr;
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    Vector2f localAxisA = Vector2f(1, 0);
    float referenceAngle = 0.0f;
    float length = 1.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    bool enableLimit = false;
    float lower = 0.0f;
    float upper = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    // Torque for revolute and wheel joints, force for prismatic ones.
    float maxMotor = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    // The motor joint drives body B to this offset and angle in body A's frame; the mouse joint pulls body B's
    // local anchor towards the world target.
    Vector2f linearOffset;
    float angularOffset = 0.0f;
    float correctionFactor = 0.3f;
    Vector2f target;
};

// The library's limit states as the engine reports them.
enum Physics2DLimitState
{
    kLimitInactive = 0,
    kLimitAtLower = 1,
    kLimitAtUpper = 2,
    kLimitEqual = 3,
};

namespace Box2DBackend {
// Null, with nothing made, while the world is inside its step, for equal bodies or for numbers that are not finite
// (those are reported).
b2Joint* CreateJoint(b2World& world, const Physics2DJointDesc& desc);
bool IsWorldLocked(const b2World& world);
Physics2DJointType GetJointType(const b2Joint& joint);
void* GetJointUserData(const b2Joint& joint);
b2Body* GetJointBodyA(const b2Joint& joint);
b2Body* GetJointBodyB(const b2Joint& joint);
// The joints with user data attached to the body (the body's own freeze joints have none).
dynamic_array<b2Joint*> GetBodyJoints(b2Body& body);
Vector2f GetReactionForce(const b2Joint& joint, float inverseDeltaTime);
float GetReactionTorque(const b2Joint& joint, float inverseDeltaTime);
// Pushes into a live joint; a setter that does not fit the joint's kind does nothing.
void SetJointLength(b2Joint& joint, float length);
void SetJointSpring(b2Joint& joint, float frequency, float dampingRatio);
void EnableJointMotor(b2Joint& joint, bool enable);
void SetJointMotor(b2Joint& joint, float speed, float maxMotor);
void EnableJointLimit(b2Joint& joint, bool enable);
void SetJointLimits(b2Joint& joint, float lower, float upper);
// The friction or motor joint's force and torque, the mouse joint's force (its torque unused).
void SetJointMaxForceAndTorque(b2Joint& joint, float force, float torque);
float GetJointMaxForce(const b2Joint& joint);
float GetJointMaxTorque(const b2Joint& joint);
// The motor joint's offsets (angle in radians) and correction factor; the mouse joint's target.
void SetJointOffsets(b2Joint& joint, const Vector2f& linear, float angular);
Vector2f GetJointLinearOffset(const b2Joint& joint);
float GetJointAngularOffset(const b2Joint& joint);
void SetJointCorrectionFactor(b2Joint& joint, float factor);
float GetJointCorrectionFactor(const b2Joint& joint);
void SetJointTarget(b2Joint& joint, const Vector2f& target);
Vector2f GetJointTarget(const b2Joint& joint);
// 0 with limits off, 3 for a range under twice the slop, 1 or 2 within the slop of (or past) a limit.
int GetJointLimitState(const b2Joint& joint);
bool IsJointMotorEnabled(const b2Joint& joint);
bool IsJointLimitEnabled(const b2Joint& joint);
float GetJointLowerLimit(const b2Joint& joint);
float GetJointUpperLimit(const b2Joint& joint);
float GetJointMotorSpeed(const b2Joint& joint);
float GetJointReferenceAngle(const b2Joint& joint);
// The prismatic or wheel joint's translation along its axis; the prismatic joint's speed along it.
float GetJointTranslation(const b2Joint& joint);
float GetJointLinearSpeed(const b2Joint& joint);
Vector2f GetJointLocalAxisA(const b2Joint& joint);
Vector2f GetJointLocalAnchorA(const b2Joint& joint);
Vector2f GetJointLocalAnchorB(const b2Joint& joint);
// The distance joint's rest, minimum and maximum lengths.
float GetJointLength(const b2Joint& joint);
float GetJointMinLength(const b2Joint& joint);
float GetJointMaxLength(const b2Joint& joint);
float GetJointStiffness(const b2Joint& joint);
// The revolute or wheel motor torque, the prismatic motor force.
float GetJointMotorOutput(const b2Joint& joint, float inverseDeltaTime);
} // namespace Box2DBackend

// The queries' side of the adapter (Box2DBackendQueries.cpp). Every entry refuses non-finite numbers, segments
// without length and shapes without size by finding nothing, so the library never asserts on a script's values.
// A shape a query casts or tests: a circle of the radius, or a box of the half extents with the polygon skin
// radius.
struct Physics2DQueryShape
{
    bool isBox = false;
    float radius = 0.0f;
    Vector2f halfExtents;
};

// A fixture the library's ray cast crossed; the normal points from the fixture towards the ray's start.
struct Physics2DRayCrossing
{
    b2Fixture* fixture = nullptr;
    Vector2f point;
    Vector2f normal;
    float fraction = 0.0f;
};

namespace Box2DBackend {
using Physics2DFixtureVisitor = void (*)(b2Fixture& fixture, void* context);
using Physics2DCrossingVisitor = void (*)(const Physics2DRayCrossing& crossing, void* context);
// Every fixture whose box meets the box lower..upper.
void QueryBox(b2World& world, const Vector2f& lower, const Vector2f& upper, Physics2DFixtureVisitor visit,
              void* context);
// Every fixture the segment crosses, over its whole length (the library's order, not sorted).
void RayCastAll(b2World& world, const Vector2f& from, const Vector2f& to, Physics2DCrossingVisitor visit,
                void* context);
// Whether the fixture's shape at its body's pose holds the point.
bool TestPoint(const b2Fixture& fixture, const Vector2f& point);
// The box around the shape at the pose.
void GetQueryShapeBounds(const Physics2DQueryShape& shape, const Vector2f& position, float angle, Vector2f& lower,
                         Vector2f& upper);
// Whether the shape at the pose lies within 0.000025 of one of the fixture's children (skin radii included).
bool TestShapeOverlap(const Physics2DQueryShape& shape, const Vector2f& position, float angle,
                      const b2Fixture& fixture);
int GetChildCount(const b2Fixture& fixture);
// The time of impact (0..maxTime) of the shape swept from origin to end at the angle against one child of the
// fixture at its body's pose. Touching counts; overlapping only when startInside; without startInside a touch at
// time 0 while the shape already overlaps the child at its start does not. Casts past the world's scale
// (coordinates beyond 1e7, shapes beyond 1e6) meet nothing: the library's time of impact asserts there.
bool ShapeCastChild(const Physics2DQueryShape& shape, const Vector2f& origin, const Vector2f& end, float angle,
                    const b2Fixture& fixture, int child, bool startInside, float maxTime, float& time);
// The contact between the child at its body's pose and the shape at the pose: the first manifold point and the
// normal from the child towards the shape; false when the manifold has no point.
bool ShapeContact(const Physics2DQueryShape& shape, const Vector2f& position, float angle, const b2Fixture& fixture,
                  int child, Vector2f& point, Vector2f& normal);
} // namespace Box2DBackend
