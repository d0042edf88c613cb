// Joints on game objects: the base's frames, connection and release, the hinge's kit settings and kinds, the
// fixed and spring joints, broken joints through "OnJointBreak", and the constant force, simulated by the kit.
#include "Runtime/Foundation/Math/VectorRotation.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace joint_tests {
constexpr float kStep = 0.02f;
constexpr float kMaxFloat = 3.4028235e38f;

struct BreakMessage
{
    std::string receiver;
    float force = 0;
    bool destroyForbidden = false;
};
std::vector<BreakMessage> g_Breaks;
std::function<void(Component&)> g_OnBreak;

void RecordBreak(Component* component, int, MessageData& data)
{
    BreakMessage message;
    message.receiver = component->GetName();
    std::memcpy(&message.force, &data.value, sizeof(message.force));
    message.destroyForbidden = IsImmediateDestroyForbidden();
    g_Breaks.push_back(message);
    if (g_OnBreak)
        g_OnBreak(*component);
}

float Radians(float degrees)
{
    return static_cast<float>(double(degrees) / 360.0 * 2.0 * double(3.1415927f));
}

class JointTest : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        g_Breaks.clear();
        g_OnBreak = nullptr;
        PhysicsSceneTest::SetUp();
        Behaviour::InitializeClass();
    }
    void TearDown() override
    {
        g_OnBreak = nullptr;
        PhysicsSceneTest::TearDown();
        Behaviour::CleanupClass();
    }
    void RegisterMoreMessages() override
    {
        RegisterMessageCallback(Transform::kClassID, kOnJointBreak, &RecordBreak, kMessageParameterFloat);
    }

    // A 1 m box body at the position; the joint is added once it stands there, as a joint added at run time.
    GameObject& MakeBody(const char* name, const Vector3f& position, bool gravity = true)
    {
        GameObject& gameObject = MakeObject(name, position, "Rigidbody", "BoxCollider");
        Find<Rigidbody>(gameObject)->SetUseGravity(gravity);
        return gameObject;
    }
    template <typename T> T& AddJoint(GameObject& gameObject, const char* name)
    {
        return *static_cast<T*>(AddComponentByName(gameObject, name));
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Step(kStep);
    }
    static PxRevoluteJoint* Revolute(Joint& joint) { return static_cast<PxRevoluteJoint*>(joint.GetKitJoint()); }
    static PxD6Joint* D6(Joint& joint) { return static_cast<PxD6Joint*>(joint.GetKitJoint()); }
};

// ---- the base ----

TEST_F(JointTest, ANewJointNeverBreaksAndConnectsToTheWorldAtItsAnchor)
{
    GameObject& door = MakeBody("Door", Vector3f(1, 2, 3));
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    float force = 0, torque = 0;
    hinge.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, kMaxFloat);
    EXPECT_EQ(torque, kMaxFloat);
    EXPECT_EQ(hinge.GetKitJoint()->userData, static_cast<Joint*>(&hinge));
    // Auto-configured: the connected anchor is the anchor's world point, and frame 1 sits there in the world.
    hinge.SetAnchor(Vector3f(0.5f, 0, 0));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector3f(1.5f, 2, 3));
    const PxTransform frame1 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    EXPECT_EQ(Vector3f(frame1.p.x, frame1.p.y, frame1.p.z), Vector3f(1.5f, 2, 3));
    // With a connected body the connected anchor is that point in the body's space.
    GameObject& post = MakeBody("Post", Vector3f(4, 2, 3));
    hinge.SetConnectedBody(Find<Rigidbody>(post)->GetInstanceID());
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector3f(-2.5f, 0, 0));
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    hinge.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, Find<Rigidbody>(door)->GetActor());
    EXPECT_EQ(actor1, Find<Rigidbody>(post)->GetActor());
}

TEST_F(JointTest, ConnectingAJointToItsOwnBodyIsRefusedAndTheJointIsMadeAgain)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 2, 0));
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    const size_t made = CountPhysicsKitCalls("PxRevoluteJointCreate");
    hinge.SetConnectedBody(Find<Rigidbody>(door)->GetInstanceID());
    EXPECT_EQ(CountReports("It is illegal for a joint to connect a rigid body to itself."), 1u);
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
    EXPECT_EQ(CountPhysicsKitCalls("PxRevoluteJointCreate"), made + 1);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
}

TEST_F(JointTest, TheBaseHingeSpaceAndPreprocessingReachTheKit)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 0, 0));
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    Vector3f anchor, axis, normal;
    hinge.CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
    // A zero axis falls back to x; a normal along the axis to a fixed perpendicular.
    hinge.SetAxis(Vector3f(0, 0, 0));
    hinge.SetAnchor(Vector3f(2, 0, 0));
    hinge.CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_NEAR(Dot(axis, normal), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-6f);

    // Frames that are not finite are not handed over, and the pair the kit has stays together.
    const PxTransform frame0 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform frame1 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    hinge.SetAnchor(Vector3f(std::nanf(""), 0, 0));
    EXPECT_EQ(CountReports("Infinity or NaN floating point numbers (or numbers too large) appear when calculating "
                           "the frames of a Joint"),
              1u);
    EXPECT_EQ(hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0).p, frame0.p);
    EXPECT_EQ(hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1).p, frame1.p);
    EXPECT_EQ(CountReports("invalid parameter"), 0u);

    hinge.SetEnablePreprocessing(false);
    EXPECT_TRUE(hinge.GetKitJoint()->getConstraintFlags() & PxConstraintFlag::eDISABLE_PREPROCESSING);
    EXPECT_EQ(hinge.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 1e-8f);
    hinge.SetEnablePreprocessing(true);
    EXPECT_FALSE(hinge.GetKitJoint()->getConstraintFlags() & PxConstraintFlag::eDISABLE_PREPROCESSING);
    EXPECT_EQ(hinge.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 0.0f);
}

TEST_F(JointTest, DeactivatingReleasesTheKitJointAndWakesBothBodiesAndActivatingMakesItAgain)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 2, 0), false);
    GameObject& post = MakeBody("Post", Vector3f(2, 2, 0), false);
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    hinge.SetConnectedBody(Find<Rigidbody>(post)->GetInstanceID());
    hinge.SetBreakForce(50.0f);
    for (GameObject* gameObject : {&door, &post})
        Find<Rigidbody>(*gameObject)->Sleep();
    hinge.Deactivate(kDeactivateNormal);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_TRUE(hinge.AreFramesDirty());
    EXPECT_FALSE(Find<Rigidbody>(door)->IsSleeping());
    EXPECT_FALSE(Find<Rigidbody>(post)->IsSleeping());
    for (const std::string& live : ReportLivePhysicsKitObjects())
        EXPECT_NE(live, "PxRevoluteJoint");
    hinge.AwakeAfterLoad(kAwakeActivation);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    float force = 0, torque = 0;
    hinge.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 50.0f);
}

// A scene's objects are deleted in any order: a joint deleted after its game object and its bodies' game objects
// must not look at them (the address flavour sees it when it does).
TEST_F(JointTest, AJointDeletedAfterItsGameObjectsReleasesItsKitJointAlone)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 2, 0), false);
    GameObject& post = MakeBody("Post", Vector3f(2, 2, 0), false);
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    hinge.SetConnectedBody(Find<Rigidbody>(post)->GetInstanceID());
    std::vector<Object*> components;
    for (GameObject* gameObject : {&door, &post})
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            components.push_back(&gameObject->GetComponentAtIndex(i));
    DeleteObject(&door);
    DeleteObject(&post);
    DeleteObject(&hinge);
    for (const std::string& live : ReportLivePhysicsKitObjects())
        EXPECT_NE(live, "PxRevoluteJoint");
    for (Object* component : components)
        if (component != &hinge)
            DeleteObject(component);
}

// ---- the hinge ----

TEST_F(JointTest, HingeLimitsReachTheKitNegatedInRadiansWithTheirContactDistance)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 2, 0));
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    JointLimits limits;
    limits.min = -30;
    limits.max = 60;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    PxJointAngularLimitPair kit = Revolute(hinge)->getLimit();
    EXPECT_EQ(kit.lower, Radians(-60));
    EXPECT_EQ(kit.upper, Radians(30));
    EXPECT_EQ(kit.contactDistance, 0.2f);
    EXPECT_TRUE(Revolute(hinge)->getRevoluteJointFlags() & PxRevoluteJointFlag::eLIMIT_ENABLED);
    limits.bounciness = 0.5f;
    hinge.SetLimits(limits);
    kit = Revolute(hinge)->getLimit();
    EXPECT_EQ(kit.contactDistance, 1e-5f);
    EXPECT_EQ(kit.restitution, 0.5f);
    // Stored out of order or not a number, the limits are put right before the kit sees them.
    limits.min = 40;
    limits.max = std::nanf("");
    limits.bounciness = std::nanf("");
    hinge.SetLimits(limits);
    EXPECT_EQ(hinge.GetLimits().min, 0.0f);
    EXPECT_EQ(hinge.GetLimits().max, 40.0f);
    EXPECT_EQ(Revolute(hinge)->getLimit().lower, Radians(-40));
    EXPECT_EQ(Revolute(hinge)->getLimit().restitution, 0.0f);
}

TEST_F(JointTest, TheSpringMakesTheHingeAD6JointAndTheMotorARevoluteOneKeepingFramesAndBreakSettings)
{
    GameObject& door = MakeBody("Door", Vector3f(0, 2, 0));
    auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
    hinge.SetAnchor(Vector3f(0.5f, 0, 0));
    hinge.SetBreakForce(30.0f);
    const PxTransform frame0 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform frame1 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    const auto expectKept = [&] {
        const PxTransform now0 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
        const PxTransform now1 = hinge.GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
        EXPECT_EQ(now0.p, frame0.p);
        EXPECT_EQ(now1.p, frame1.p);
        float force = 0, torque = 0;
        hinge.GetKitJoint()->getBreakForce(force, torque);
        EXPECT_EQ(force, 30.0f);
    };
    JointSpring spring;
    spring.spring = 40;
    spring.damper = 3;
    spring.targetPosition = 90;
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    ASSERT_TRUE(hinge.UsesD6());
    expectKept();
    const PxTransform drive = D6(hinge)->getDrivePosition();
    EXPECT_NEAR(drive.q.x, std::sin(-3.14159265f / 4), 1e-6f);
    EXPECT_NEAR(drive.q.w, std::cos(-3.14159265f / 4), 1e-6f);
    EXPECT_EQ(drive.q.y, 0.0f);
    EXPECT_EQ(drive.q.z, 0.0f);
    const PxD6JointDrive twist = D6(hinge)->getDrive(PxD6Drive::eTWIST);
    EXPECT_EQ(twist.stiffness, 40.0f);
    EXPECT_EQ(twist.damping, 3.0f);
    EXPECT_EQ(twist.forceLimit, kMaxFloat);
    EXPECT_EQ(twist.flags, 0u);
    EXPECT_EQ(D6(hinge)->getMotion(PxD6Axis::eTWIST), PxD6Motion::eFREE);
    EXPECT_EQ(D6(hinge)->getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    hinge.SetUseMotor(true);
    EXPECT_FALSE(hinge.UsesD6());
    expectKept();
    EXPECT_TRUE(Revolute(hinge)->getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED);
    // Neither in effect: the kit joint stays as it is.
    hinge.SetUseSpring(false);
    hinge.SetUseMotor(false);
    EXPECT_FALSE(hinge.UsesD6());
    EXPECT_FALSE(Revolute(hinge)->getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED);
}

// Simulated: the hinge turns about the joint's axis; a limit stops it at max, the spring takes it to its target
// and the motor turns it at its speed, each read back through the angle and velocity.
TEST_F(JointTest, APushedHingeStopsAtItsLimitItsSpringReachesTheTargetAndItsMotorTurnsAtItsSpeed)
{
    struct Case
    {
        const char* name;
        std::function<void(HingeJoint&)> setUp;
        float torque;
        float angle;
        float velocity;
    };
    const Case cases[] = {
        {"limit",
         [](HingeJoint& hinge) {
             JointLimits limits;
             limits.max = 60;
             hinge.SetLimits(limits);
             hinge.SetUseLimits(true);
         },
         5.0f, 60.0f, 0.0f},
        {"spring",
         [](HingeJoint& hinge) {
             JointSpring spring;
             spring.spring = 20;
             spring.damper = 2;
             spring.targetPosition = 30;
             hinge.SetSpring(spring);
             hinge.SetUseSpring(true);
         },
         0.0f, 30.0f, 0.0f},
        {"motor",
         [](HingeJoint& hinge) {
             JointMotor motor;
             motor.targetVelocity = 90;
             motor.force = 100;
             hinge.SetMotor(motor);
             hinge.SetUseMotor(true);
         },
         0.0f, NAN, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& door = MakeBody(c.name, Vector3f(0, 2, 0));
        auto& hinge = AddJoint<HingeJoint>(door, "HingeJoint");
        hinge.SetAxis(Vector3f(0, 1, 0));
        EXPECT_EQ(hinge.GetAngle(), 0.0f);
        c.setUp(hinge);
        Rigidbody& body = *Find<Rigidbody>(door);
        for (int step = 0; step < 150; ++step) {
            body.AddTorque(Vector3f(0, c.torque, 0), 0);
            Steps(1);
        }
        if (!std::isnan(c.angle)) {
            EXPECT_NEAR(hinge.GetAngle(), c.angle, 2.0f);
        }
        EXPECT_NEAR(hinge.GetVelocity(), c.velocity, 2.0f);
        // The body hangs from the hinge: gravity does not move it.
        EXPECT_LT(Magnitude(TransformOf(door).GetPosition() - Vector3f(0, 2, 0)), 0.02f);
        DestroyObjectWithChecks(&door);
    }
}

// ---- fixed and spring joints ----

TEST_F(JointTest, AFixedJointAddedAtRunTimeHoldsTheBodyWhereItIs)
{
    GameObject& crate = MakeBody("Crate", Vector3f(1, 5, -2));
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.4f);
    TransformOf(crate).SetRotation(turned);
    Steps(1);
    auto& fixed = AddJoint<FixedJoint>(crate, "FixedJoint");
    ASSERT_NE(fixed.GetKitJoint(), nullptr);
    const Vector3f held = TransformOf(crate).GetPosition();
    Steps(100);
    EXPECT_LT(Magnitude(TransformOf(crate).GetPosition() - held), 0.01f);
    EXPECT_GT(Dot(TransformOf(crate).GetRotation(), turned), 0.9999f);
}

TEST_F(JointTest, ASpringJointGivesTheKitItsRangeInOrderAndATolerancePastZero)
{
    GameObject& weight = MakeBody("Weight", Vector3f(0, 2, 0));
    auto& spring = AddJoint<SpringJoint>(weight, "SpringJoint");
    auto* kit = static_cast<PxDistanceJoint*>(spring.GetKitJoint());
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->getDistanceJointFlags(),
              PxU32(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                    PxDistanceJointFlag::eSPRING_ENABLED));
    EXPECT_EQ(kit->getStiffness(), 10.0f);
    spring.SetMinDistance(5);
    spring.SetMaxDistance(3);
    EXPECT_EQ(kit->getMinDistance(), 3.0f);
    EXPECT_EQ(kit->getMaxDistance(), 5.0f);
    spring.SetTolerance(0);
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
    EXPECT_EQ(kit->getTolerance(), 1e-20f);
    spring.SetSpring(-4);
    spring.SetDamper(std::nanf(""));
    EXPECT_EQ(kit->getStiffness(), 0.0f);
    EXPECT_EQ(kit->getDamping(), 0.0f);
}

// ---- breaks ----

TEST_F(JointTest, AJointPastItsBreakForceGetsOnJointBreakAndIsGoneInTheSameStep)
{
    GameObject& weight = MakeBody("Weight", Vector3f(0, 3, 0));
    Find<Rigidbody>(weight)->SetMass(2.0f);
    auto& fixed = AddJoint<FixedJoint>(weight, "FixedJoint");
    fixed.SetBreakForce(10.0f);
    const int id = fixed.GetInstanceID();
    // A script cannot destroy anything at once while the message goes out.
    g_OnBreak = [&](Component&) { DestroyObjectWithChecks(Find<BoxCollider>(weight)); };
    Steps(1);
    ASSERT_EQ(g_Breaks.size(), 1u);
    EXPECT_EQ(g_Breaks[0].receiver, "Weight");
    EXPECT_GT(g_Breaks[0].force, 10.0f);
    EXPECT_TRUE(g_Breaks[0].destroyForbidden);
    EXPECT_EQ(CountReports("Destroying components immediately is not permitted"), 1u);
    EXPECT_NE(Find<BoxCollider>(weight), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    EXPECT_EQ(Find<FixedJoint>(weight), nullptr);
    EXPECT_TRUE(m_Manager->GetBrokenJoints().empty());
    // Nothing holds it any more.
    Steps(25);
    EXPECT_LT(TransformOf(weight).GetPosition().y, 2.5f);
    EXPECT_EQ(g_Breaks.size(), 1u);
}

TEST_F(JointTest, ABrokenJointOnAnInactiveGameObjectGoesWithoutTheMessage)
{
    GameObject& weight = MakeBody("Weight", Vector3f(0, 3, 0));
    auto& fixed = AddJoint<FixedJoint>(weight, "FixedJoint");
    const int id = fixed.GetInstanceID();
    PxConstraintInfo info;
    info.constraint = fixed.GetKitJoint()->getConstraint();
    info.externalReference = fixed.GetKitJoint();
    m_Manager->RecordJointBreaks(&info, 1);
    ASSERT_EQ(m_Manager->GetBrokenJoints().size(), 1u);
    weight.Deactivate(kDeactivateNormal);
    m_Manager->ProcessJointBreaks();
    EXPECT_TRUE(g_Breaks.empty());
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    // A kit joint without its component is not listed.
    info.externalReference = nullptr;
    m_Manager->RecordJointBreaks(&info, 1);
    EXPECT_TRUE(m_Manager->GetBrokenJoints().empty());
}

// ---- constant force ----

TEST_F(JointTest, AConstantForcePushesItsBodyEachFixedStepAndReportsAMissingOne)
{
    GameObject& floater = MakeBody("Floater", Vector3f(0, 5, 0));
    auto& push = *static_cast<ConstantForce*>(AddComponentByName(floater, "ConstantForce"));
    ClearPhysicsKitCallLog();
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(CountPhysicsKitCalls("PxRigidBody::add"), 0u);
    // Held up against gravity by a world force, turned about its own x axis.
    push.m_Force = Vector3f(0, 9.81f, 0);
    push.m_RelativeTorque = Vector3f(1, 0, 0);
    for (int step = 0; step < 50; ++step) {
        GetFixedUpdateBehaviourManager()->Update();
        Steps(1);
    }
    EXPECT_NEAR(TransformOf(floater).GetPosition().y, 5.0f, 0.01f);
    EXPECT_GT(Find<Rigidbody>(floater)->GetAngularVelocity().x, 0.5f);
    // Disabled, it leaves the list.
    push.SetEnabled(false);
    ClearPhysicsKitCallLog();
    GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(CountPhysicsKitCalls("PxRigidBody::add"), 0u);

    // Adding one brings a body along; stored data can still lack it.
    GameObject& alone = MakeObject("Alone", Vector3f(0, 0, 0));
    auto* lonely = Produce<ConstantForce>();
    alone.AddComponentInternal(lonely);
    lonely->AwakeAfterLoad(kAwakeActivation);
    for (int step = 0; step < 3; ++step)
        GetFixedUpdateBehaviourManager()->Update();
    EXPECT_EQ(CountReports("ConstantForce requires a Rigidbody component, but non is present."), 3u);
}
} // namespace joint_tests
