// The relative and target joints as the library receives them and as it simulates them, and the constant force.
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>

namespace relative_target_joint2d_tests {
constexpr float kInf = std::numeric_limits<float>::infinity();

// Reaches the connection the target joint keeps in its base, as stored data would set it.
struct StoredConnection : TargetJoint2D
{
    static void Set(TargetJoint2D& joint, Rigidbody2D* body, bool collide)
    {
        joint.*(&StoredConnection::m_ConnectedRigidBody) = body;
        joint.*(&StoredConnection::m_EnableCollision) = collide;
    }
};

class FreeJoint2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        Joint2D::InitializeClass();
        Behaviour::InitializeClass();
    }
    void TearDown() override
    {
        Physics2DSceneTest::TearDown();
        Behaviour::CleanupClass();
    }
    // A body with a unit box at the position.
    GameObject& MakeBody(const char* name, const Vector3f& position, float gravityScale = 0.0f)
    {
        GameObject& gameObject = MakeObject(name, position, "Rigidbody2D", "BoxCollider2D");
        Find<Rigidbody2D>(gameObject)->SetGravityScale(gravityScale);
        return gameObject;
    }
    template <typename T> T& Add(GameObject& gameObject)
    {
        EngineString error;
        Component* component = AddComponentByName(gameObject, ClassIDToName(T::kClassID), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return *static_cast<T*>(component);
    }
    static Rigidbody2D& BodyOf(GameObject& gameObject) { return *Find<Rigidbody2D>(gameObject); }
    // The fixed-update list, then the world's step, as the player loop runs them.
    static void FixedSteps(int count)
    {
        for (int i = 0; i < count; ++i) {
            GetFixedUpdateBehaviourManager()->Update();
            Steps(1);
        }
    }
};

// ---- relative ----

TEST_F(FreeJoint2DTest, ARelativeJointTakesItsOffsetsFromThePosesAndHandsTheLibraryRadians)
{
    GameObject& base = MakeBody("Base", Vector3f(2, 1, 0));
    BodyOf(base).SetRotation(90);
    BodyOf(base).SetIsKinematic(true);
    GameObject& rider = MakeBody("Rider", Vector3f());
    // Damped, so that the drive settles rather than swings about the point.
    BodyOf(rider).SetDrag(10);
    BodyOf(rider).SetAngularDrag(10);
    auto& joint = Add<RelativeJoint2D>(rider);
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(joint.GetTarget(), Vector2f(0, 0));
    joint.SetConnectedBody(&BodyOf(base));
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointType(*joint.GetJoint()), Physics2DJointType::Motor);
    EXPECT_NEAR(Box2DBackend::GetJointAngularOffset(*joint.GetJoint()), 1.5707963f, 1e-6f);
    EXPECT_NEAR(joint.GetAngularOffset(), 90.0f, 1e-4f);
    const Vector2f linear = joint.GetLinearOffset();
    EXPECT_NEAR(linear.x, 2.0f, 1e-5f);
    EXPECT_NEAR(linear.y, 1.0f, 1e-5f);
    // Auto-configured, the driven point is where the own body already is.
    EXPECT_NEAR(joint.GetTarget().x, 0.0f, 1e-5f);
    EXPECT_NEAR(joint.GetTarget().y, 0.0f, 1e-5f);

    // 45 degrees: the driven point is P - R(90 - 45) L, and the library takes the body there.
    joint.SetAngularOffset(45);
    EXPECT_NEAR(Box2DBackend::GetJointAngularOffset(*joint.GetJoint()), 0.7853982f, 1e-6f);
    const Vector2f target = joint.GetTarget();
    EXPECT_NEAR(target.x, 2.0f - 0.70710678f, 1e-5f);
    EXPECT_NEAR(target.y, 1.0f - 3.0f * 0.70710678f, 1e-5f);
    FixedSteps(300);
    EXPECT_NEAR(BodyOf(rider).GetPosition().x, target.x, 0.01f);
    EXPECT_NEAR(BodyOf(rider).GetPosition().y, target.y, 0.01f);
    EXPECT_NEAR(BodyOf(rider).GetRotation(), 45.0f, 0.5f);

    // Without a library joint the stored values answer.
    joint.SetEnabled(false);
    EXPECT_EQ(joint.GetJoint(), nullptr);
    EXPECT_EQ(joint.GetAngularOffset(), 45.0f);
    EXPECT_EQ(joint.GetTarget(), Vector2f(0, 0));
    joint.SetAngularOffset(90);
    EXPECT_EQ(joint.GetAngularOffset(), 90.0f);
}

TEST_F(FreeJoint2DTest, RelativeLimitsClampAndReachTheLiveJoint)
{
    GameObject& rider = MakeBody("Rider", Vector3f());
    auto& joint = Add<RelativeJoint2D>(rider);
    ASSERT_NE(joint.GetJoint(), nullptr);
    struct Row
    {
        float given, force, factor;
    };
    const Row rows[] = {{-1, 0, 0}, {kNaN, 0, 0}, {0.5f, 0.5f, 0.5f}, {2e6f, 1e6f, 1}, {kInf, 1e6f, 1}};
    for (const Row& row : rows) {
        joint.SetMaxForce(row.given);
        joint.SetMaxTorque(row.given);
        joint.SetCorrectionScale(row.given);
        EXPECT_EQ(joint.GetMaxForce(), row.force) << row.given;
        EXPECT_EQ(joint.GetMaxTorque(), row.force) << row.given;
        EXPECT_EQ(joint.GetCorrectionScale(), row.factor) << row.given;
        EXPECT_EQ(Box2DBackend::GetJointMaxForce(*joint.GetJoint()), row.force) << row.given;
        EXPECT_EQ(Box2DBackend::GetJointMaxTorque(*joint.GetJoint()), row.force) << row.given;
        EXPECT_EQ(Box2DBackend::GetJointCorrectionFactor(*joint.GetJoint()), row.factor) << row.given;
    }
    // Stored values past the ranges, or not finite, are brought back at load.
    joint.SetLinearOffset(Vector2f(kNaN, 1));
    joint.SetAngularOffset(kInf);
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetAngularOffset(), 0.0f);
    EXPECT_NE(joint.GetJoint(), nullptr);
}

// ---- target ----

TEST_F(FreeJoint2DTest, ATargetJointStartsAtItsBodyAndPullsTheAnchorPointToTheTarget)
{
    GameObject& kite = MakeBody("Kite", Vector3f(3, 4, 0));
    auto& joint = Add<TargetJoint2D>(kite);
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointType(*joint.GetJoint()), Physics2DJointType::Mouse);
    EXPECT_EQ(joint.GetTarget(), Vector2f(3, 4));
    // The ground body is A, the own body B.
    EXPECT_EQ(Box2DBackend::GetJointBodyA(*joint.GetJoint()), GetPhysics2DGroundBody());
    EXPECT_EQ(Box2DBackend::GetJointBodyB(*joint.GetJoint()), BodyOf(kite).GetBody());
    FixedSteps(30);
    EXPECT_EQ(BodyOf(kite).GetPosition(), Vector2f(3, 4));

    // A new target is pushed into the same joint.
    b2Joint* live = joint.GetJoint();
    joint.SetTarget(Vector2f(3, 6));
    EXPECT_EQ(joint.GetJoint(), live);
    EXPECT_EQ(Box2DBackend::GetJointTarget(*live), Vector2f(3, 6));
    FixedSteps(200);
    EXPECT_NEAR(BodyOf(kite).GetPosition().x, 3.0f, 0.01f);
    EXPECT_NEAR(BodyOf(kite).GetPosition().y, 6.0f, 0.01f);

    // The anchor re-creates the joint: the body's point (1, 0), not its origin under the target, is pulled there.
    joint.SetAnchor(Vector2f(1, 0));
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointLocalAnchorB(*joint.GetJoint()), Vector2f(1, 0));
    FixedSteps(200);
    EXPECT_NEAR(BodyOf(kite).GetPosition().x + 1.0f, Box2DBackend::GetJointTarget(*joint.GetJoint()).x, 0.01f);
}

TEST_F(FreeJoint2DTest, ATargetJointRefusesAConnectionAndDropsAStoredOne)
{
    GameObject& other = MakeBody("Other", Vector3f(5, 0, 0));
    GameObject& kite = MakeBody("Kite", Vector3f());
    auto& joint = Add<TargetJoint2D>(kite);
    EXPECT_TRUE(joint.GetEnableCollision());
    b2Joint* live = joint.GetJoint();
    {
        ReportCapture capture;
        joint.SetConnectedBody(&BodyOf(other));
        joint.SetEnableCollision(false);
        EXPECT_TRUE(capture.Contains("The connected body for the 'TargetJoint2D' type cannot be set."));
        EXPECT_TRUE(capture.Contains("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
    }
    EXPECT_EQ(joint.GetConnectedBody(), nullptr);
    EXPECT_TRUE(joint.GetEnableCollision());
    EXPECT_EQ(joint.GetJoint(), live);

    StoredConnection::Set(joint, &BodyOf(other), false);
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetConnectedBody(), nullptr);
    EXPECT_TRUE(joint.GetEnableCollision());
}

TEST_F(FreeJoint2DTest, TargetSettingsClampAndBadStoredValuesStayInTheLibrarysRange)
{
    GameObject& kite = MakeBody("Kite", Vector3f(), 1.0f);
    auto& joint = Add<TargetJoint2D>(kite);
    joint.SetFrequency(1e30f);
    joint.SetDampingRatio(-3);
    joint.SetMaxForce(kNaN);
    EXPECT_EQ(joint.GetFrequency(), 1e6f);
    EXPECT_EQ(joint.GetDampingRatio(), 0.0f);
    EXPECT_EQ(joint.GetMaxForce(), 0.0f);
    EXPECT_EQ(Box2DBackend::GetJointMaxForce(*joint.GetJoint()), 0.0f);
    EXPECT_GT(Box2DBackend::GetJointStiffness(*joint.GetJoint()), 0.0f);
    // A target that is not finite never reaches the library; a stored one loads as zero.
    joint.SetMaxForce(100);
    joint.SetTarget(Vector2f(kNaN, 1));
    EXPECT_EQ(Box2DBackend::GetJointTarget(*joint.GetJoint()), Vector2f(0, 0));
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetTarget(), Vector2f(0, 0));
    FixedSteps(20);
    const Vector2f position = BodyOf(kite).GetPosition();
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
    EXPECT_NEAR(position.y, 0.0f, 0.01f);
}

// ---- stored data ----

// Every stored field comes back through each reader, and a copy read after the setters is the same object.
TEST_F(FreeJoint2DTest, TheNewKindsRoundTripThroughEveryReader)
{
    GameObject& kite = MakeBody("Kite", Vector3f(1, 2, 0));
    auto& relative = Add<RelativeJoint2D>(kite);
    relative.SetMaxForce(12);
    relative.SetCorrectionScale(0.75f);
    relative.SetAutoConfigureOffset(false);
    relative.SetLinearOffset(Vector2f(1, -2));
    auto& target = Add<TargetJoint2D>(kite);
    target.SetAnchor(Vector2f(0.5f, 0.25f));
    target.SetTarget(Vector2f(7, 8));
    target.SetFrequency(3);
    target.SetAutoConfigureTarget(false);
    auto& push = Add<ConstantForce2D>(kite);
    push.SetForce(Vector2f(1, 2));
    push.SetRelativeForce(Vector2f(3, 4));
    push.SetTorque(90);
    for (CopyMode mode : kCopyModes) {
        auto* relativeCopy = Produce<RelativeJoint2D>();
        ASSERT_TRUE(CopyThrough(mode, relative, *relativeCopy)) << ModeName(mode);
        EXPECT_EQ(BytesOf(*relativeCopy), BytesOf(relative)) << ModeName(mode);
        EXPECT_EQ(relativeCopy->GetLinearOffset(), Vector2f(1, -2)) << ModeName(mode);
        auto* targetCopy = Produce<TargetJoint2D>();
        ASSERT_TRUE(CopyThrough(mode, target, *targetCopy)) << ModeName(mode);
        EXPECT_EQ(BytesOf(*targetCopy), BytesOf(target)) << ModeName(mode);
        EXPECT_EQ(targetCopy->GetTarget(), Vector2f(7, 8)) << ModeName(mode);
        EXPECT_EQ(targetCopy->GetFrequency(), 3.0f) << ModeName(mode);
        auto* pushCopy = Produce<ConstantForce2D>();
        ASSERT_TRUE(CopyThrough(mode, push, *pushCopy)) << ModeName(mode);
        EXPECT_EQ(pushCopy->GetRelativeForce(), Vector2f(3, 4)) << ModeName(mode);
        EXPECT_EQ(pushCopy->GetTorque(), 90.0f) << ModeName(mode);
    }
}

// ---- constant force ----

TEST_F(FreeJoint2DTest, AConstantForcePushesWithWorldAndBodyForcesAndATorqueInDegrees)
{
    GameObject& box = MakeBody("Box", Vector3f());
    Rigidbody2D& body = BodyOf(box);
    body.SetRotation(90);
    body.SetAngularDrag(0);
    body.SetDrag(0);
    auto& push = Add<ConstantForce2D>(box);
    push.SetForce(Vector2f(2, 0));
    push.SetRelativeForce(Vector2f(1, 0));
    push.SetTorque(180);
    FixedSteps(1);
    const float step = TimeManager::kDefaultFixedDeltaTime;
    ASSERT_EQ(GetTimeManagerObject(), nullptr);
    // The body-space force is turned by the body's 90 degrees.
    EXPECT_NEAR(body.GetVelocity().x, 2.0f * step / body.GetMass(), 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, 1.0f * step / body.GetMass(), 1e-5f);
    EXPECT_NEAR(body.GetAngularVelocity(), 3.1415927f * step / body.GetInertia() * 57.29578f, 1e-3f);

    // Disabled, it leaves the list at once and stops pushing; enabled, it joins again.
    push.SetEnabled(false);
    EXPECT_FALSE(push.IsInFixedUpdateList());
    const Vector2f velocity = body.GetVelocity();
    FixedSteps(3);
    EXPECT_EQ(body.GetVelocity(), velocity);
    push.SetEnabled(true);
    EXPECT_TRUE(push.IsInFixedUpdateList());
    FixedSteps(1);
    EXPECT_GT(body.GetVelocity().x, velocity.x);
}

TEST_F(FreeJoint2DTest, AConstantForceWithoutABodyIsSilentAndBadStoredValuesLoadAsZero)
{
    GameObject& alone = MakeObject("Alone", Vector3f());
    auto& push = Add<ConstantForce2D>(alone);
    push.SetForce(Vector2f(1, 1));
    {
        ReportCapture capture;
        FixedSteps(2);
        EXPECT_EQ(capture.Finish(), "");
    }
    push.SetForce(Vector2f(kNaN, 1));
    push.SetRelativeForce(Vector2f(1, kInf));
    push.SetTorque(-kInf);
    push.CheckConsistency();
    EXPECT_EQ(push.GetForce(), Vector2f(0, 0));
    EXPECT_EQ(push.GetRelativeForce(), Vector2f(0, 0));
    EXPECT_EQ(push.GetTorque(), 0.0f);
}
} // namespace relative_target_joint2d_tests
