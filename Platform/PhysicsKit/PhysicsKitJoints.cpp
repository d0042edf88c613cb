// The extension library's joints on Bullet's constraints: revolute on btHingeConstraint, D6 on
// btGeneric6DofSpring2Constraint, fixed on btFixedConstraint, distance on a one-row constraint of our own. A joint's
// Bullet constraint exists only while it sits in a world; any change of actors, frames or settings builds it anew.

#include "Platform/PhysicsKit/PhysicsKitJoints.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <string>

using namespace physicskit;

namespace {
// Bullet's hinge turns about the z axis of its frames, the kit's about x: a quarter turn about y takes z onto x.
const btTransform kHingeTurn(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));

const char* ActorName(const PxRigidActor* actor)
{
    return actor ? actor->getConcreteTypeName() : "null";
}

std::string PoseText(const PxTransform& pose)
{
    return Format("%g %g %g %g %g %g %g", pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

bool IsDynamic(const PxRigidActor* actor)
{
    return actor && actor->impl()->dynamic;
}

// Two different actors, one of them dynamic.
bool ValidActors(const PxRigidActor* actor0, const PxRigidActor* actor1)
{
    return actor0 != actor1 && (IsDynamic(actor0) || IsDynamic(actor1));
}

bool NonNegative(PxReal value)
{
    return IsFinite(value) && value >= 0;
}

// What a dynamic actor may turn at; nothing for a static one or the world.
float MaxAngularSpeed(const PxRigidActor* actor)
{
    return IsDynamic(actor) ? actor->impl()->maxAngularVelocity : 0.0f;
}

btTransform PoseOf(const PxRigidActor* actor)
{
    return actor ? actor->impl()->ActorPose() : btTransform::getIdentity();
}
} // namespace

// ---- the shared part of every joint ----

namespace physicskit {
struct JointImpl
{
    JointImpl() = default;
    JointImpl(const JointImpl&) = delete;
    JointImpl& operator=(const JointImpl&) = delete;
    virtual ~JointImpl() = default;

    // The kind's Bullet constraint between the two bodies at the two frames (in the bodies' mass frames).
    virtual btTypedConstraint* Build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0,
                                     const btTransform& frame1) = 0;
    // Settings that follow the step: drives limited by a force give Bullet an impulse.
    virtual void BeforeStep(float) {}

    // The scene whose world should hold the constraint: every actor named simulated in one scene, not broken.
    SceneImpl* Target() const
    {
        if (flags & PxConstraintFlag::eBROKEN)
            return nullptr;
        SceneImpl* target = nullptr;
        for (const PxRigidActor* actor : actors) {
            if (!actor)
                continue;
            const ActorImpl& impl = *actor->impl();
            if (!impl.inWorld || !impl.scene)
                return nullptr;
            if (target && target != impl.scene->impl())
                return nullptr;
            target = impl.scene->impl();
        }
        return target;
    }

    btRigidBody& BodyOf(int index) const
    {
        return actors[index] ? *actors[index]->impl()->body : btTypedConstraint::getFixedBody();
    }

    // The frame in the Bullet body's own frame: a body sits at its mass frame, the world's fixed body at the origin.
    btTransform BulletFrame(int index) const
    {
        const btTransform frame = ToBullet(frames[index]);
        return actors[index] ? actors[index]->impl()->massFrame.inverse() * frame : frame;
    }

    void Remove()
    {
        if (!constraint)
            return;
        world->World().removeConstraint(constraint);
        world->joints.erase(std::remove(world->joints.begin(), world->joints.end(), this), world->joints.end());
        delete constraint;
        constraint = nullptr;
        world = nullptr;
    }

    void Sync()
    {
        SceneImpl* target = Target();
        if (constraint && world == target)
            return;
        Remove();
        if (!target)
            return;
        btRigidBody& body0 = BodyOf(0);
        btRigidBody& body1 = BodyOf(1);
        const btTransform frame0 = BulletFrame(0);
        constraint = Build(body0, body1, frame0, BulletFrame(1));
        anchor0 = frame0.getOrigin();
        ClearFeedback();
        constraint->setJointFeedback(&feedback);
        // Bullet keeps the bodies of a constraint from colliding through references in both bodies; the world's
        // fixed body is shared by every world and collides with nothing, so it never takes one.
        const bool bothBodies = actors[0] && actors[1];
        target->World().addConstraint(constraint, bothBodies && !(flags & PxConstraintFlag::eCOLLISION_ENABLED));
        world = target;
        target->joints.push_back(this);
    }

    void Rebuild()
    {
        Remove();
        Sync();
    }

    // Takes the joint off the lists of the actors it names and onto those of the new ones.
    void Attach(PxRigidActor* actor0, PxRigidActor* actor1)
    {
        for (PxRigidActor* actor : actors)
            if (actor) {
                std::vector<JointImpl*>& list = actor->impl()->joints;
                list.erase(std::remove(list.begin(), list.end(), this), list.end());
            }
        actors[0] = actor0;
        actors[1] = actor1;
        for (PxRigidActor* actor : actors)
            if (actor && std::find(actor->impl()->joints.begin(), actor->impl()->joints.end(), this) ==
                             actor->impl()->joints.end())
                actor->impl()->joints.push_back(this);
    }

    // Force on actor 0 and torque about its frame, from the step's feedback; a joint whose bodies slept through
    // the step was not solved and keeps the forces it had.
    void ReadFeedback()
    {
        const auto solved = [](const btRigidBody& body) {
            return !body.isStaticOrKinematicObject() && body.isActive();
        };
        const bool written = !feedback.m_appliedForceBodyA.isZero() || !feedback.m_appliedTorqueBodyA.isZero();
        if (!written && !solved(constraint->getRigidBodyA()) && !solved(constraint->getRigidBodyB()))
            return;
        const btRigidBody& body0 = BodyOf(0);
        const btVector3 anchor = body0.getWorldTransform() * anchor0;
        const btVector3 arm = anchor - body0.getWorldTransform().getOrigin();
        force = FromBullet(feedback.m_appliedForceBodyA);
        torque = FromBullet(feedback.m_appliedTorqueBodyA - arm.cross(feedback.m_appliedForceBodyA));
    }

    void ClearFeedback()
    {
        feedback.m_appliedForceBodyA.setZero();
        feedback.m_appliedTorqueBodyA.setZero();
        feedback.m_appliedForceBodyB.setZero();
        feedback.m_appliedTorqueBodyB.setZero();
    }

    bool PastBreakLimits() const
    {
        const float f = ToBullet(force).length(), t = ToBullet(torque).length();
        return f > breakForce || t > breakTorque;
    }

    PxJoint* joint = nullptr;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxTransform frames[2];
    PxReal breakForce = PX_MAX_F32;
    PxReal breakTorque = PX_MAX_F32;
    PxU32 flags = 0;
    PxReal minResponseThreshold = 0;
    PxVec3 force;
    PxVec3 torque;
    btTypedConstraint* constraint = nullptr;
    // Frame 0's origin in body 0's own frame as the constraint was built: the feedback's lever arm every step.
    btVector3 anchor0{0, 0, 0};
    btJointFeedback feedback;
    SceneImpl* world = nullptr;
    // The scene whose next fetch reports this joint's break.
    SceneImpl* pendingBreak = nullptr;
};

// ---- the hooks of actors and scenes ----

void SyncJointsOf(PxRigidActor& actor)
{
    // The body may have a new mass frame: the frames are built anew. Rebuild may not change the list it walks.
    const std::vector<JointImpl*> joints = actor.impl()->joints;
    for (JointImpl* joint : joints)
        joint->Rebuild();
}

void DetachJointsOf(PxRigidActor& actor)
{
    const std::vector<JointImpl*> joints = actor.impl()->joints;
    for (JointImpl* joint : joints) {
        joint->Remove();
        joint->Attach(joint->actors[0] == &actor ? nullptr : joint->actors[0],
                      joint->actors[1] == &actor ? nullptr : joint->actors[1]);
        joint->Sync();
    }
    actor.impl()->joints.clear();
}

void PrepareJointsForStep(SceneImpl& scene, float dt)
{
    for (JointImpl* joint : scene.joints) {
        joint->ClearFeedback();
        joint->BeforeStep(dt);
    }
}

void CheckJointBreaks(SceneImpl& scene)
{
    const std::vector<JointImpl*> joints = scene.joints;
    for (JointImpl* joint : joints) {
        joint->ReadFeedback();
        if (!joint->PastBreakLimits())
            continue;
        joint->flags |= PxConstraintFlag::eBROKEN;
        joint->Remove();
        joint->pendingBreak = &scene;
        scene.brokenJoints.push_back(joint);
    }
}

void ReportJointBreaks(SceneImpl& scene)
{
    if (scene.brokenJoints.empty())
        return;
    std::vector<PxConstraintInfo> infos;
    for (JointImpl* joint : scene.brokenJoints) {
        joint->pendingBreak = nullptr;
        PxConstraintInfo info;
        info.constraint = joint->joint->getConstraint();
        info.externalReference = joint->joint;
        info.type = joint->joint->getConcreteType();
        infos.push_back(info);
    }
    scene.brokenJoints.clear();
    if (scene.eventCallback)
        scene.eventCallback->onConstraintBreak(infos.data(), static_cast<PxU32>(infos.size()));
}

void ForgetJointBreaks(SceneImpl& scene)
{
    for (JointImpl* joint : scene.brokenJoints)
        joint->pendingBreak = nullptr;
    scene.brokenJoints.clear();
}
} // namespace physicskit

// ---- the kinds ----

namespace {
struct RevoluteImpl : JointImpl
{
    btTypedConstraint* Build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0,
                             const btTransform& frame1) override
    {
        // Frame A as the reference: the hinge angle is then frame 1's turn relative to frame 0, as the kit's.
        auto* hinge = new btHingeConstraint(body0, body1, frame0 * kHingeTurn, frame1 * kHingeTurn, true);
        if (revoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            hinge->setLimit(limit.lower, limit.upper, 0.9f, 0.3f, limit.restitution);
        hinge->enableAngularMotor((revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0, velocity, 0.0f);
        return hinge;
    }

    void BeforeStep(float dt) override
    {
        if (!(revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED))
            return;
        auto* hinge = static_cast<btHingeConstraint*>(constraint);
        hinge->setMaxMotorImpulse(static_cast<float>(std::min(double(forceLimit) * dt, double(PX_MAX_F32))));
        // No faster than the bodies may turn: the step holds each to its maximum angular speed anyway, and a
        // target far past it would only blow the solver's numbers up.
        const float fastest = MaxAngularSpeed(actors[0]) + MaxAngularSpeed(actors[1]);
        hinge->setMotorTargetVelocity(btClamped(velocity, -fastest, fastest));
        bool drive = true;
        if (revoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN) {
            // Free spin never brakes: a joint already turning at least as fast the drive's way is left alone.
            const btVector3 axis =
                hinge->getRigidBodyA().getWorldTransform().getBasis() * hinge->getAFrame().getBasis().getColumn(2);
            const float spin =
                (hinge->getRigidBodyB().getAngularVelocity() - hinge->getRigidBodyA().getAngularVelocity()).dot(axis);
            drive = !(spin * velocity >= 0 && std::fabs(spin) >= std::fabs(velocity));
        }
        hinge->enableMotor(drive);
    }

    PxU32 revoluteFlags = 0;
    PxJointAngularLimitPair limit{-SIMD_HALF_PI, SIMD_HALF_PI};
    PxReal velocity = 0;
    PxReal forceLimit = PX_MAX_F32;
};

// The kit's x, y, z angles of a rotation as Bullet's six-axis constraint reads them (its XYZ order).
btVector3 EulerXYZ(const PxQuat& q)
{
    const btMatrix3x3 m(btQuaternion(q.x, q.y, q.z, q.w));
    const btScalar sine = btClamped(m[0][2], btScalar(-1), btScalar(1));
    return btVector3(btAtan2(-m[1][2], m[2][2]), btAsin(sine), btAtan2(-m[0][1], m[0][0]));
}

struct D6Impl : JointImpl
{
    btTypedConstraint* Build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0,
                             const btTransform& frame1) override
    {
        auto* d6 = new btGeneric6DofSpring2Constraint(body0, body1, frame0, frame1, RO_XYZ);
        for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis) {
            float lower = 0, upper = 0;
            if (motions[axis] == PxD6Motion::eFREE) {
                lower = 1, upper = -1;
            } else if (motions[axis] == PxD6Motion::eLIMITED) {
                Range(axis, lower, upper);
            }
            // Bullet turns its angular axes the other way round: the kit's range [lower, upper] is its
            // [-upper, -lower].
            if (axis >= PxD6Axis::eTWIST && lower <= upper)
                d6->setLimit(axis, -upper, -lower);
            else
                d6->setLimit(axis, lower, upper);
            if (motions[axis] == PxD6Motion::eLIMITED)
                d6->setBounce(axis, LimitOf(axis).restitution);
        }
        ApplyDrives(*d6);
        return d6;
    }

    // Soft limits: a stop with stiffness k and damping c corrects as an implicit spring over the step,
    // ERP = h k / (h k + c), CFM = 1 / (h k + c).
    void BeforeStep(float dt) override
    {
        auto* d6 = static_cast<btGeneric6DofSpring2Constraint*>(constraint);
        for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis) {
            const PxJointLimitParameters& limit = LimitOf(axis);
            if (motions[axis] != PxD6Motion::eLIMITED || !(limit.stiffness > 0))
                continue;
            const double hk = double(dt) * limit.stiffness, sum = hk + limit.damping;
            d6->setParam(BT_CONSTRAINT_STOP_ERP, static_cast<btScalar>(hk / sum), axis);
            d6->setParam(BT_CONSTRAINT_STOP_CFM, static_cast<btScalar>(std::min(1.0 / sum, 1e30)), axis);
        }
    }

    // The drive of each Bullet axis: eX..eZ on the linear ones; eSLERP on all three angles when it acts, else
    // eTWIST on x and eSWING on y and z.
    const PxD6JointDrive& DriveOf(int axis) const
    {
        if (axis < PxD6Axis::eTWIST)
            return drives[axis];
        const PxD6JointDrive& slerp = drives[PxD6Drive::eSLERP];
        if (slerp.stiffness > 0 || slerp.damping > 0)
            return slerp;
        return drives[axis == PxD6Axis::eTWIST ? PxD6Drive::eTWIST : PxD6Drive::eSWING];
    }

    void ApplyDrives(btGeneric6DofSpring2Constraint& d6) const
    {
        const btVector3 angles = EulerXYZ(drivePosition.q);
        const PxVec3 angular = driveAngularVelocity;
        for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis) {
            const PxD6JointDrive& drive = DriveOf(axis);
            const bool sprung = motions[axis] != PxD6Motion::eLOCKED && (drive.stiffness > 0 || drive.damping > 0);
            d6.enableSpring(axis, sprung);
            if (!sprung)
                continue;
            // The angular targets turned round as the limits are.
            const bool linear = axis < PxD6Axis::eTWIST;
            const int index = linear ? axis : axis - PxD6Axis::eTWIST;
            const float target = linear ? (&drivePosition.p.x)[index] : -angles[index];
            // Bullet's motors aim at the first body's motion relative to the second: the other way round.
            const float velocity = -(linear ? (&driveLinearVelocity.x)[index] : (&angular.x)[index]);
            d6.setStiffness(axis, drive.stiffness);
            d6.setDamping(axis, drive.damping);
            d6.setEquilibriumPoint(axis, target);
            // The damping's pull toward the drive velocity, as a motor of at most the force limit.
            const bool moving = velocity != 0 && drive.damping > 0;
            d6.enableMotor(axis, moving);
            if (moving) {
                d6.setTargetVelocity(axis, velocity);
                d6.setMaxMotorForce(axis, std::min(drive.forceLimit, drive.damping * std::fabs(velocity)));
            }
        }
    }

    const PxJointLimitParameters& LimitOf(int axis) const
    {
        if (axis < PxD6Axis::eTWIST)
            return linearLimit;
        return axis == PxD6Axis::eTWIST ? static_cast<const PxJointLimitParameters&>(twistLimit) : swingLimit;
    }

    // A limited axis: within the linear limit (unbounded by default), the twist pair, or the cone's angle.
    void Range(int axis, float& lower, float& upper) const
    {
        if (axis == PxD6Axis::eTWIST) {
            lower = twistLimit.lower, upper = twistLimit.upper;
        } else if (axis < PxD6Axis::eTWIST) {
            if (linearLimit.value >= kUnboundedLinear)
                lower = 1, upper = -1;
            else
                lower = -linearLimit.value, upper = linearLimit.value;
        } else {
            const float angle = axis == PxD6Axis::eSWING1 ? swingLimit.yAngle : swingLimit.zAngle;
            lower = -angle, upper = angle;
        }
    }

    // Past this a linear limit bounds nothing Bullet can hold.
    static constexpr float kUnboundedLinear = 1e30f;

    PxD6Motion::Enum motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointAngularLimitPair twistLimit{-SIMD_HALF_PI, SIMD_HALF_PI};
    PxJointLinearLimit linearLimit{PX_MAX_F32, 0.01f};
    PxJointLimitCone swingLimit{SIMD_HALF_PI, SIMD_HALF_PI};
    PxD6JointDrive drives[PxD6Drive::eCOUNT];
    PxTransform drivePosition;
    PxVec3 driveLinearVelocity{0, 0, 0};
    PxVec3 driveAngularVelocity{0, 0, 0};
    PxReal projectionLinearTolerance = 1e10f;
    PxReal projectionAngularTolerance = SIMD_PI;
};

struct FixedImpl : JointImpl
{
    btTypedConstraint* Build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0,
                             const btTransform& frame1) override
    {
        return new btFixedConstraint(body0, body1, frame0, frame1);
    }
};

struct DistanceSettings
{
    PxReal minDistance = 0;
    PxReal maxDistance = 0;
    PxReal tolerance = 0.025f;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxU32 flags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// One row along the line between the two anchors while their distance is past an end of the range by more than
// the tolerance. A hard stop corrects the error as Bullet's joints do. A spring is an implicit spring and damper:
// the row's impulse is fixed at f dt = -(k e + c v') dt, v' the rate at the step's end, which gives
// -(k e dt + (k dt^2 + c dt) v) / (1 + (k dt^2 + c dt) / m) from the rate v the forces of the step lead to.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& body0, btRigidBody& body1, const btVector3& anchor0, const btVector3& anchor1,
                       const DistanceSettings& settings)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, body0, body1), m_Anchor0(anchor0), m_Anchor1(anchor1),
          m_Settings(settings)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Active ? 1 : 0;
        info->nub = m_Active ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 arm0 = m_World0 - m_rbA.getWorldTransform().getOrigin();
        const btVector3 arm1 = m_World1 - m_rbB.getWorldTransform().getOrigin();
        const btVector3 angular0 = arm0.cross(m_Normal), angular1 = arm1.cross(m_Normal);
        for (int i = 0; i < 3; ++i) {
            info->m_J1linearAxis[i] = m_Normal[i];
            info->m_J1angularAxis[i] = angular0[i];
            info->m_J2linearAxis[i] = -m_Normal[i];
            info->m_J2angularAxis[i] = -angular1[i];
        }
        // Past the upper end it only pulls, past the lower end it only pushes.
        const bool pull = m_Error > 0;
        if (!(m_Settings.flags & PxDistanceJointFlag::eSPRING_ENABLED)) {
            info->m_constraintError[0] = -info->fps * info->erp * m_Error;
            info->m_lowerLimit[0] = pull ? -SIMD_INFINITY : 0;
            info->m_upperLimit[0] = pull ? 0 : SIMD_INFINITY;
            return;
        }
        const btScalar dt = 1.0f / info->fps;
        const btScalar k = m_Settings.stiffness, c = m_Settings.damping;
        const btScalar softness = k * dt * dt + c * dt;
        const btScalar inverseMass = m_rbA.getInvMass() + m_rbB.getInvMass() +
                                     angular0.dot(m_rbA.getInvInertiaTensorWorld() * angular0) +
                                     angular1.dot(m_rbB.getInvInertiaTensorWorld() * angular1);
        const btScalar rate = RateAfterForces(m_rbA, angular0, 1, dt) + RateAfterForces(m_rbB, angular1, -1, dt);
        btScalar impulse = -(k * m_Error * dt + softness * rate) / (1.0f + softness * inverseMass);
        impulse = pull ? btMin(impulse, btScalar(0)) : btMax(impulse, btScalar(0));
        if (!std::isfinite(impulse))
            impulse = 0;
        info->m_constraintError[0] = 0;
        info->m_lowerLimit[0] = info->m_upperLimit[0] = impulse;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    // The rate of the distance from one body's side, with the step's forces on it applied.
    btScalar RateAfterForces(const btRigidBody& body, const btVector3& angular, btScalar sign, btScalar dt) const
    {
        const btVector3 velocity = body.getLinearVelocity() + body.getTotalForce() * body.getInvMass() * dt;
        const btVector3 spin = body.getAngularVelocity() + body.getInvInertiaTensorWorld() * body.getTotalTorque() * dt;
        return sign * (m_Normal.dot(velocity) + angular.dot(spin));
    }

    void Measure()
    {
        m_World0 = m_rbA.getWorldTransform() * m_Anchor0;
        m_World1 = m_rbB.getWorldTransform() * m_Anchor1;
        const btVector3 between = m_World0 - m_World1;
        const btScalar distance = between.length();
        m_Normal = distance > SIMD_EPSILON ? between / distance : btVector3(0, 1, 0);
        const DistanceSettings& s = m_Settings;
        m_Error = 0;
        if ((s.flags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && distance > s.maxDistance + s.tolerance)
            m_Error = distance - s.maxDistance;
        else if ((s.flags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && distance < s.minDistance - s.tolerance)
            m_Error = distance - s.minDistance;
        m_Active = m_Error != 0;
    }

    btVector3 m_Anchor0, m_Anchor1;
    const DistanceSettings& m_Settings;
    btVector3 m_World0, m_World1, m_Normal;
    btScalar m_Error = 0;
    bool m_Active = false;
};

struct DistanceImpl : JointImpl
{
    btTypedConstraint* Build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0,
                             const btTransform& frame1) override
    {
        return new DistanceConstraint(body0, body1, frame0.getOrigin(), frame1.getOrigin(), settings);
    }
    DistanceSettings settings;
};

template <typename Impl> Impl& KindOf(const PxJoint& joint)
{
    return *static_cast<Impl*>(joint.impl());
}

// The creators' shared path: refused or logged, then the joint with its actors and frames.
template <typename Joint, typename Impl>
Joint* CreateJoint(const char* method, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                   const PxTransform& frame1)
{
    if (Enter(method, Format("%s %s", ActorName(actor0), ActorName(actor1))))
        return Refuse(PxErrorCode::eINTERNAL_ERROR, method, "failed"), nullptr;
    if (!ValidActors(actor0, actor1))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "the actors must differ and one must be dynamic"),
               nullptr;
    if (!PxJoint::isValidLocalPose(frame0) || !PxJoint::isValidLocalPose(frame1))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid local frame"), nullptr;
    auto* impl = new Impl();
    auto* joint = new Joint(impl);
    impl->frames[0] = frame0;
    impl->frames[1] = frame1;
    impl->Attach(actor0, actor1);
    impl->Sync();
    return joint;
}

bool ValidLimit(const char* method, const PxJointAngularLimitPair& limit)
{
    if (limit.isValid())
        return true;
    Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid limit");
    return false;
}

std::string LimitText(const PxJointAngularLimitPair& limit)
{
    return Format("%g %g %g %g %g", limit.lower, limit.upper, limit.restitution, limit.bounceThreshold,
                  limit.contactDistance);
}
} // namespace

// ---- limits and drives ----

bool PxJointLimitParameters::isValid() const
{
    return IsFinite(restitution) && restitution >= 0 && restitution <= 1 && NonNegative(bounceThreshold) &&
           NonNegative(stiffness) && NonNegative(damping) && NonNegative(contactDistance);
}

PxJointAngularLimitPair::PxJointAngularLimitPair(PxReal lowerLimit, PxReal upperLimit, PxReal contactDist)
    : upper(upperLimit), lower(lowerLimit)
{
    contactDistance = contactDist < 0 ? std::min(0.1f, 0.49f * (upperLimit - lowerLimit)) : contactDist;
}

bool PxJointAngularLimitPair::isValid() const
{
    return PxJointLimitParameters::isValid() && IsFinite(lower) && IsFinite(upper) && upper >= lower;
}

PxJointLinearLimit::PxJointLinearLimit(PxReal extent, PxReal contactDist) : value(extent)
{
    contactDistance = contactDist < 0 ? 0.01f : contactDist;
}

bool PxJointLinearLimit::isValid() const
{
    return PxJointLimitParameters::isValid() && IsFinite(value) && value > 0;
}

PxJointLimitCone::PxJointLimitCone(PxReal yLimitAngle, PxReal zLimitAngle, PxReal contactDist)
    : yAngle(yLimitAngle), zAngle(zLimitAngle)
{
    contactDistance = contactDist < 0 ? std::min(0.1f, 0.49f * std::min(yLimitAngle, zLimitAngle)) : contactDist;
}

bool PxJointLimitCone::isValid() const
{
    return PxJointLimitParameters::isValid() && IsFinite(yAngle) && IsFinite(zAngle) && yAngle > 0 &&
           yAngle < SIMD_PI && zAngle > 0 && zAngle < SIMD_PI;
}

bool PxD6JointDrive::isValid() const
{
    return NonNegative(stiffness) && NonNegative(damping) && NonNegative(forceLimit);
}

// ---- the constraint ----

void PxConstraint::release()
{
    Enter("PxConstraint::release");
    Refuse(PxErrorCode::eINVALID_OPERATION, "PxConstraint::release", "a joint's constraint goes with its joint");
}

void PxConstraint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Joint->actors[0];
    actor1 = m_Joint->actors[1];
}

PxU32 PxConstraint::getFlags() const
{
    return m_Joint->flags;
}

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    linear = m_Joint->force;
    angular = m_Joint->torque;
}

void PxConstraint::setMinResponseThreshold(PxReal threshold)
{
    Enter("PxConstraint::setMinResponseThreshold", Format("%g", threshold));
    PX_CHECK_FINITE("PxConstraint::setMinResponseThreshold", NonNegative(threshold));
    m_Joint->minResponseThreshold = threshold;
}

PxReal PxConstraint::getMinResponseThreshold() const
{
    return m_Joint->minResponseThreshold;
}

void* PxConstraint::getExternalReference(PxU32& typeID) const
{
    typeID = m_Joint->joint->getConcreteType();
    return m_Joint->joint;
}

// ---- every joint ----

PxJoint::PxJoint(JointImpl* impl) : m_Impl(impl), m_Constraint(new PxConstraint(impl))
{
    impl->joint = this;
}

PxJoint::~PxJoint()
{
    m_Impl->Remove();
    m_Impl->Attach(nullptr, nullptr);
    if (SceneImpl* scene = m_Impl->pendingBreak) {
        std::vector<JointImpl*>& broken = scene->brokenJoints;
        broken.erase(std::remove(broken.begin(), broken.end(), m_Impl), broken.end());
    }
    delete m_Constraint;
    delete m_Impl;
}

void PxJoint::release()
{
    PxBase::release();
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    Enter("PxJoint::setActors", Format("%s %s", ActorName(actor0), ActorName(actor1)));
    if (!ValidActors(actor0, actor1))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setActors",
                      "the actors must differ and one must be dynamic");
    m_Impl->Remove();
    m_Impl->Attach(actor0, actor1);
    m_Impl->Sync();
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Impl->actors[0];
    actor1 = m_Impl->actors[1];
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose)
{
    Enter("PxJoint::setLocalPose", Format("%d ", static_cast<int>(actor)) + PoseText(localPose));
    PX_CHECK_FINITE("PxJoint::setLocalPose",
                    (actor == PxJointActorIndex::eACTOR0 || actor == PxJointActorIndex::eACTOR1) &&
                        isValidLocalPose(localPose));
    m_Impl->frames[actor] = localPose;
    m_Impl->Rebuild();
}

bool PxJoint::isValidLocalPose(const PxTransform& pose)
{
    return pose.isValid() && std::fabs(pose.p.x) <= kMaxFrameOffset && std::fabs(pose.p.y) <= kMaxFrameOffset &&
           std::fabs(pose.p.z) <= kMaxFrameOffset;
}

PxTransform PxJoint::getLocalPose(PxJointActorIndex::Enum actor) const
{
    return m_Impl->frames[actor == PxJointActorIndex::eACTOR1 ? 1 : 0];
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    Enter("PxJoint::setBreakForce", Format("%g %g", force, torque));
    PX_CHECK_FINITE("PxJoint::setBreakForce", NonNegative(force) && NonNegative(torque));
    m_Impl->breakForce = force;
    m_Impl->breakTorque = torque;
}

void PxJoint::getBreakForce(PxReal& force, PxReal& torque) const
{
    force = m_Impl->breakForce;
    torque = m_Impl->breakTorque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    Enter("PxJoint::setConstraintFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    // Only a step breaks a joint.
    if (flag == PxConstraintFlag::eBROKEN)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setConstraintFlag", "the broken flag is read only");
    const PxU32 before = m_Impl->flags;
    m_Impl->flags = value ? (before | flag) : (before & ~PxU32(flag));
    // Collision between the two bodies is decided as the constraint joins the world.
    if ((before ^ m_Impl->flags) & PxConstraintFlag::eCOLLISION_ENABLED)
        m_Impl->Rebuild();
}

PxU32 PxJoint::getConstraintFlags() const
{
    return m_Impl->flags;
}

PxScene* PxJoint::getScene() const
{
    for (const PxRigidActor* actor : m_Impl->actors)
        if (actor && actor->getScene())
            return actor->getScene();
    return nullptr;
}

// ---- revolute ----

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxRevoluteJoint, RevoluteImpl>("PxRevoluteJointCreate", actor0, localFrame0, actor1,
                                                      localFrame1);
}

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    Enter("PxRevoluteJoint::setLimit", LimitText(limit));
    if (!ValidLimit("PxRevoluteJoint::setLimit", limit))
        return;
    KindOf<RevoluteImpl>(*this).limit = limit;
    m_Impl->Rebuild();
}

PxJointAngularLimitPair PxRevoluteJoint::getLimit() const
{
    return KindOf<RevoluteImpl>(*this).limit;
}

void PxRevoluteJoint::setDriveVelocity(PxReal velocity)
{
    Enter("PxRevoluteJoint::setDriveVelocity", Format("%g", velocity));
    PX_CHECK_FINITE("PxRevoluteJoint::setDriveVelocity", IsFinite(velocity));
    KindOf<RevoluteImpl>(*this).velocity = velocity;
    m_Impl->Rebuild();
}

PxReal PxRevoluteJoint::getDriveVelocity() const
{
    return KindOf<RevoluteImpl>(*this).velocity;
}

void PxRevoluteJoint::setDriveForceLimit(PxReal limit)
{
    Enter("PxRevoluteJoint::setDriveForceLimit", Format("%g", limit));
    PX_CHECK_FINITE("PxRevoluteJoint::setDriveForceLimit", NonNegative(limit));
    KindOf<RevoluteImpl>(*this).forceLimit = limit;
}

PxReal PxRevoluteJoint::getDriveForceLimit() const
{
    return KindOf<RevoluteImpl>(*this).forceLimit;
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    Enter("PxRevoluteJoint::setRevoluteJointFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    PxU32& flags = KindOf<RevoluteImpl>(*this).revoluteFlags;
    const PxU32 before = flags;
    flags = value ? (before | flag) : (before & ~PxU32(flag));
    if (before != flags)
        m_Impl->Rebuild();
}

PxU32 PxRevoluteJoint::getRevoluteJointFlags() const
{
    return KindOf<RevoluteImpl>(*this).revoluteFlags;
}

// ---- D6 ----

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1)
{
    return CreateJoint<PxD6Joint, D6Impl>("PxD6JointCreate", actor0, localFrame0, actor1, localFrame1);
}

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    Enter("PxD6Joint::setMotion", Format("%d %d", static_cast<int>(axis), static_cast<int>(motion)));
    if (axis < 0 || axis >= PxD6Axis::eCOUNT || motion < PxD6Motion::eLOCKED || motion > PxD6Motion::eFREE)
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setMotion", "invalid axis or motion");
    KindOf<D6Impl>(*this).motions[axis] = motion;
    m_Impl->Rebuild();
}

PxD6Motion::Enum PxD6Joint::getMotion(PxD6Axis::Enum axis) const
{
    return axis >= 0 && axis < PxD6Axis::eCOUNT ? KindOf<D6Impl>(*this).motions[axis] : PxD6Motion::eLOCKED;
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    Enter("PxD6Joint::setTwistLimit", LimitText(limit));
    if (!ValidLimit("PxD6Joint::setTwistLimit", limit))
        return;
    KindOf<D6Impl>(*this).twistLimit = limit;
    m_Impl->Rebuild();
}

PxJointAngularLimitPair PxD6Joint::getTwistLimit() const
{
    return KindOf<D6Impl>(*this).twistLimit;
}

void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    Enter("PxD6Joint::setDrive", Format("%d %g %g %g %u", static_cast<int>(index), drive.stiffness, drive.damping,
                                        drive.forceLimit, drive.flags));
    if (index < 0 || index >= PxD6Drive::eCOUNT || !drive.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrive", "invalid drive");
    KindOf<D6Impl>(*this).drives[index] = drive;
    m_Impl->Rebuild();
}

PxD6JointDrive PxD6Joint::getDrive(PxD6Drive::Enum index) const
{
    return index >= 0 && index < PxD6Drive::eCOUNT ? KindOf<D6Impl>(*this).drives[index] : PxD6JointDrive();
}

void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    Enter("PxD6Joint::setDrivePosition", PoseText(pose));
    PX_CHECK_FINITE("PxD6Joint::setDrivePosition", pose.isValid());
    KindOf<D6Impl>(*this).drivePosition = pose;
    m_Impl->Rebuild();
}

PxTransform PxD6Joint::getDrivePosition() const
{
    return KindOf<D6Impl>(*this).drivePosition;
}

void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    Enter("PxD6Joint::setDriveVelocity",
          Format("%g %g %g %g %g %g", linear.x, linear.y, linear.z, angular.x, angular.y, angular.z));
    PX_CHECK_FINITE("PxD6Joint::setDriveVelocity", linear.isFinite() && angular.isFinite());
    D6Impl& d6 = KindOf<D6Impl>(*this);
    d6.driveLinearVelocity = linear;
    d6.driveAngularVelocity = angular;
    m_Impl->Rebuild();
}

void PxD6Joint::getDriveVelocity(PxVec3& linear, PxVec3& angular) const
{
    linear = KindOf<D6Impl>(*this).driveLinearVelocity;
    angular = KindOf<D6Impl>(*this).driveAngularVelocity;
}

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    Enter("PxD6Joint::setLinearLimit",
          Format("%g %g %g %g %g %g", limit.value, limit.restitution, limit.bounceThreshold, limit.stiffness,
                 limit.damping, limit.contactDistance));
    if (!limit.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setLinearLimit", "invalid limit");
    KindOf<D6Impl>(*this).linearLimit = limit;
    m_Impl->Rebuild();
}

PxJointLinearLimit PxD6Joint::getLinearLimit() const
{
    return KindOf<D6Impl>(*this).linearLimit;
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& limit)
{
    Enter("PxD6Joint::setSwingLimit",
          Format("%g %g %g %g %g %g %g", limit.yAngle, limit.zAngle, limit.restitution, limit.bounceThreshold,
                 limit.stiffness, limit.damping, limit.contactDistance));
    if (!limit.isValid())
        return Refuse(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setSwingLimit", "invalid limit");
    KindOf<D6Impl>(*this).swingLimit = limit;
    m_Impl->Rebuild();
}

PxJointLimitCone PxD6Joint::getSwingLimit() const
{
    return KindOf<D6Impl>(*this).swingLimit;
}

void PxD6Joint::setProjectionLinearTolerance(PxReal tolerance)
{
    Enter("PxD6Joint::setProjectionLinearTolerance", Format("%g", tolerance));
    PX_CHECK_FINITE("PxD6Joint::setProjectionLinearTolerance", NonNegative(tolerance));
    KindOf<D6Impl>(*this).projectionLinearTolerance = tolerance;
}

PxReal PxD6Joint::getProjectionLinearTolerance() const
{
    return KindOf<D6Impl>(*this).projectionLinearTolerance;
}

void PxD6Joint::setProjectionAngularTolerance(PxReal tolerance)
{
    Enter("PxD6Joint::setProjectionAngularTolerance", Format("%g", tolerance));
    PX_CHECK_FINITE("PxD6Joint::setProjectionAngularTolerance", NonNegative(tolerance) && tolerance <= SIMD_PI);
    KindOf<D6Impl>(*this).projectionAngularTolerance = tolerance;
}

PxReal PxD6Joint::getProjectionAngularTolerance() const
{
    return KindOf<D6Impl>(*this).projectionAngularTolerance;
}

// ---- fixed ----

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1)
{
    return CreateJoint<PxFixedJoint, FixedImpl>("PxFixedJointCreate", actor0, localFrame0, actor1, localFrame1);
}

// ---- distance ----

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxDistanceJoint, DistanceImpl>("PxDistanceJointCreate", actor0, localFrame0, actor1,
                                                      localFrame1);
}

PxReal PxDistanceJoint::getDistance() const
{
    const btVector3 p0 = PoseOf(m_Impl->actors[0]) * ToBullet(m_Impl->frames[0].p);
    const btVector3 p1 = PoseOf(m_Impl->actors[1]) * ToBullet(m_Impl->frames[1].p);
    return (p0 - p1).length();
}

namespace {
// The distance joint's setters: logged, a finite value of 0 or more stored, anything else refused.
void SetDistanceValue(PxJoint& joint, const char* method, PxReal value, PxReal DistanceSettings::*field)
{
    Enter(method, Format("%g", value));
    if (!NonNegative(value))
        return Refuse(PxErrorCode::eINVALID_PARAMETER, method, "invalid parameter");
    KindOf<DistanceImpl>(joint).settings.*field = value;
}
} // namespace

void PxDistanceJoint::setMinDistance(PxReal distance)
{
    SetDistanceValue(*this, "PxDistanceJoint::setMinDistance", distance, &DistanceSettings::minDistance);
}

PxReal PxDistanceJoint::getMinDistance() const
{
    return KindOf<DistanceImpl>(*this).settings.minDistance;
}

void PxDistanceJoint::setMaxDistance(PxReal distance)
{
    SetDistanceValue(*this, "PxDistanceJoint::setMaxDistance", distance, &DistanceSettings::maxDistance);
}

PxReal PxDistanceJoint::getMaxDistance() const
{
    return KindOf<DistanceImpl>(*this).settings.maxDistance;
}

void PxDistanceJoint::setTolerance(PxReal tolerance)
{
    SetDistanceValue(*this, "PxDistanceJoint::setTolerance", tolerance, &DistanceSettings::tolerance);
}

PxReal PxDistanceJoint::getTolerance() const
{
    return KindOf<DistanceImpl>(*this).settings.tolerance;
}

void PxDistanceJoint::setStiffness(PxReal stiffness)
{
    SetDistanceValue(*this, "PxDistanceJoint::setStiffness", stiffness, &DistanceSettings::stiffness);
}

PxReal PxDistanceJoint::getStiffness() const
{
    return KindOf<DistanceImpl>(*this).settings.stiffness;
}

void PxDistanceJoint::setDamping(PxReal damping)
{
    SetDistanceValue(*this, "PxDistanceJoint::setDamping", damping, &DistanceSettings::damping);
}

PxReal PxDistanceJoint::getDamping() const
{
    return KindOf<DistanceImpl>(*this).settings.damping;
}

void PxDistanceJoint::setDistanceJointFlags(PxU32 flags)
{
    Enter("PxDistanceJoint::setDistanceJointFlags", Format("%u", flags));
    KindOf<DistanceImpl>(*this).settings.flags = flags;
}

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    Enter("PxDistanceJoint::setDistanceJointFlag", Format("%u %d", static_cast<unsigned>(flag), value ? 1 : 0));
    PxU32& flags = KindOf<DistanceImpl>(*this).settings.flags;
    flags = value ? (flags | flag) : (flags & ~PxU32(flag));
}

PxU32 PxDistanceJoint::getDistanceJointFlags() const
{
    return KindOf<DistanceImpl>(*this).settings.flags;
}
