// The joints' side of the adapter. The engine's joints were written for an older library that had a rope joint,
// springs given as frequency and damping ratio, rods made rigid by a zero frequency and a limit state on revolute
// and prismatic joints; 2.4 has none of these, so they are mended here.
#include "Runtime/Physics2D/Box2DBackend.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {
// As for bodies: anchors stay within a million units, speeds, forces and torques within a range whose sums and
// squares over a step stay finite, and spring frequencies within the components' range (a stiffness grows with its
// square and the mass).
constexpr float kMaxAnchor = 1000000.0f;
constexpr float kMaxMotion = 1.0e10f;
constexpr float kMaxFrequency = 1000000.0f;

float Limit(float value, float limit)
{
    return value < -limit ? -limit : (value > limit ? limit : value);
}

b2Vec2 ToLibrary(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

b2Vec2 AnchorToLibrary(const Vector2f& v)
{
    return b2Vec2(Limit(v.x, kMaxAnchor), Limit(v.y, kMaxAnchor));
}

// Stiffness and damping of a spring of the frequency and damping ratio between the bodies; none when they do not
// come out finite.
template <typename Stiffness>
void SpringOf(Stiffness stiffnessOf, float frequency, float dampingRatio, const b2Body* a, const b2Body* b,
              float& stiffness, float& damping)
{
    stiffnessOf(stiffness, damping, Limit(frequency, kMaxFrequency), Limit(dampingRatio, kMaxMotion), a, b);
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || stiffness < 0.0f || damping < 0.0f)
        stiffness = damping = 0.0f;
}

Vector2f FromLibrary(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}

bool AllFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Bodies, collide flag, user data and both anchors of every kind's definition.
template <typename Def> void FillAnchored(Def& def, const Physics2DJointDesc& desc)
{
    def.bodyA = desc.bodyA;
    def.bodyB = desc.bodyB;
    def.collideConnected = desc.collideConnected;
    def.userData.pointer = reinterpret_cast<uintptr_t>(desc.userData);
    def.localAnchorA = AnchorToLibrary(desc.localAnchorA);
    def.localAnchorB = AnchorToLibrary(desc.localAnchorB);
}

// The axis as a unit vector; one without length is x.
b2Vec2 UnitAxis(const Vector2f& axis)
{
    b2Vec2 unit = ToLibrary(axis);
    return unit.Normalize() < b2_epsilon ? b2Vec2(1.0f, 0.0f) : unit;
}

// The motor of revolute, prismatic and wheel definitions.
template <typename Def> void FillMotor(Def& def, const Physics2DJointDesc& desc)
{
    def.enableMotor = desc.enableMotor;
    def.motorSpeed = Limit(desc.motorSpeed, kMaxMotion);
}

// A rope: the distance joint's minimum at the slop, no stiffness and a finite maximum (a rigid rod has its
// minimum at its length).
bool IsRope(const b2DistanceJoint& joint)
{
    return joint.GetStiffness() == 0.0f && joint.GetMaxLength() < FLT_MAX &&
           joint.GetMinLength() < joint.GetMaxLength();
}

b2Joint* CreateDistance(b2World& world, const Physics2DJointDesc& desc, bool rope)
{
    b2DistanceJointDef def;
    FillAnchored(def, desc);
    def.length = desc.length;
    if (rope) {
        def.minLength = 0.0f;
        def.maxLength = desc.length;
    } else if (desc.frequency > 0.0f) {
        SpringOf(b2LinearStiffness, desc.frequency, desc.dampingRatio, desc.bodyA, desc.bodyB, def.stiffness,
                 def.damping);
    }
    if (def.stiffness == 0.0f && !rope) {
        // 2.4's defaults (0 and FLT_MAX) would leave a rod slack.
        def.minLength = def.maxLength = desc.length;
    }
    return world.CreateJoint(&def);
}

float LimitSlop(const b2Joint& joint)
{
    return joint.GetType() == e_revoluteJoint ? b2_angularSlop : b2_linearSlop;
}
} // namespace

namespace Box2DBackend {
bool IsWorldLocked(const b2World& world)
{
    return world.IsLocked();
}

b2Joint* CreateJoint(b2World& world, const Physics2DJointDesc& desc)
{
    if (!desc.bodyA || !desc.bodyB || desc.bodyA == desc.bodyB || world.IsLocked())
        return nullptr;
    const float numbers[] = {desc.localAnchorA.x, desc.localAnchorA.y, desc.localAnchorB.x, desc.localAnchorB.y,
                             desc.localAxisA.x,   desc.localAxisA.y,   desc.referenceAngle, desc.length,
                             desc.frequency,      desc.dampingRatio,   desc.lower,          desc.upper,
                             desc.motorSpeed,     desc.maxMotor,       desc.maxForce,       desc.maxTorque};
    if (!AcceptFinite(numbers, static_cast<int>(sizeof(numbers) / sizeof(numbers[0])), "joint definition"))
        return nullptr;
    switch (desc.type) {
    case Physics2DJointType::Distance:
    case Physics2DJointType::Rope:
        return CreateDistance(world, desc, desc.type == Physics2DJointType::Rope);
    case Physics2DJointType::Revolute: {
        b2RevoluteJointDef def;
        FillAnchored(def, desc);
        FillMotor(def, desc);
        def.referenceAngle = desc.referenceAngle;
        def.enableLimit = desc.enableLimit;
        def.lowerAngle = desc.lower;
        def.upperAngle = desc.upper;
        def.maxMotorTorque = Limit(desc.maxMotor, kMaxMotion);
        return world.CreateJoint(&def);
    }
    case Physics2DJointType::Prismatic: {
        b2PrismaticJointDef def;
        FillAnchored(def, desc);
        FillMotor(def, desc);
        def.localAxisA = UnitAxis(desc.localAxisA);
        def.referenceAngle = desc.referenceAngle;
        def.enableLimit = desc.enableLimit;
        def.lowerTranslation = desc.lower;
        def.upperTranslation = desc.upper;
        def.maxMotorForce = Limit(desc.maxMotor, kMaxMotion);
        return world.CreateJoint(&def);
    }
    case Physics2DJointType::Wheel: {
        b2WheelJointDef def;
        FillAnchored(def, desc);
        FillMotor(def, desc);
        def.localAxisA = UnitAxis(desc.localAxisA);
        def.maxMotorTorque = Limit(desc.maxMotor, kMaxMotion);
        SpringOf(b2LinearStiffness, desc.frequency, desc.dampingRatio, desc.bodyA, desc.bodyB, def.stiffness,
                 def.damping);
        return world.CreateJoint(&def);
    }
    case Physics2DJointType::Weld: {
        b2WeldJointDef def;
        FillAnchored(def, desc);
        def.referenceAngle = desc.referenceAngle;
        SpringOf(b2AngularStiffness, desc.frequency, desc.dampingRatio, desc.bodyA, desc.bodyB, def.stiffness,
                 def.damping);
        return world.CreateJoint(&def);
    }
    case Physics2DJointType::Friction: {
        b2FrictionJointDef def;
        FillAnchored(def, desc);
        def.maxForce = Limit(desc.maxForce, kMaxMotion);
        def.maxTorque = Limit(desc.maxTorque, kMaxMotion);
        return world.CreateJoint(&def);
    }
    default:
        return nullptr;
    }
}

Physics2DJointType GetJointType(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        return Physics2DJointType::Revolute;
    case e_prismaticJoint:
        return Physics2DJointType::Prismatic;
    case e_distanceJoint:
        return IsRope(static_cast<const b2DistanceJoint&>(joint)) ? Physics2DJointType::Rope
                                                                  : Physics2DJointType::Distance;
    case e_wheelJoint:
        return Physics2DJointType::Wheel;
    case e_weldJoint:
        return Physics2DJointType::Weld;
    case e_frictionJoint:
        return Physics2DJointType::Friction;
    default:
        return Physics2DJointType::Unknown;
    }
}

void* GetJointUserData(const b2Joint& joint)
{
    return reinterpret_cast<void*>(const_cast<b2Joint&>(joint).GetUserData().pointer);
}

b2Body* GetJointBodyA(const b2Joint& joint)
{
    return const_cast<b2Joint&>(joint).GetBodyA();
}

b2Body* GetJointBodyB(const b2Joint& joint)
{
    return const_cast<b2Joint&>(joint).GetBodyB();
}

dynamic_array<b2Joint*> GetBodyJoints(b2Body& body)
{
    dynamic_array<b2Joint*> joints;
    for (b2JointEdge* edge = body.GetJointList(); edge; edge = edge->next)
        if (edge->joint->GetUserData().pointer != 0)
            joints.push_back(edge->joint);
    return joints;
}

Vector2f GetReactionForce(const b2Joint& joint, float inverseDeltaTime)
{
    return FromLibrary(joint.GetReactionForce(inverseDeltaTime));
}

float GetReactionTorque(const b2Joint& joint, float inverseDeltaTime)
{
    return joint.GetReactionTorque(inverseDeltaTime);
}

void SetJointLength(b2Joint& joint, float length)
{
    if (joint.GetType() != e_distanceJoint || !std::isfinite(length))
        return;
    auto& distance = static_cast<b2DistanceJoint&>(joint);
    if (IsRope(distance)) {
        distance.SetMaxLength(length);
        distance.SetLength(length);
        return;
    }
    const bool rigid = distance.GetStiffness() == 0.0f;
    // The order keeps minimum <= maximum through the change.
    distance.SetMaxLength(rigid ? length : FLT_MAX);
    distance.SetLength(length);
    distance.SetMinLength(rigid ? length : 0.0f);
}

void SetJointSpring(b2Joint& joint, float frequency, float dampingRatio)
{
    if (!AllFinite({frequency, dampingRatio}))
        return;
    float stiffness = 0.0f, damping = 0.0f;
    switch (joint.GetType()) {
    case e_distanceJoint: {
        auto& distance = static_cast<b2DistanceJoint&>(joint);
        if (IsRope(distance))
            return;
        const float length = distance.GetLength();
        if (frequency > 0.0f)
            SpringOf(b2LinearStiffness, frequency, dampingRatio, joint.GetBodyA(), joint.GetBodyB(), stiffness,
                     damping);
        if (stiffness > 0.0f) {
            distance.SetMaxLength(FLT_MAX);
            distance.SetMinLength(0.0f);
        } else {
            distance.SetMaxLength(length);
            distance.SetMinLength(length);
        }
        distance.SetStiffness(stiffness);
        distance.SetDamping(damping);
        return;
    }
    case e_wheelJoint:
        SpringOf(b2LinearStiffness, frequency, dampingRatio, joint.GetBodyA(), joint.GetBodyB(), stiffness, damping);
        static_cast<b2WheelJoint&>(joint).SetStiffness(stiffness);
        static_cast<b2WheelJoint&>(joint).SetDamping(damping);
        return;
    case e_weldJoint:
        SpringOf(b2AngularStiffness, frequency, dampingRatio, joint.GetBodyA(), joint.GetBodyB(), stiffness, damping);
        static_cast<b2WeldJoint&>(joint).SetStiffness(stiffness);
        static_cast<b2WeldJoint&>(joint).SetDamping(damping);
        return;
    default:
        return;
    }
}

void EnableJointMotor(b2Joint& joint, bool enable)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        static_cast<b2RevoluteJoint&>(joint).EnableMotor(enable);
        return;
    case e_prismaticJoint:
        static_cast<b2PrismaticJoint&>(joint).EnableMotor(enable);
        return;
    case e_wheelJoint:
        static_cast<b2WheelJoint&>(joint).EnableMotor(enable);
        return;
    default:
        return;
    }
}

void SetJointMotor(b2Joint& joint, float speed, float maxMotor)
{
    if (!AllFinite({speed, maxMotor}))
        return;
    speed = Limit(speed, kMaxMotion);
    maxMotor = Limit(maxMotor, kMaxMotion);
    switch (joint.GetType()) {
    case e_revoluteJoint:
        static_cast<b2RevoluteJoint&>(joint).SetMotorSpeed(speed);
        static_cast<b2RevoluteJoint&>(joint).SetMaxMotorTorque(maxMotor);
        return;
    case e_prismaticJoint:
        static_cast<b2PrismaticJoint&>(joint).SetMotorSpeed(speed);
        static_cast<b2PrismaticJoint&>(joint).SetMaxMotorForce(maxMotor);
        return;
    case e_wheelJoint:
        static_cast<b2WheelJoint&>(joint).SetMotorSpeed(speed);
        static_cast<b2WheelJoint&>(joint).SetMaxMotorTorque(maxMotor);
        return;
    default:
        return;
    }
}

void EnableJointLimit(b2Joint& joint, bool enable)
{
    if (joint.GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint&>(joint).EnableLimit(enable);
    else if (joint.GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint&>(joint).EnableLimit(enable);
}

void SetJointLimits(b2Joint& joint, float lower, float upper)
{
    // The library asserts lower <= upper.
    if (!AllFinite({lower, upper}) || lower > upper)
        return;
    if (joint.GetType() == e_revoluteJoint)
        static_cast<b2RevoluteJoint&>(joint).SetLimits(lower, upper);
    else if (joint.GetType() == e_prismaticJoint)
        static_cast<b2PrismaticJoint&>(joint).SetLimits(lower, upper);
}

void SetJointMaxFrictionForce(b2Joint& joint, float force, float torque)
{
    // The library asserts both are finite and not negative.
    if (joint.GetType() != e_frictionJoint || !AllFinite({force, torque}) || force < 0.0f || torque < 0.0f)
        return;
    static_cast<b2FrictionJoint&>(joint).SetMaxForce(Limit(force, kMaxMotion));
    static_cast<b2FrictionJoint&>(joint).SetMaxTorque(Limit(torque, kMaxMotion));
}

bool IsJointMotorEnabled(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        return static_cast<const b2RevoluteJoint&>(joint).IsMotorEnabled();
    case e_prismaticJoint:
        return static_cast<const b2PrismaticJoint&>(joint).IsMotorEnabled();
    case e_wheelJoint:
        return static_cast<const b2WheelJoint&>(joint).IsMotorEnabled();
    default:
        return false;
    }
}

bool IsJointLimitEnabled(const b2Joint& joint)
{
    if (joint.GetType() == e_revoluteJoint)
        return static_cast<const b2RevoluteJoint&>(joint).IsLimitEnabled();
    if (joint.GetType() == e_prismaticJoint)
        return static_cast<const b2PrismaticJoint&>(joint).IsLimitEnabled();
    return false;
}

float GetJointLowerLimit(const b2Joint& joint)
{
    if (joint.GetType() == e_revoluteJoint)
        return static_cast<const b2RevoluteJoint&>(joint).GetLowerLimit();
    if (joint.GetType() == e_prismaticJoint)
        return static_cast<const b2PrismaticJoint&>(joint).GetLowerLimit();
    return 0.0f;
}

float GetJointUpperLimit(const b2Joint& joint)
{
    if (joint.GetType() == e_revoluteJoint)
        return static_cast<const b2RevoluteJoint&>(joint).GetUpperLimit();
    if (joint.GetType() == e_prismaticJoint)
        return static_cast<const b2PrismaticJoint&>(joint).GetUpperLimit();
    return 0.0f;
}

int GetJointLimitState(const b2Joint& joint)
{
    if (!IsJointLimitEnabled(joint))
        return kLimitInactive;
    const float lower = GetJointLowerLimit(joint);
    const float upper = GetJointUpperLimit(joint);
    const float slop = LimitSlop(joint);
    if (upper - lower < 2.0f * slop)
        return kLimitEqual;
    const float value = joint.GetType() == e_revoluteJoint
                            ? static_cast<const b2RevoluteJoint&>(joint).GetJointAngle()
                            : static_cast<const b2PrismaticJoint&>(joint).GetJointTranslation();
    if (value <= lower + slop)
        return kLimitAtLower;
    if (value >= upper - slop)
        return kLimitAtUpper;
    return kLimitInactive;
}

float GetJointMotorSpeed(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        return static_cast<const b2RevoluteJoint&>(joint).GetMotorSpeed();
    case e_prismaticJoint:
        return static_cast<const b2PrismaticJoint&>(joint).GetMotorSpeed();
    case e_wheelJoint:
        return static_cast<const b2WheelJoint&>(joint).GetMotorSpeed();
    default:
        return 0.0f;
    }
}

float GetJointReferenceAngle(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        return static_cast<const b2RevoluteJoint&>(joint).GetReferenceAngle();
    case e_prismaticJoint:
        return static_cast<const b2PrismaticJoint&>(joint).GetReferenceAngle();
    case e_weldJoint:
        return static_cast<const b2WeldJoint&>(joint).GetReferenceAngle();
    default:
        return 0.0f;
    }
}

float GetJointTranslation(const b2Joint& joint)
{
    if (joint.GetType() == e_prismaticJoint)
        return static_cast<const b2PrismaticJoint&>(joint).GetJointTranslation();
    if (joint.GetType() == e_wheelJoint)
        return static_cast<const b2WheelJoint&>(joint).GetJointTranslation();
    return 0.0f;
}

float GetJointLinearSpeed(const b2Joint& joint)
{
    return joint.GetType() == e_prismaticJoint ? static_cast<const b2PrismaticJoint&>(joint).GetJointSpeed() : 0.0f;
}

Vector2f GetJointLocalAxisA(const b2Joint& joint)
{
    if (joint.GetType() == e_prismaticJoint)
        return FromLibrary(static_cast<const b2PrismaticJoint&>(joint).GetLocalAxisA());
    if (joint.GetType() == e_wheelJoint)
        return FromLibrary(static_cast<const b2WheelJoint&>(joint).GetLocalAxisA());
    return Vector2f();
}

Vector2f GetJointLocalAnchorA(const b2Joint& joint)
{
    const b2Body* body = const_cast<b2Joint&>(joint).GetBodyA();
    return FromLibrary(body->GetLocalPoint(joint.GetAnchorA()));
}

Vector2f GetJointLocalAnchorB(const b2Joint& joint)
{
    const b2Body* body = const_cast<b2Joint&>(joint).GetBodyB();
    return FromLibrary(body->GetLocalPoint(joint.GetAnchorB()));
}

float GetJointLength(const b2Joint& joint)
{
    return joint.GetType() == e_distanceJoint ? static_cast<const b2DistanceJoint&>(joint).GetLength() : 0.0f;
}

float GetJointMinLength(const b2Joint& joint)
{
    return joint.GetType() == e_distanceJoint ? static_cast<const b2DistanceJoint&>(joint).GetMinLength() : 0.0f;
}

float GetJointMaxLength(const b2Joint& joint)
{
    return joint.GetType() == e_distanceJoint ? static_cast<const b2DistanceJoint&>(joint).GetMaxLength() : 0.0f;
}

float GetJointStiffness(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_distanceJoint:
        return static_cast<const b2DistanceJoint&>(joint).GetStiffness();
    case e_wheelJoint:
        return static_cast<const b2WheelJoint&>(joint).GetStiffness();
    case e_weldJoint:
        return static_cast<const b2WeldJoint&>(joint).GetStiffness();
    default:
        return 0.0f;
    }
}

float GetJointMotorOutput(const b2Joint& joint, float inverseDeltaTime)
{
    switch (joint.GetType()) {
    case e_revoluteJoint:
        return static_cast<const b2RevoluteJoint&>(joint).GetMotorTorque(inverseDeltaTime);
    case e_prismaticJoint:
        return static_cast<const b2PrismaticJoint&>(joint).GetMotorForce(inverseDeltaTime);
    case e_wheelJoint:
        return static_cast<const b2WheelJoint&>(joint).GetMotorTorque(inverseDeltaTime);
    default:
        return 0.0f;
    }
}
} // namespace Box2DBackend
