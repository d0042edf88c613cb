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

float NonNegative(float value)
{
    return std::fmax(0.0f, Limit(value, kMaxMotion));
}

// 2.4.1's mouse joint takes its anchor on B from the point under its first target: it is made with the target at
// the anchor's world point, so the anchor is B's, and the real target is set after.
b2Joint* CreateMouse(b2World& world, const Physics2DJointDesc& desc)
{
    b2MouseJointDef def;
    def.bodyA = desc.bodyA;
    def.bodyB = desc.bodyB;
    def.collideConnected = desc.collideConnected;
    def.userData.pointer = reinterpret_cast<uintptr_t>(desc.userData);
    def.target = desc.bodyB->GetWorldPoint(AnchorToLibrary(desc.localAnchorB));
    def.maxForce = NonNegative(desc.maxForce);
    SpringOf(b2LinearStiffness, desc.frequency, desc.dampingRatio, desc.bodyA, desc.bodyB, def.stiffness, def.damping);
    if (!def.target.IsValid())
        return nullptr;
    auto* joint = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
    joint->SetTarget(AnchorToLibrary(desc.target));
    return joint;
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
                             desc.motorSpeed,     desc.maxMotor,       desc.maxForce,       desc.maxTorque,
                             desc.linearOffset.x, desc.linearOffset.y, desc.angularOffset,  desc.correctionFactor,
                             desc.target.x,       desc.target.y};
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
    case Physics2DJointType::Motor: {
        b2MotorJointDef def;
        def.bodyA = desc.bodyA;
        def.bodyB = desc.bodyB;
        def.collideConnected = desc.collideConnected;
        def.userData.pointer = reinterpret_cast<uintptr_t>(desc.userData);
        def.linearOffset = AnchorToLibrary(desc.linearOffset);
        def.angularOffset = Limit(desc.angularOffset, kMaxMotion);
        def.maxForce = NonNegative(desc.maxForce);
        def.maxTorque = NonNegative(desc.maxTorque);
        def.correctionFactor = std::fmin(1.0f, std::fmax(0.0f, desc.correctionFactor));
        return world.CreateJoint(&def);
    }
    case Physics2DJointType::Mouse:
        return CreateMouse(world, desc);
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
    case e_motorJoint:
        return Physics2DJointType::Motor;
    case e_mouseJoint:
        return Physics2DJointType::Mouse;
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
    case e_mouseJoint:
        SpringOf(b2LinearStiffness, frequency, dampingRatio, joint.GetBodyA(), joint.GetBodyB(), stiffness, damping);
        static_cast<b2MouseJoint&>(joint).SetStiffness(stiffness);
        static_cast<b2MouseJoint&>(joint).SetDamping(damping);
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

void SetJointMaxForceAndTorque(b2Joint& joint, float force, float torque)
{
    // The library asserts both are finite and not negative.
    if (!AllFinite({force, torque}) || force < 0.0f || torque < 0.0f)
        return;
    force = Limit(force, kMaxMotion);
    torque = Limit(torque, kMaxMotion);
    switch (joint.GetType()) {
    case e_frictionJoint:
        static_cast<b2FrictionJoint&>(joint).SetMaxForce(force);
        static_cast<b2FrictionJoint&>(joint).SetMaxTorque(torque);
        return;
    case e_motorJoint:
        static_cast<b2MotorJoint&>(joint).SetMaxForce(force);
        static_cast<b2MotorJoint&>(joint).SetMaxTorque(torque);
        return;
    case e_mouseJoint:
        static_cast<b2MouseJoint&>(joint).SetMaxForce(force);
        return;
    default:
        return;
    }
}

float GetJointMaxForce(const b2Joint& joint)
{
    switch (joint.GetType()) {
    case e_frictionJoint:
        return static_cast<const b2FrictionJoint&>(joint).GetMaxForce();
    case e_motorJoint:
        return static_cast<const b2MotorJoint&>(joint).GetMaxForce();
    case e_mouseJoint:
        return static_cast<const b2MouseJoint&>(joint).GetMaxForce();
    default:
        return 0.0f;
    }
}

float GetJointMaxTorque(const b2Joint& joint)
{
    if (joint.GetType() == e_frictionJoint)
        return static_cast<const b2FrictionJoint&>(joint).GetMaxTorque();
    if (joint.GetType() == e_motorJoint)
        return static_cast<const b2MotorJoint&>(joint).GetMaxTorque();
    return 0.0f;
}

void SetJointOffsets(b2Joint& joint, const Vector2f& linear, float angular)
{
    // The library wakes both bodies only when a value differs.
    if (joint.GetType() != e_motorJoint || !AllFinite({linear.x, linear.y, angular}))
        return;
    static_cast<b2MotorJoint&>(joint).SetLinearOffset(AnchorToLibrary(linear));
    static_cast<b2MotorJoint&>(joint).SetAngularOffset(Limit(angular, kMaxMotion));
}

Vector2f GetJointLinearOffset(const b2Joint& joint)
{
    return joint.GetType() == e_motorJoint ? FromLibrary(static_cast<const b2MotorJoint&>(joint).GetLinearOffset())
                                           : Vector2f();
}

float GetJointAngularOffset(const b2Joint& joint)
{
    return joint.GetType() == e_motorJoint ? static_cast<const b2MotorJoint&>(joint).GetAngularOffset() : 0.0f;
}

void SetJointCorrectionFactor(b2Joint& joint, float factor)
{
    // The library asserts a factor within [0, 1].
    if (joint.GetType() == e_motorJoint && factor >= 0.0f && factor <= 1.0f)
        static_cast<b2MotorJoint&>(joint).SetCorrectionFactor(factor);
}

float GetJointCorrectionFactor(const b2Joint& joint)
{
    return joint.GetType() == e_motorJoint ? static_cast<const b2MotorJoint&>(joint).GetCorrectionFactor() : 0.0f;
}

void SetJointTarget(b2Joint& joint, const Vector2f& target)
{
    // The library wakes body B when the target differs.
    if (joint.GetType() == e_mouseJoint && AllFinite({target.x, target.y}))
        static_cast<b2MouseJoint&>(joint).SetTarget(AnchorToLibrary(target));
}

Vector2f GetJointTarget(const b2Joint& joint)
{
    return joint.GetType() == e_mouseJoint ? FromLibrary(static_cast<const b2MouseJoint&>(joint).GetTarget())
                                           : Vector2f();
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
    case e_mouseJoint:
        return static_cast<const b2MouseJoint&>(joint).GetStiffness();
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
