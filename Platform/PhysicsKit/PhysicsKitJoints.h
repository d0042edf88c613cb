#pragma once

#include "Platform/PhysicsKit/PhysicsKit.h"

// The extension library's joints: a joint ties two actors (a null actor is the world) by a local frame on each,
// x along the joint's axis. Each kind is one Bullet constraint in the world of the scene its actors are in, made
// while every actor it names is simulated there and the joint is not broken. A joint breaks when, after a step,
// its constraint's force or torque (about the frame of actor 0) passes the limits it was given; the break goes to
// the scene's event callback at the next fetchResults. Every call is logged and may be told to fail
// (PhysicsKitStandIn.h).

namespace physicskit {
struct JointImpl;
}

struct PxJointActorIndex
{
    enum Enum : int
    {
        eACTOR0 = 0,
        eACTOR1 = 1,
    };
};

struct PxConstraintFlag
{
    enum Enum : PxU32
    {
        eBROKEN = 1,
        ePROJECT_TO_ACTOR0 = 2,
        ePROJECT_TO_ACTOR1 = 4,
        ePROJECTION = 6,
        eCOLLISION_ENABLED = 8,
        eREPORTING = 16,
        eVISUALIZATION = 32,
        eDISABLE_PREPROCESSING = 512,
    };
};

struct PxJointConcreteType
{
    enum Enum : uint16_t
    {
        eSPHERICAL = PxConcreteType::eFIRST_PHYSX_EXTENSION,
        eREVOLUTE = PxConcreteType::eFIRST_PHYSX_EXTENSION + 1,
        ePRISMATIC = PxConcreteType::eFIRST_PHYSX_EXTENSION + 2,
        eFIXED = PxConcreteType::eFIRST_PHYSX_EXTENSION + 3,
        eDISTANCE = PxConcreteType::eFIRST_PHYSX_EXTENSION + 4,
        eD6 = PxConcreteType::eFIRST_PHYSX_EXTENSION + 5,
    };
};

// What every limit carries; stiffness above 0 makes it a spring instead of a hard stop.
struct PxJointLimitParameters
{
    PxReal restitution = 0;
    PxReal bounceThreshold = 0;
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal contactDistance = 0;
    // Finite, restitution in [0, 1], the rest not negative.
    bool isValid() const;
};

struct PxJointAngularLimitPair : PxJointLimitParameters
{
    PxReal upper;
    PxReal lower;
    // A negative contact distance takes the smaller of 0.1 and 0.49 of the range.
    PxJointAngularLimitPair(PxReal lowerLimit, PxReal upperLimit, PxReal contactDist = -1.0f);
    bool isValid() const;
};

// The limited linear axes stay within [-value, value] along their frame axes.
struct PxJointLinearLimit : PxJointLimitParameters
{
    PxReal value;
    // A negative contact distance takes 0.01.
    explicit PxJointLinearLimit(PxReal extent, PxReal contactDist = -1.0f);
    // Finite and above 0.
    bool isValid() const;
};

// The swing cone: the swing about y within [-yAngle, yAngle], about z within [-zAngle, zAngle].
struct PxJointLimitCone : PxJointLimitParameters
{
    PxReal yAngle;
    PxReal zAngle;
    // A negative contact distance takes the smaller of 0.1 and 0.49 of the smaller angle.
    PxJointLimitCone(PxReal yLimitAngle, PxReal zLimitAngle, PxReal contactDist = -1.0f);
    // Each angle in (0, pi).
    bool isValid() const;
};

// The constraint of a joint, as the solver sees it: the forces of the last step and the flags.
class PxConstraint : public PxBase
{
public:
    const char* getConcreteTypeName() const override { return "PxConstraint"; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eCONSTRAINT; }
    // The joint's: released with it.
    void release() override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    PxU32 getFlags() const;
    // Force and torque the constraint applied to actor 0 in the last step it was solved (zero before).
    void getForce(PxVec3& linear, PxVec3& angular) const;
    void setMinResponseThreshold(PxReal threshold);
    PxReal getMinResponseThreshold() const;
    // The joint, with its concrete type.
    void* getExternalReference(PxU32& typeID) const;

private:
    friend class PxJoint;
    explicit PxConstraint(physicskit::JointImpl* joint) : m_Joint(joint) {}
    physicskit::JointImpl* m_Joint;
};

class PxJoint : public PxBase
{
public:
    // Leaves the scene's world and frees the joint with its constraint.
    void release() override;
    // Two different actors, at least one of them a dynamic actor; null is the world.
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    // The frame on the actor, relative to the actor (to the world for a null actor); refused unless it is a valid
    // local pose.
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose);
    // A valid transform within kMaxFrameOffset of the origin on every axis: Bullet's corrections of a joint set far
    // past that overflow single precision.
    static constexpr PxReal kMaxFrameOffset = 1e15f;
    static bool isValidLocalPose(const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const;
    // Not negative; the largest float never breaks.
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const;
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxU32 getConstraintFlags() const;
    PxConstraint* getConstraint() const { return m_Constraint; }
    // The scene of the joint's actors, null while it is in none.
    PxScene* getScene() const;

    physicskit::JointImpl* impl() const { return m_Impl; }

protected:
    explicit PxJoint(physicskit::JointImpl* impl);
    ~PxJoint() override;
    physicskit::JointImpl* m_Impl;
    PxConstraint* m_Constraint;
};

struct PxRevoluteJointFlag
{
    enum Enum : PxU32
    {
        eLIMIT_ENABLED = 1,
        eDRIVE_ENABLED = 2,
        eDRIVE_FREESPIN = 4,
    };
};

// Turns about the x axis of its frames. Its angle is frame 1's turn relative to frame 0 about x; the drive turns
// it at the drive velocity with at most the force limit (a torque), and free spin only ever speeds it up.
class PxRevoluteJoint : public PxJoint
{
public:
    // Made by PxRevoluteJointCreate.
    explicit PxRevoluteJoint(physicskit::JointImpl* impl) : PxJoint(impl) {}
    PxConcreteType::Enum getConcreteType() const override
    {
        return static_cast<PxConcreteType::Enum>(PxJointConcreteType::eREVOLUTE);
    }
    const char* getConcreteTypeName() const override { return "PxRevoluteJoint"; }
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const;
    void setDriveVelocity(PxReal velocity);
    PxReal getDriveVelocity() const;
    void setDriveForceLimit(PxReal limit);
    PxReal getDriveForceLimit() const;
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    PxU32 getRevoluteJointFlags() const;
};

struct PxD6Axis
{
    enum Enum : int
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6,
    };
};

struct PxD6Motion
{
    enum Enum : int
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2,
    };
};

struct PxD6Drive
{
    enum Enum : int
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6,
    };
};

struct PxD6JointDriveFlag
{
    enum Enum : PxU32
    {
        eACCELERATION = 1,
    };
};

// A spring toward the drive position: force = stiffness * error + damping * velocity error, at most forceLimit.
struct PxD6JointDrive
{
    PxReal stiffness = 0;
    PxReal damping = 0;
    PxReal forceLimit = PX_MAX_F32;
    PxU32 flags = 0;
    PxD6JointDrive() = default;
    PxD6JointDrive(PxReal driveStiffness, PxReal driveDamping, PxReal driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit),
          flags(isAcceleration ? PxU32(PxD6JointDriveFlag::eACCELERATION) : 0u)
    {
    }
    // Finite and not negative.
    bool isValid() const;
};

// Six degrees of freedom, each locked, limited or free: x, y, z along the frames' axes, twist about x, the two
// swings about y and z. Frame 1 relative to frame 0 measures each. A limit's restitution is the stop's bounce, its
// stiffness and damping soften the stop; the drives are springs toward the drive position (eSLERP one on all three
// angles) whose damping pulls toward the drive velocity, at most forceLimit. Bullet has no projection: its
// tolerances are kept and logged only.
class PxD6Joint : public PxJoint
{
public:
    // Made by PxD6JointCreate.
    explicit PxD6Joint(physicskit::JointImpl* impl) : PxJoint(impl) {}
    PxConcreteType::Enum getConcreteType() const override
    {
        return static_cast<PxConcreteType::Enum>(PxJointConcreteType::eD6);
    }
    const char* getConcreteTypeName() const override { return "PxD6Joint"; }
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const;
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const;
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const;
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const;
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const;
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const;
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const;
    // Not negative.
    void setProjectionLinearTolerance(PxReal tolerance);
    PxReal getProjectionLinearTolerance() const;
    // In [0, pi].
    void setProjectionAngularTolerance(PxReal tolerance);
    PxReal getProjectionAngularTolerance() const;
};

// Holds the two frames together.
class PxFixedJoint : public PxJoint
{
public:
    // Made by PxFixedJointCreate.
    explicit PxFixedJoint(physicskit::JointImpl* impl) : PxJoint(impl) {}
    PxConcreteType::Enum getConcreteType() const override
    {
        return static_cast<PxConcreteType::Enum>(PxJointConcreteType::eFIXED);
    }
    const char* getConcreteTypeName() const override { return "PxFixedJoint"; }
};

struct PxDistanceJointFlag
{
    enum Enum : PxU32
    {
        eMAX_DISTANCE_ENABLED = 2,
        eMIN_DISTANCE_ENABLED = 4,
        eSPRING_ENABLED = 8,
    };
};

// Keeps the distance between the two frames' origins in [min, max] (the ends whose flags are set): past an end
// by more than the tolerance it pulls back, with the spring when that is enabled, else as a hard stop.
class PxDistanceJoint : public PxJoint
{
public:
    // Made by PxDistanceJointCreate.
    explicit PxDistanceJoint(physicskit::JointImpl* impl) : PxJoint(impl) {}
    PxConcreteType::Enum getConcreteType() const override
    {
        return static_cast<PxConcreteType::Enum>(PxJointConcreteType::eDISTANCE);
    }
    const char* getConcreteTypeName() const override { return "PxDistanceJoint"; }
    // The distance between the two frames' origins now.
    PxReal getDistance() const;
    // Each not negative.
    void setMinDistance(PxReal distance);
    PxReal getMinDistance() const;
    void setMaxDistance(PxReal distance);
    PxReal getMaxDistance() const;
    void setTolerance(PxReal tolerance);
    PxReal getTolerance() const;
    void setStiffness(PxReal stiffness);
    PxReal getStiffness() const;
    void setDamping(PxReal damping);
    PxReal getDamping() const;
    void setDistanceJointFlags(PxU32 flags);
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    PxU32 getDistanceJointFlags() const;
};

// Null (with the kit's report) for actors the joint cannot tie or frames that are not valid.
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                           PxRigidActor* actor1, const PxTransform& localFrame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                 PxRigidActor* actor1, const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1);
