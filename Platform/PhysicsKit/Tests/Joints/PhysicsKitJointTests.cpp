// The kit's joints simulated by Bullet: limits, drives and springs hold where the kit's conventions say, broken
// joints reach the event callback with their forces, and joints outlive the actors they tie.
#include "Platform/PhysicsKit/PhysicsKitJoints.h"
#include "Platform/PhysicsKit/Tests/Support/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr float kStep = 1.0f / 50;
constexpr float kDegree = 3.14159265f / 180;

class BreakRecorder : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            breaks.push_back(constraints[i]);
    }
    void onWake(PxRigidActor**, PxU32) override {}
    void onSleep(PxRigidActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    std::vector<PxConstraintInfo> breaks;
};

// The turn about x of a rotation that turns only about x.
float TwistOf(const PxQuat& q)
{
    return 2.0f * std::atan2(q.x, q.w);
}

float Distance(const PxVec3& a, const PxVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
} // namespace

class PhysicsKitJointTest : public kit_test_support::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        m_Scene->setSimulationEventCallback(&m_Breaks);
    }
    // A 1 m cube of the given mass, in the scene, without gravity unless asked.
    PxRigidDynamic* Cube(const PxVec3& position, float mass = 1.0f, bool gravity = false)
    {
        PxRigidDynamic* body = m_Physics->createRigidDynamic(PxTransform(position));
        body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *m_Material);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, mass);
        body->setAngularDamping(0);
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !gravity);
        m_Scene->addActor(*body);
        return body;
    }
    // Steps with the body pushed by a torque before each step.
    void StepWithTorque(PxRigidDynamic& body, const PxVec3& torque, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            body.addTorque(torque);
            Step(kStep, 1);
        }
    }

    BreakRecorder m_Breaks;
};

// The world as actor 0 and the body as actor 1: the kit's angle is the body's own turn about x.
TEST_F(PhysicsKitJointTest, ARevoluteLimitStopsTheBodyAtEitherEndWithinTwoDegrees)
{
    struct Case
    {
        const char* name;
        float torque;
        float expected;
    };
    const Case cases[] = {{"upper", 20.0f, 0.7f}, {"lower", -20.0f, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
        PxRevoluteJoint* joint =
            PxRevoluteJointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        joint->setLimit(PxJointAngularLimitPair(-0.5f, 0.7f));
        joint->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
        StepWithTorque(*body, PxVec3(c.torque, 0, 0), 150);
        EXPECT_NEAR(TwistOf(body->getGlobalPose().q), c.expected, 2 * kDegree);
        // The pivot stays where the world frame put it.
        EXPECT_LT(Distance(body->getGlobalPose().p, PxVec3(0, 2, 0)), 0.01f);
        joint->release();
        body->release();
    }
}

TEST_F(PhysicsKitJointTest, ARevoluteDriveTurnsAtItsVelocityAndFreeSpinNeverBrakes)
{
    PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
    PxRevoluteJoint* joint =
        PxRevoluteJointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
    joint->setDriveVelocity(2.0f);
    joint->setDriveForceLimit(100.0f);
    joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    Step(kStep, 30);
    EXPECT_NEAR(body->getAngularVelocity().x, 2.0f, 0.05f);
    // No faster than the body may turn.
    joint->setDriveVelocity(1e30f);
    Step(kStep, 10);
    EXPECT_NEAR(body->getAngularVelocity().x, body->getMaxAngularVelocity(), 0.05f);
    joint->setDriveVelocity(2.0f);
    // A drive of too little force cannot hold the body against a larger torque.
    joint->setDriveForceLimit(1.0f);
    StepWithTorque(*body, PxVec3(-5, 0, 0), 30);
    EXPECT_LT(body->getAngularVelocity().x, 0.0f);
    // Spun faster than the drive, a free-spinning drive lets it go on at its own speed.
    joint->setDriveForceLimit(100.0f);
    joint->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, true);
    body->setAngularVelocity(PxVec3(5, 0, 0));
    Step(kStep, 10);
    EXPECT_NEAR(body->getAngularVelocity().x, 5.0f, 0.05f);
    joint->release();
}

TEST_F(PhysicsKitJointTest, AD6TwistDriveTurnsTheBodyToTheDrivePositionWhileTheOtherAxesStayLocked)
{
    PxRigidDynamic* body = Cube(PxVec3(0, 2, 0), 1.0f, true);
    PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    joint->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(50.0f, 5.0f, PX_MAX_F32));
    const float target = 0.6f;
    joint->setDrivePosition(PxTransform(PxVec3(), PxQuat(std::sin(target / 2), 0, 0, std::cos(target / 2))));
    Step(kStep, 200);
    EXPECT_NEAR(TwistOf(body->getGlobalPose().q), target, 2 * kDegree);
    // Gravity pulls, the locked linear axes hold.
    EXPECT_LT(Distance(body->getGlobalPose().p, PxVec3(0, 2, 0)), 0.01f);
    // Limited to a narrower range than the drive asks, the twist stops at the limit.
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    joint->setTwistLimit(PxJointAngularLimitPair(-0.2f, 0.3f));
    body->wakeUp();
    Step(kStep, 200);
    EXPECT_NEAR(TwistOf(body->getGlobalPose().q), 0.3f, 2 * kDegree);
    joint->release();
}

// The tilt of a body's x axis away from the world's x axis.
float TiltOf(const PxQuat& q)
{
    // The x component of the turned x axis: 1 - 2 (y^2 + z^2).
    const float x = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, x)));
}

TEST_F(PhysicsKitJointTest, AD6SwingConeStopsAHardPushedBodyAtEachAngleWithinThreeDegrees)
{
    struct Case
    {
        const char* name;
        PxVec3 torque;
        float expected;
    };
    const float y = 0.35f, z = 0.6f;
    const Case cases[] = {{"about y", PxVec3(0, 30, 0), y}, {"about z", PxVec3(0, 0, -30), z}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
        PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
        ASSERT_NE(joint, nullptr);
        for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
            joint->setMotion(axis, PxD6Motion::eLIMITED);
        joint->setTwistLimit(PxJointAngularLimitPair(-0.1f, 0.1f));
        joint->setSwingLimit(PxJointLimitCone(y, z));
        EXPECT_EQ(joint->getSwingLimit().yAngle, y);
        StepWithTorque(*body, c.torque, 150);
        EXPECT_NEAR(TiltOf(body->getGlobalPose().q), c.expected, 3 * kDegree);
        EXPECT_LT(Distance(body->getGlobalPose().p, PxVec3(0, 2, 0)), 0.01f);
        joint->release();
        body->release();
    }
    // A cone of no angle or of half a turn is refused and the one set stays.
    PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
    PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(), body, PxTransform());
    joint->setSwingLimit(PxJointLimitCone(0, 0.5f));
    joint->setSwingLimit(PxJointLimitCone(0.5f, 3.1415927f));
    EXPECT_FLOAT_EQ(joint->getSwingLimit().yAngle, 1.5707964f);
    joint->release();
}

TEST_F(PhysicsKitJointTest, AD6LinearLimitStopsTheSlideAndALinearDriveSettlesAtItsTarget)
{
    // Pushed along x, a slide limited to 0.3 stops there.
    PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
    PxD6Joint* joint = PxD6JointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
    joint->setMotion(PxD6Axis::eX, PxD6Motion::eLIMITED);
    joint->setLinearLimit(PxJointLinearLimit(0.3f, 0.01f));
    for (int i = 0; i < 100; ++i) {
        body->addForce(PxVec3(20, 0, 0));
        Step(kStep, 1);
    }
    EXPECT_NEAR(body->getGlobalPose().p.x, 0.3f, 0.01f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 2.0f, 0.01f);
    // A drive toward 0.5 along a free x, held by its damping to a standstill there.
    joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
    joint->setDrive(PxD6Drive::eX, PxD6JointDrive(40.0f, 8.0f, PX_MAX_F32));
    joint->setDrivePosition(PxTransform(PxVec3(0.5f, 0, 0)));
    body->wakeUp();
    Step(kStep, 300);
    EXPECT_NEAR(body->getGlobalPose().p.x, 0.5f, 0.02f);
    EXPECT_NEAR(body->getLinearVelocity().x, 0.0f, 0.01f);
    // A drive velocity moves it along at about that speed once the spring lets go.
    joint->setDrive(PxD6Drive::eX, PxD6JointDrive(0.0f, 50.0f, PX_MAX_F32));
    joint->setDriveVelocity(PxVec3(1, 0, 0), PxVec3(0, 0, 0));
    body->wakeUp();
    Step(kStep, 50);
    EXPECT_NEAR(body->getLinearVelocity().x, 1.0f, 0.1f);
    PxVec3 linear, angular;
    joint->getDriveVelocity(linear, angular);
    EXPECT_EQ(linear.x, 1.0f);
    // And an angular one turns it about x at that rate.
    joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    joint->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 50.0f, PX_MAX_F32));
    joint->setDriveVelocity(PxVec3(0, 0, 0), PxVec3(1, 0, 0));
    Step(kStep, 50);
    EXPECT_NEAR(body->getAngularVelocity().x, 1.0f, 0.1f);
    // No limit of no length.
    joint->setLinearLimit(PxJointLinearLimit(0, 0.01f));
    EXPECT_EQ(joint->getLinearLimit().value, 0.3f);
    joint->release();
}

// A body held at a point off its centre of mass: the kit's frames follow Bullet's mass frames.
TEST_F(PhysicsKitJointTest, AFixedJointHoldsABodyAgainstGravityAtAFrameOffItsCentre)
{
    PxRigidDynamic* body = Cube(PxVec3(1, 3, 0), 2.0f, true);
    body->setCMassLocalPose(PxTransform(PxVec3(0.25f, 0, 0)));
    PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, body, PxTransform(PxVec3(-0.5f, 0, 0)), nullptr,
                                             PxTransform(PxVec3(0.5f, 3, 0)));
    Step(kStep, 100);
    EXPECT_LT(Distance(body->getGlobalPose().p, PxVec3(1, 3, 0)), 0.02f);
    EXPECT_LT(std::fabs(body->getGlobalPose().q.z), 0.01f);
    // The constraint carries the weight: 2 kg at 9.81 m/s^2.
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_NEAR(std::fabs(force.y), 19.62f, 0.5f);
    EXPECT_TRUE(m_Breaks.breaks.empty());
    joint->release();
}

TEST_F(PhysicsKitJointTest, ADistanceJointKeepsItsRangeHardOrWithItsSpring)
{
    struct Case
    {
        const char* name;
        PxU32 flags;
        float stiffness;
        // How far the 1 kg body hangs below the 2 m range: none for a hard stop, m g / k for the spring.
        float expectedStretch;
    };
    const Case cases[] = {
        {"hard", PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 0, 0},
        {"spring", PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED, 100, 0.0981f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxRigidDynamic* body = Cube(PxVec3(0, 4, 0), 1.0f, true);
        PxDistanceJoint* joint =
            PxDistanceJointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 5, 0)), body, PxTransform());
        joint->setMaxDistance(2.0f);
        joint->setTolerance(0.0f);
        joint->setStiffness(c.stiffness);
        joint->setDamping(c.stiffness > 0 ? 10.0f : 0.0f);
        joint->setDistanceJointFlags(c.flags);
        // Free inside the range: it falls a metre first.
        Step(kStep, 10);
        EXPECT_LT(body->getGlobalPose().p.y, 3.9f);
        Step(kStep, 250);
        EXPECT_NEAR(joint->getDistance(), 2.0f + c.expectedStretch, 0.02f);
        joint->release();
        body->release();
    }
}

TEST_F(PhysicsKitJointTest, AJointPastItsBreakForceBreaksOnceAndIsReportedAtTheFetch)
{
    PxRigidDynamic* body = Cube(PxVec3(0, 3, 0), 2.0f, true);
    PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, body, PxTransform(), nullptr, PxTransform(PxVec3(0, 3, 0)));
    joint->setBreakForce(10.0f, PX_MAX_F32);
    Step(kStep, 1);
    ASSERT_EQ(m_Breaks.breaks.size(), 1u);
    const PxConstraintInfo& info = m_Breaks.breaks[0];
    EXPECT_EQ(info.constraint, joint->getConstraint());
    EXPECT_EQ(info.externalReference, joint);
    EXPECT_EQ(info.type, PxU32(PxJointConcreteType::eFIXED));
    PxU32 type = 0;
    EXPECT_EQ(joint->getConstraint()->getExternalReference(type), joint);
    EXPECT_EQ(type, PxU32(PxJointConcreteType::eFIXED));
    EXPECT_TRUE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_GT(std::sqrt(force.x * force.x + force.y * force.y + force.z * force.z), 10.0f);
    // Broken, it holds nothing and is not reported again.
    Step(kStep, 25);
    EXPECT_LT(body->getGlobalPose().p.y, 2.0f);
    EXPECT_EQ(m_Breaks.breaks.size(), 1u);
    joint->release();
}

TEST_F(PhysicsKitJointTest, ATorquePastTheBreakTorqueBreaksAHingeThatTheLargestFloatsKeep)
{
    PxRigidDynamic* body = Cube(PxVec3(0, 2, 0));
    PxRevoluteJoint* joint =
        PxRevoluteJointCreate(*m_Physics, nullptr, PxTransform(PxVec3(0, 2, 0)), body, PxTransform());
    // A torque about y, which the hinge's locked axes resist.
    joint->setBreakForce(PX_MAX_F32, PX_MAX_F32);
    StepWithTorque(*body, PxVec3(0, 50, 0), 10);
    EXPECT_TRUE(m_Breaks.breaks.empty());
    joint->setBreakForce(PX_MAX_F32, 20.0f);
    StepWithTorque(*body, PxVec3(0, 50, 0), 2);
    ASSERT_EQ(m_Breaks.breaks.size(), 1u);
    EXPECT_EQ(m_Breaks.breaks[0].type, PxU32(PxJointConcreteType::eREVOLUTE));
    joint->release();
}

TEST_F(PhysicsKitJointTest, AJointLetsGoOfAReleasedActorAndRefusesWhatItCannotTie)
{
    PxRigidDynamic* a = Cube(PxVec3(0, 2, 0), 1.0f, true);
    PxRigidDynamic* b = Cube(PxVec3(0, 4, 0), 1.0f, true);
    PxFixedJoint* joint = PxFixedJointCreate(*m_Physics, a, PxTransform(), b, PxTransform(PxVec3(0, -2, 0)));
    EXPECT_EQ(joint->getScene(), m_Scene);
    Step(kStep, 5);
    // The released actor's slot becomes the world: the other body is now held where the frame says.
    b->release();
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = a;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, a);
    EXPECT_EQ(actor1, nullptr);
    Step(kStep, 5);
    m_Errors.reports.clear();
    joint->setActors(a, a);
    joint->setActors(nullptr, nullptr);
    joint->getConstraint()->release();
    EXPECT_EQ(m_Errors.reports.size(), 3u);
    EXPECT_EQ(PxRevoluteJointCreate(*m_Physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, a);
    // Without its actor in a scene the joint leaves the world; a's release leaves it tying nothing.
    a->release();
    EXPECT_EQ(joint->getScene(), nullptr);
    Step(kStep, 1);
    joint->release();
}
