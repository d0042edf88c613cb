// The character and configurable joints on game objects: what their stored values become in the kit's D6 joint,
// their clamps, frames with world-space axes and swapped bodies, and both simulated by the kit.
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <cmath>
#include <limits>

namespace {
constexpr float kStep = 0.02f;
constexpr float kQuarterTurn = 1.5707964f;

float Radians(float degrees)
{
    return static_cast<float>(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

SoftJointLimit Limit(float limit, float bounciness = 0, float contactDistance = 0)
{
    return SoftJointLimit{limit, bounciness, contactDistance};
}

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

PxVec3 P(const PxTransform& t)
{
    return t.p;
}
} // namespace

class SixAxisJointTest : public PhysicsSceneTest
{
protected:
    GameObject& MakeBody(const char* name, const Vector3f& position, bool gravity = false)
    {
        GameObject& gameObject = MakeObject(name, position, "Rigidbody", "BoxCollider");
        Find<Rigidbody>(gameObject)->SetUseGravity(gravity);
        return gameObject;
    }
    template <typename T> T& AddJoint(GameObject& gameObject, const char* name)
    {
        return *static_cast<T*>(AddComponentByName(gameObject, name));
    }
    static PxD6Joint& D6(Joint& joint) { return *static_cast<PxD6Joint*>(joint.GetKitJoint()); }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Step(kStep);
    }
};

// ---- character joint ----

TEST_F(SixAxisJointTest, ACharacterJointsDefaultsReachTheKitAsALimitedBallAndSocket)
{
    GameObject& arm = MakeBody("Arm", Vector3f(0, 2, 0));
    auto& joint = AddJoint<CharacterJoint>(arm, "CharacterJoint");
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    PxD6Joint& d6 = D6(joint);
    EXPECT_EQ(d6.getConcreteType(), static_cast<PxConcreteType::Enum>(PxJointConcreteType::eD6));
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        EXPECT_EQ(d6.getMotion(axis), PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        EXPECT_EQ(d6.getMotion(axis), PxD6Motion::eLIMITED);
    const PxJointAngularLimitPair twist = d6.getTwistLimit();
    EXPECT_EQ(twist.lower, Radians(-20));
    EXPECT_EQ(twist.upper, Radians(70));
    EXPECT_EQ(twist.contactDistance, 0.2f);
    const PxJointLimitCone cone = d6.getSwingLimit();
    EXPECT_EQ(cone.yAngle, Radians(40));
    EXPECT_EQ(cone.zAngle, Radians(40));
    EXPECT_EQ(cone.contactDistance, 0.2f);
    EXPECT_EQ(d6.getProjectionAngularTolerance(), Radians(180));
    EXPECT_EQ(d6.getProjectionLinearTolerance(), 0.1f);
    EXPECT_FALSE(d6.getConstraintFlags() & PxConstraintFlag::ePROJECTION);
}

TEST_F(SixAxisJointTest, ACharacterJointsSettersClampAndLockWhereTheirRangesCloseUp)
{
    GameObject& arm = MakeBody("Arm", Vector3f(0, 2, 0));
    auto& joint = AddJoint<CharacterJoint>(arm, "CharacterJoint");
    PxD6Joint& d6 = D6(joint);
    // A swing limit of 1 is 3; of 0 it locks its axis and the cone keeps a quarter turn there.
    joint.SetSwing1Limit(Limit(1));
    EXPECT_EQ(joint.GetSwing1Limit().limit, 3.0f);
    EXPECT_EQ(d6.getSwingLimit().yAngle, Radians(3));
    joint.SetSwing2Limit(Limit(0));
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING2), PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getSwingLimit().zAngle, kQuarterTurn);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLIMITED);
    // A low twist above the high one takes the high value and locks the twist.
    joint.SetLowTwistLimit(Limit(90));
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(d6.getTwistLimit().lower, Radians(70));
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    // A high twist below the low one is raised to it; the range opens again above.
    joint.SetHighTwistLimit(Limit(200));
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 177.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    joint.SetHighTwistLimit(Limit(-300));
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    // Any bounce makes the contact distance 1e-5; a wide stored one is kept in radians.
    joint.SetLowTwistLimit(Limit(-30, 0.5f, 50));
    EXPECT_EQ(d6.getTwistLimit().contactDistance, 1e-5f);
    EXPECT_EQ(d6.getTwistLimit().restitution, 0.5f);
    joint.SetSwing1Limit(Limit(30, 0, 50));
    EXPECT_EQ(d6.getSwingLimit().contactDistance, Radians(50));
    joint.SetSwing1Limit(Limit(30, 2, -1));
    EXPECT_EQ(joint.GetSwing1Limit().bounciness, 1.0f);
    EXPECT_EQ(joint.GetSwing1Limit().contactDistance, 0.0f);
    // Springs and projection.
    joint.SetTwistLimitSpring(SoftJointLimitSpring{-5, std::numeric_limits<float>::infinity()});
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 0.0f);
    EXPECT_EQ(d6.getTwistLimit().damping, 3.4028233e38f);
    joint.SetSwingLimitSpring(SoftJointLimitSpring{20, 2});
    EXPECT_EQ(d6.getSwingLimit().stiffness, 20.0f);
    joint.SetProjectionAngle(200);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    joint.SetProjectionDistance(-1);
    EXPECT_EQ(d6.getProjectionLinearTolerance(), 0.0f);
    joint.SetEnableProjection(true);
    EXPECT_EQ(d6.getConstraintFlags() & PxConstraintFlag::ePROJECTION, PxU32(PxConstraintFlag::ePROJECTION));
}

TEST_F(SixAxisJointTest, ACharacterJointsFrameTakesTheSwingAxisAsItsY)
{
    GameObject& arm = MakeBody("Arm", Vector3f(0, 2, 0));
    auto& joint = AddJoint<CharacterJoint>(arm, "CharacterJoint");
    joint.SetAxis(Vector3f(0, 1, 0));
    joint.SetSwingAxis(Vector3f(0, 0, 1));
    Vector3f anchor, axis, normal;
    joint.CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(0, 1, 0));
    EXPECT_EQ(normal, Vector3f(0, 0, 1));
    // Frame 0's y axis is the swing axis.
    const PxQuat q = joint.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0).q;
    const Quaternionf rotation(q.x, q.y, q.z, q.w);
    const Vector3f y = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    EXPECT_NEAR(y.z, 1.0f, 1e-5f);
}

TEST_F(SixAxisJointTest, ABodyOnACharacterJointPushedHardStopsAtItsSwingLimit)
{
    GameObject& bell = MakeBody("Bell", Vector3f(0, 2, 0));
    auto& joint = AddJoint<CharacterJoint>(bell, "CharacterJoint");
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    SoftJointLimit swing = Limit(25);
    joint.SetSwing1Limit(swing);
    joint.SetSwing2Limit(swing);
    Rigidbody& body = *Find<Rigidbody>(bell);
    float largest = 0;
    for (int i = 0; i < 150; ++i) {
        // Sideways below the pivot: a swing about the frame's z axis (the twist axis is x).
        body.AddForce(Vector3f(40, 0, 0), 0);
        Steps(1);
        const Vector3f up = RotateVectorByQuat(TransformOf(bell).GetRotation(), Vector3f(0, 1, 0));
        largest = std::max(largest, std::acos(std::min(1.0f, up.y)));
    }
    EXPECT_NEAR(largest, Radians(25), Radians(3));
}

// ---- configurable joint ----

TEST_F(SixAxisJointTest, ANewConfigurableJointIsFreeWithDrivesThatDoNothing)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 2, 0));
    auto& joint = AddJoint<ConfigurableJoint>(box, "ConfigurableJoint");
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    PxD6Joint& d6 = D6(joint);
    for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis)
        EXPECT_EQ(d6.getMotion(static_cast<PxD6Axis::Enum>(axis)), PxD6Motion::eFREE) << axis;
    for (PxD6Drive::Enum drive : {PxD6Drive::eX, PxD6Drive::eY, PxD6Drive::eZ, PxD6Drive::eTWIST, PxD6Drive::eSWING}) {
        EXPECT_EQ(d6.getDrive(drive).stiffness, 0.0f);
        EXPECT_EQ(d6.getDrive(drive).damping, 0.0f);
        EXPECT_EQ(d6.getDrive(drive).forceLimit, 3.4028235e38f);
    }
    EXPECT_FALSE(d6.getConstraintFlags() & PxConstraintFlag::ePROJECTION);
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(SixAxisJointTest, AConfigurableJointsLimitsLockWhatTheyCloseAndClampWhatTheyKeep)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 2, 0));
    auto& joint = AddJoint<ConfigurableJoint>(box, "ConfigurableJoint");
    PxD6Joint& d6 = D6(joint);
    joint.SetXMotion(1);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED) << "a limited axis without a limit locks";
    joint.SetLinearLimit(Limit(0.0005f));
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLIMITED);
    EXPECT_EQ(d6.getLinearLimit().value, 0.001f);
    EXPECT_EQ(d6.getLinearLimit().contactDistance, 0.2f);
    // Angular Y limited with a limit of 0 locks swing 1; the cone gets a quarter turn there.
    joint.SetAngularYMotion(1);
    joint.SetAngularZLimit(Limit(30));
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getSwingLimit().yAngle, kQuarterTurn);
    EXPECT_EQ(d6.getSwingLimit().zAngle, Radians(30));
    EXPECT_EQ(d6.getSwingLimit().bounceThreshold, 0.5f);
    joint.SetAngularYLimit(Limit(1));
    EXPECT_EQ(joint.GetAngularYLimit().limit, 3.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLIMITED);
    // Twist ends equal with the twist limited lock it; the contact distance fits the range.
    joint.SetAngularXMotion(1);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    joint.SetLowAngularXLimit(Limit(-5));
    joint.SetHighAngularXLimit(Limit(5));
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    EXPECT_EQ(d6.getTwistLimit().lower, Radians(-5));
    EXPECT_EQ(d6.getTwistLimit().contactDistance, Radians(5) - Radians(-5));
    joint.SetLowAngularXLimit(Limit(30));
    EXPECT_EQ(joint.GetLowAngularXLimit().limit, 5.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
}

TEST_F(SixAxisJointTest, AConfigurableJointSendsTheDrivesOfItsRotationModeAndItsTargets)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 2, 0));
    auto& joint = AddJoint<ConfigurableJoint>(box, "ConfigurableJoint");
    PxD6Joint& d6 = D6(joint);
    const JointDrive drive{10, 1, 50};
    joint.SetSlerpDrive(drive);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eSLERP).stiffness, 0.0f) << "mode 0 leaves the slerp drive alone";
    joint.SetAngularXDrive(drive);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eTWIST).stiffness, 10.0f);
    joint.SetAngularYZDrive(JointDrive{-1, 2, -3});
    EXPECT_EQ(joint.GetAngularYZDrive().positionSpring, 0.0f);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eSWING).damping, 2.0f);
    joint.SetRotationDriveMode(1);
    // The slerp drive only: the twist drive keeps what it had.
    joint.SetAngularXDrive(JointDrive{99, 1, 50});
    EXPECT_EQ(d6.getDrive(PxD6Drive::eTWIST).stiffness, 10.0f);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eSLERP).forceLimit, 50.0f);
    joint.SetProjectionMode(2);
    EXPECT_FALSE(d6.getConstraintFlags() & PxConstraintFlag::ePROJECTION);
    joint.SetProjectionMode(1);
    EXPECT_TRUE(d6.getConstraintFlags() & PxConstraintFlag::ePROJECTION);
    // Targets change only their part of the drive pose or velocities.
    joint.SetTargetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    joint.SetTargetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(d6.getDrivePosition().q.y, 0.6f);
    EXPECT_EQ(d6.getDrivePosition().p.z, 3.0f);
    joint.SetTargetRotation(Quaternionf(std::nanf(""), 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(d6.getDrivePosition().q.w, 1.0f);
    EXPECT_EQ(d6.getDrivePosition().p.y, 2.0f);
    joint.SetTargetAngularVelocity(Vector3f(0, 0, 4));
    joint.SetTargetVelocity(Vector3f(-std::numeric_limits<float>::infinity(), 1, 0));
    PxVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    EXPECT_EQ(linear.x, -3.4028233e38f);
    EXPECT_EQ(angular.z, 4.0f);
}

TEST_F(SixAxisJointTest, AConfigurableJointsFramesKeepWorldAxesAndMatchSwappedBodies)
{
    GameObject& box = MakeBody("Box", Vector3f(1, 2, 0));
    TransformOf(box).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), kQuarterTurn));
    auto& joint = AddJoint<ConfigurableJoint>(box, "ConfigurableJoint");
    Vector3f anchor, axis, normal;
    joint.CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_NEAR(axis.y, 1.0f, 1e-5f) << "local axes turn with the body";
    joint.SetConfiguredInWorldSpace(true);
    joint.CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
    // Swapped: the own body is actor 1, and frame 1 is on it, frame 0 in the world at the anchor.
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    joint.SetSwapBodies(true);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    joint.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, nullptr);
    EXPECT_EQ(actor1, Find<Rigidbody>(box)->GetActor());
    auto expectMatched = [&] {
        const PxVec3 world = P(joint.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0));
        const PxVec3 local = P(joint.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1));
        EXPECT_NEAR(world.x, 1.0f, 1e-5f);
        EXPECT_NEAR(world.y, 2.5f, 1e-5f);
        EXPECT_NEAR(local.x, 0.5f, 1e-5f);
        EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    };
    expectMatched();
    joint.SetSecondaryAxis(Vector3f(0, 0, 1));
    expectMatched();
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    expectMatched();
    // Made again with nothing changed, the frames stay matched too.
    joint.SetSwapBodies(true);
    expectMatched();
    // And the held body stays put under gravity.
    Find<Rigidbody>(box)->SetUseGravity(true);
    joint.SetXMotion(0), joint.SetYMotion(0), joint.SetZMotion(0);
    Steps(50);
    EXPECT_NEAR(TransformOf(box).GetPosition().y, 2.0f, 0.02f);
}

TEST_F(SixAxisJointTest, AConfigurableJointsLinearDriveSettlesAtItsTarget)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 2, 0));
    auto& joint = AddJoint<ConfigurableJoint>(box, "ConfigurableJoint");
    joint.SetYMotion(0), joint.SetZMotion(0);
    joint.SetXDrive(JointDrive{40, 8, 1000});
    joint.SetTargetPosition(Vector3f(0.5f, 0, 0));
    Steps(300);
    // The target is frame 1's place in frame 0: the world's anchor seen from the body.
    const Vector3f position = TransformOf(box).GetPosition();
    EXPECT_NEAR(-position.x, 0.5f, 0.02f);
    EXPECT_NEAR(position.y, 2.0f, 0.01f);
}
