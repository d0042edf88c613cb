// 2D joints on game objects: the base's anchors, creation and breaking with "OnJointBreak2D", and the seven
// anchored kinds as the library receives them, simulated by the library.
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace joint2d_tests {
struct BreakMessage
{
    std::string receiver;
    Joint2D* joint = nullptr;
    bool destroyForbidden = false;
};
std::vector<BreakMessage> g_Breaks;
std::function<void(Joint2D&)> g_OnBreak;

void RecordBreak(Component* component, int, MessageData& data)
{
    auto* joint = reinterpret_cast<Joint2D*>(data.value);
    g_Breaks.push_back({component->GetGameObject().GetName(), joint, IsImmediateDestroyForbidden()});
    if (g_OnBreak)
        g_OnBreak(*joint);
}

constexpr float kDegrees = 57.29578f;

class Joint2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        g_Breaks.clear();
        g_OnBreak = nullptr;
        Physics2DSceneTest::SetUp();
        Joint2D::InitializeClass();
    }
    void TearDown() override
    {
        g_OnBreak = nullptr;
        Physics2DSceneTest::TearDown();
    }
    void RegisterMoreMessages() override
    {
        RegisterMessageCallback(Transform::kClassID, kOnJointBreak2D, &RecordBreak, Joint2D::kClassID);
    }

    // A body with a unit box at the position.
    GameObject& MakeBody(const char* name, const Vector3f& position, float gravityScale = 1.0f)
    {
        GameObject& gameObject = MakeObject(name, position, "Rigidbody2D", "BoxCollider2D");
        Find<Rigidbody2D>(gameObject)->SetGravityScale(gravityScale);
        return gameObject;
    }
    template <typename T> T& AddJoint(GameObject& gameObject)
    {
        EngineString error;
        Component* component = AddComponentByName(gameObject, ClassIDToName(T::kClassID), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return *static_cast<T*>(component);
    }
    static Rigidbody2D& BodyOf(GameObject& gameObject) { return *Find<Rigidbody2D>(gameObject); }
    static Vector2f PositionOf(GameObject& gameObject) { return BodyOf(gameObject).GetPosition(); }
};

// ---- breaking ----

TEST_F(Joint2DTest, TheBreakRuleComparesTheForceLengthAndTheSignedTorque)
{
    constexpr float inf = Joint2D::kInfinity;
    struct Row
    {
        Vector2f force;
        float torque, breakForce, breakTorque;
        bool breaks;
    } rows[] = {
        {{6, 8}, 0, 10, inf, false},
        {{6, 8.1f}, 0, 10, inf, true},
        {{0, 0}, -1000, inf, 10, false},
        {{0, 0}, 11, inf, 10, true},
        {{1e30f, 1e30f}, 1e30f, inf, inf, false},
        {{6, 8.1f}, 0, inf, 10, false},
        {{0, 0}, 0, 0, inf, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Joint2D::BreaksUnder(row.force, row.torque, row.breakForce, row.breakTorque), row.breaks)
            << row.force.x << "," << row.force.y << " " << row.torque << " vs " << row.breakForce << " "
            << row.breakTorque;
}

TEST_F(Joint2DTest, AJointPastItsBreakForceIsToldOnceAndDestroyedWhileAStrongOneHolds)
{
    // A 1 kg box hangs from the world: the joint carries about its weight, 9.81.
    GameObject& weak = MakeBody("Weak", Vector3f(0, 0, 0));
    GameObject& strong = MakeBody("Strong", Vector3f(5, 0, 0));
    auto& weakHinge = AddJoint<HingeJoint2D>(weak);
    auto& strongHinge = AddJoint<HingeJoint2D>(strong);
    const int weakID = weakHinge.GetInstanceID();
    weakHinge.SetBreakForce(5);
    strongHinge.SetBreakForce(20);
    ASSERT_NE(weakHinge.GetJoint(), nullptr);
    Steps(3);
    ASSERT_EQ(g_Breaks.size(), 1u);
    EXPECT_EQ(g_Breaks[0].receiver, "Weak");
    EXPECT_TRUE(g_Breaks[0].destroyForbidden);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    EXPECT_EQ(ResolveNullable(weakID), nullptr);
    EXPECT_EQ(Find<HingeJoint2D>(weak), nullptr);
    EXPECT_NE(strongHinge.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 1);
    // Free now, the weak box falls; the other still hangs.
    Steps(20);
    EXPECT_LT(PositionOf(weak).y, -0.5f);
    EXPECT_NEAR(PositionOf(strong).y, 0.0f, 0.05f);
    EXPECT_EQ(g_Breaks.size(), 1u);
}

TEST_F(Joint2DTest, BreaksGoInListOrderAndABreakForceSetMovesAJointToTheNewestEnd)
{
    GameObject& a = MakeBody("A", Vector3f(0, 0, 0));
    GameObject& b = MakeBody("B", Vector3f(5, 0, 0));
    auto& hingeA = AddJoint<HingeJoint2D>(a);
    auto& hingeB = AddJoint<HingeJoint2D>(b);
    Physics2DManager& manager = *GetPhysics2DManager();
    EXPECT_TRUE(manager.GetBreakableJoints().empty());
    hingeA.SetBreakForce(1);
    hingeB.SetBreakForce(1);
    hingeA.SetBreakForce(2);
    ASSERT_EQ(manager.GetBreakableJoints().size(), 2u);
    EXPECT_EQ(manager.GetBreakableJoints()[0], &hingeB);
    Steps(1);
    ASSERT_EQ(g_Breaks.size(), 2u);
    EXPECT_EQ(g_Breaks[0].receiver, "B");
    EXPECT_EQ(g_Breaks[1].receiver, "A");
    EXPECT_TRUE(manager.GetBreakableJoints().empty());
}

TEST_F(Joint2DTest, InfiniteLimitsKeepAJointOffTheListAndATinyStepNeverBreaks)
{
    GameObject& box = MakeBody("Box", Vector3f());
    auto& hinge = AddJoint<HingeJoint2D>(box);
    Physics2DManager& manager = *GetPhysics2DManager();
    hinge.SetBreakTorque(-3);
    EXPECT_EQ(hinge.GetBreakTorque(), 0.0f);
    ASSERT_EQ(manager.GetBreakableJoints().size(), 1u);
    hinge.SetBreakTorque(Joint2D::kInfinity);
    EXPECT_TRUE(manager.GetBreakableJoints().empty());
    Steps(2);
    EXPECT_TRUE(g_Breaks.empty());
    hinge.SetBreakForce(0.001f);
    // Under 0.0001 the reaction reads zero.
    const Vector2f reaction = hinge.GetReactionForce(0.00005f);
    EXPECT_EQ(reaction, Vector2f());
    EXPECT_EQ(hinge.GetReactionTorque(0.0f), 0.0f);
    manager.BreakJoints(0.00005f);
    EXPECT_TRUE(g_Breaks.empty());
    EXPECT_NE(hinge.GetJoint(), nullptr);
    manager.BreakJoints(0.02f);
    EXPECT_EQ(g_Breaks.size(), 1u);
}

TEST_F(Joint2DTest, ImmediateDestructionInTheMessageIsRefusedAndTheWalkGoesOn)
{
    GameObject& a = MakeBody("A", Vector3f(0, 0, 0));
    GameObject& b = MakeBody("B", Vector3f(5, 0, 0));
    auto& hingeA = AddJoint<HingeJoint2D>(a);
    auto& hingeB = AddJoint<HingeJoint2D>(b);
    hingeA.SetBreakForce(1);
    hingeB.SetBreakForce(1);
    const int idA = hingeA.GetInstanceID(), idB = hingeB.GetInstanceID();
    std::vector<bool> survived;
    g_OnBreak = [&](Joint2D& joint) {
        ReportCapture capture;
        DestroyObjectWithChecks(&joint);
        survived.push_back(ResolveNullable(joint.GetInstanceID()) != nullptr);
        // Unlinking the other joint of the list meanwhile does not disturb the walk.
        if (&joint == &hingeA)
            hingeB.SetBreakForce(Joint2D::kInfinity);
    };
    Steps(1);
    ASSERT_EQ(survived.size(), 1u);
    EXPECT_TRUE(survived[0]);
    EXPECT_EQ(ResolveNullable(idA), nullptr);
    EXPECT_NE(ResolveNullable(idB), nullptr);
}

// ---- anchors and creation ----

TEST_F(Joint2DTest, AnAutoConfiguredConnectedAnchorIsDerivedAnewAtEachCreation)
{
    GameObject& box = MakeBody("Box", Vector3f(2, 3, 0), 0.0f);
    GameObject& post = MakeBody("Post", Vector3f(5, 3, 0), 0.0f);
    auto& hinge = AddJoint<HingeJoint2D>(box);
    // Without a connected body the connected anchor is the anchor's world point.
    hinge.SetAnchor(Vector2f(0.5f, 0));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f(2.5f, 3));
    EXPECT_EQ(Box2DBackend::GetJointLocalAnchorB(*hinge.GetJoint()), Vector2f(2.5f, 3));
    // With one it is that point in the connected body's space; moving the body re-derives it.
    hinge.SetConnectedBody(&BodyOf(post));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f(-2.5f, 0));
    BodyOf(box).SetPosition(Vector2f(1, 3));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f(-3.5f, 0));
    // Turned off, the stored anchor holds.
    hinge.SetAutoConfigureConnectedAnchor(false);
    hinge.SetAnchor(Vector2f(0, 0));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f(-3.5f, 0));
}

TEST_F(Joint2DTest, AConnectedBodysScaleMultipliesTheStoredUnscaledAnchor)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0), 0.0f);
    GameObject& post = MakeBody("Post", Vector3f(4, 0, 0), 0.0f);
    TransformOf(post).SetLocalScale(Vector3f(2, 2, 1));
    auto& hinge = AddJoint<HingeJoint2D>(box);
    hinge.SetConnectedBody(&BodyOf(post));
    // The world point (0, 0) is (-4, 0) in the post's frame: (-2, 0) before its scale.
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector2f(-2, 0));
    EXPECT_EQ(Box2DBackend::GetJointLocalAnchorB(*hinge.GetJoint()), Vector2f(-4, 0));
    hinge.SetAutoConfigureConnectedAnchor(false);
    hinge.SetConnectedAnchor(Vector2f(1, 0.5f));
    EXPECT_EQ(Box2DBackend::GetJointLocalAnchorB(*hinge.GetJoint()), Vector2f(2, 1));
}

TEST_F(Joint2DTest, AJointConnectingABodyToItselfReportsAndMakesNothing)
{
    GameObject& box = MakeBody("Box", Vector3f());
    auto& hinge = AddJoint<HingeJoint2D>(box);
    ReportCapture capture;
    hinge.SetConnectedBody(&BodyOf(box));
    EXPECT_TRUE(capture.Contains("Cannot create 2D joint on 'Box' as it connects to itself.\n"));
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 0);
}

TEST_F(Joint2DTest, JointsFollowTheirBodiesThroughDeactivationAndDestruction)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0));
    GameObject& post = MakeBody("Post", Vector3f(3, 0, 0));
    auto& hinge = AddJoint<HingeJoint2D>(box);
    hinge.SetConnectedBody(&BodyOf(post));
    ASSERT_NE(hinge.GetJoint(), nullptr);
    // The connected body's library body goes: the joint lets go first instead of being freed under it.
    post.SetActive(false);
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 0);
    post.SetActive(true);
    hinge.ReCreate(false);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    DestroyObjectWithChecks(&BodyOf(post));
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    // Without a connected body it pins the box to the world; destroying the joint ends that.
    hinge.SetConnectedBody(nullptr);
    ASSERT_NE(hinge.GetJoint(), nullptr);
    DestroyObjectWithChecks(&hinge);
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 0);
    Steps(2);
}

// Found by fuzzing: a slider whose stored connected anchor lay 2.6e33 below sent a fixed-rotation body's spin to
// NaN, where it stayed (the rescue kept a fixed rotation's spin) and the body fell asleep at a NaN pose. Anchors
// reach the library within a million units.
TEST_F(Joint2DTest, AFarAnchorNeverTurnsTheBodiesNonFinite)
{
    GameObject& box = MakeBody("Box", Vector3f());
    BodyOf(box).SetFreezeRotation(true);
    for (const char* kind : {"SliderJoint2D", "HingeJoint2D", "DistanceJoint2D", "FixedJoint2D"}) {
        SCOPED_TRACE(kind);
        auto* joint = static_cast<AnchoredJoint2D*>(AddComponentByName(box, kind));
        ASSERT_NE(joint, nullptr);
        joint->SetAutoConfigureConnectedAnchor(false);
        joint->SetConnectedAnchor(Vector2f(0, -2.58e33f));
        ASSERT_NE(joint->GetJoint(), nullptr);
        EXPECT_GE(Box2DBackend::GetJointLocalAnchorB(*joint->GetJoint()).y, -1000001.0f);
        Steps(10);
        b2Body* body = BodyOf(box).GetBody();
        const Vector2f p = Box2DBackend::GetPosition(*body);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << " " << p.y;
        EXPECT_TRUE(std::isfinite(Box2DBackend::GetAngularVelocity(*body)));
        DestroyObjectWithChecks(joint);
        BodyOf(box).SetPosition(Vector2f());
        BodyOf(box).SetVelocity(Vector2f());
    }
}

TEST_F(Joint2DTest, StoredJointsRoundTripAndOlderDataIsConverted)
{
    GameObject& box = MakeBody("Box", Vector3f());
    auto& hinge = AddJoint<HingeJoint2D>(box);
    hinge.SetLimits({10, 20});
    hinge.SetBreakForce(7);
    hinge.SetEnableCollision(true);
    for (CopyMode mode : kCopyModes) {
        auto* copy = Produce<HingeJoint2D>();
        ASSERT_TRUE(CopyThrough(mode, hinge, *copy)) << ModeName(mode);
        EXPECT_EQ(BytesOf(*copy), BytesOf(hinge)) << ModeName(mode);
    }
    // Version 3: the connected anchor is no longer configured automatically.
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(hinge, bytes));
    const TypeTree v3 = StoredTree("HingeJoint2D", [&hinge](TypeTreeBuilder& b) {
        hinge.Transfer(b);
        b.SetVersion(3);
    });
    auto* old = Produce<HingeJoint2D>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, v3, bytes));
    EXPECT_FALSE(old->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(old->GetBreakForce(), 7.0f);
    // The collision flag under its earlier name.
    const TypeTree renamed = StoredTree("HingeJoint2D", [&hinge](TypeTreeBuilder& b) {
        bool collide = true;
        static_cast<Behaviour&>(hinge).Transfer(b);
        b.SetVersion(Joint2D::kLayoutVersion);
        b.Transfer(collide, "m_CollideConnected", 2048);
    });
    dynamic_array<uint8_t> behaviourBytes;
    ASSERT_TRUE(WriteObjectToBuffer(hinge, behaviourBytes));
    auto* earlier = Produce<HingeJoint2D>();
    earlier->Reset();
    ASSERT_TRUE(ReadObjectWithTypeTree(*earlier, renamed, behaviourBytes));
    EXPECT_TRUE(earlier->GetEnableCollision());
}

// ---- the kinds ----

TEST_F(Joint2DTest, HingeLimitsAndMotorReachTheLibraryInRadians)
{
    GameObject& box = MakeBody("Box", Vector3f());
    auto& hinge = AddJoint<HingeJoint2D>(box);
    b2Joint* joint = hinge.GetJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(Box2DBackend::GetJointType(*joint), Physics2DJointType::Revolute);
    EXPECT_FALSE(hinge.GetUseLimits());
    hinge.SetLimits({90, -90});
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_TRUE(Box2DBackend::IsJointLimitEnabled(*joint));
    EXPECT_NEAR(Box2DBackend::GetJointLowerLimit(*joint), -1.5707963f, 1e-6f);
    EXPECT_NEAR(Box2DBackend::GetJointUpperLimit(*joint), 1.5707963f, 1e-6f);
    EXPECT_EQ(hinge.GetLimits().m_LowerAngle, 90.0f);
    EXPECT_EQ(hinge.GetLimits().m_UpperAngle, -90.0f);
    hinge.SetMotor({180, 5e6f});
    EXPECT_TRUE(hinge.GetUseMotor());
    EXPECT_EQ(hinge.GetMotor().m_MaximumMotorForce, 1000000.0f);
    EXPECT_NEAR(Box2DBackend::GetJointMotorSpeed(*joint), 3.1415927f, 1e-5f);
    hinge.SetUseMotor(false);
    EXPECT_FALSE(Box2DBackend::IsJointMotorEnabled(*joint));
    // The re-application awake writes the stored settings back over what the live joint has.
    hinge.SetUseLimits(false);
    Box2DBackend::EnableJointMotor(*joint, true);
    Box2DBackend::SetJointLimits(*joint, 0, 0.1f);
    Box2DBackend::EnableJointLimit(*joint, true);
    hinge.AwakeAfterLoad(16);
    EXPECT_FALSE(Box2DBackend::IsJointMotorEnabled(*joint));
    EXPECT_FALSE(Box2DBackend::IsJointLimitEnabled(*joint));
    EXPECT_NEAR(Box2DBackend::GetJointUpperLimit(*joint), 1.5707963f, 1e-6f);
    EXPECT_FALSE(hinge.GetUseMotor());
    EXPECT_FALSE(hinge.GetUseLimits());
    // Recreated, the exchanged limits come out ordered too.
    hinge.ReCreate(false);
    EXPECT_NEAR(Box2DBackend::GetJointLowerLimit(*hinge.GetJoint()), -1.5707963f, 1e-6f);
    EXPECT_EQ(hinge.GetMotorTorque(0.0f), 0.0f);
}

TEST_F(Joint2DTest, TheHingeLimitStateFollowsTheAngle)
{
    GameObject& box = MakeBody("Box", Vector3f(), 0.0f);
    auto& hinge = AddJoint<HingeJoint2D>(box);
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitInactive);
    hinge.SetLimits({0, 60});
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitLower);
    hinge.SetMotor({90, 1000});
    // Half a second at 90 degrees per second.
    Steps(25);
    EXPECT_NEAR(hinge.GetJointAngle(), 45.0f, 1.0f);
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitInactive);
    EXPECT_NEAR(hinge.GetJointSpeed(), 90.0f, 1.0f);
    Steps(40);
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitUpper);
    EXPECT_NEAR(hinge.GetJointAngle(), 60.0f, 1.0f);
    EXPECT_GT(hinge.GetMotorTorque(0.02f), 0.0f);
    hinge.SetLimits({10, 10});
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitEqual);
    hinge.SetUseLimits(false);
    EXPECT_EQ(hinge.GetLimitState(), kJointLimitInactive);
}

TEST_F(Joint2DTest, AHingeKeepsItsReferenceAngleUnlessItsConnectedBodyChanges)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0), 0.0f);
    GameObject& post = MakeBody("Post", Vector3f(2, 0, 0), 0.0f);
    auto& hinge = AddJoint<HingeJoint2D>(box);
    hinge.SetConnectedBody(&BodyOf(post));
    EXPECT_EQ(hinge.GetReferenceAngle(), 0.0f);
    BodyOf(post).SetRotation(30);
    hinge.SetAnchor(Vector2f(0.1f, 0));
    EXPECT_NEAR(hinge.GetReferenceAngle(), 0.0f, 1e-4f);
    hinge.SetConnectedBody(&BodyOf(post));
    EXPECT_NEAR(hinge.GetReferenceAngle(), 30.0f, 1e-3f);
    hinge.SetConnectedBody(nullptr);
    EXPECT_NEAR(hinge.GetReferenceAngle(), 0.0f, 1e-4f);
}

TEST_F(Joint2DTest, DistanceJointsAreRodsOrRopesOfTheConfiguredLength)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0));
    auto& rod = AddJoint<DistanceJoint2D>(box);
    // The anchors 0.001 apart: the shortest distance.
    rod.SetConnectedAnchor(Vector2f(0.001f, 0));
    EXPECT_EQ(rod.GetDistance(), 0.005f);
    rod.SetAnchor(Vector2f(0, 0));
    rod.SetAutoConfigureDistance(false);
    rod.SetConnectedAnchor(Vector2f(0, 2));
    rod.SetDistance(2);
    b2Joint* joint = rod.GetJoint();
    EXPECT_EQ(Box2DBackend::GetJointType(*joint), Physics2DJointType::Distance);
    EXPECT_EQ(Box2DBackend::GetJointMinLength(*joint), 2.0f);
    EXPECT_EQ(Box2DBackend::GetJointMaxLength(*joint), 2.0f);
    // A rod pushes back: the box hangs 2 below the point after a push up.
    BodyOf(box).SetVelocity(Vector2f(0, 5));
    Steps(5);
    EXPECT_NEAR(PositionOf(box).y, 0.0f, 0.05f);
    // A rope lets it come closer, not farther.
    rod.SetMaxDistanceOnly(true);
    EXPECT_EQ(Box2DBackend::GetJointType(*rod.GetJoint()), Physics2DJointType::Rope);
    BodyOf(box).SetVelocity(Vector2f(0, 5));
    Steps(5);
    EXPECT_GT(PositionOf(box).y, 0.3f);
    Steps(60);
    EXPECT_NEAR(PositionOf(box).y, 0.0f, 0.05f);
    rod.SetDistance(3);
    EXPECT_EQ(Box2DBackend::GetJointMaxLength(*rod.GetJoint()), 3.0f);
    Box2DBackend::SetJointLength(*rod.GetJoint(), 7);
    rod.AwakeAfterLoad(16);
    EXPECT_EQ(Box2DBackend::GetJointMaxLength(*rod.GetJoint()), 3.0f);
    Steps(30);
    EXPECT_NEAR(PositionOf(box).y, -1.0f, 0.05f);
}

TEST_F(Joint2DTest, SpringsAndWeldsTakeTheirFrequencyAsStiffness)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0));
    GameObject& post = MakeBody("Post", Vector3f(0, 2, 0), 0.0f);
    auto& spring = AddJoint<SpringJoint2D>(box);
    spring.SetConnectedBody(&BodyOf(post));
    EXPECT_GT(Box2DBackend::GetJointStiffness(*spring.GetJoint()), 0.0f);
    // Free to stretch: no minimum beyond the library's slop, no maximum.
    EXPECT_LT(Box2DBackend::GetJointMinLength(*spring.GetJoint()), 0.01f);
    EXPECT_GT(Box2DBackend::GetJointMaxLength(*spring.GetJoint()), 1e30f);
    // Frequency 0 is a rigid rod.
    spring.SetFrequency(0);
    EXPECT_EQ(Box2DBackend::GetJointStiffness(*spring.GetJoint()), 0.0f);
    EXPECT_EQ(Box2DBackend::GetJointMinLength(*spring.GetJoint()), Box2DBackend::GetJointLength(*spring.GetJoint()));
    spring.SetDampingRatio(5);
    EXPECT_EQ(spring.GetDampingRatio(), 1.0f);
    DestroyObjectWithChecks(&spring);
    auto& weld = AddJoint<FixedJoint2D>(box);
    EXPECT_EQ(Box2DBackend::GetJointType(*weld.GetJoint()), Physics2DJointType::Weld);
    EXPECT_EQ(Box2DBackend::GetJointStiffness(*weld.GetJoint()), 0.0f);
    weld.SetFrequency(3);
    EXPECT_GT(Box2DBackend::GetJointStiffness(*weld.GetJoint()), 0.0f);
    Steps(20);
    EXPECT_NEAR(PositionOf(box).y, 0.0f, 0.05f);
}

TEST_F(Joint2DTest, ASliderTakesItsAxisFromTheAnchorsAndOrdersItsLimits)
{
    GameObject& box = MakeBody("Box", Vector3f(0, 0, 0), 0.0f);
    auto& slider = AddJoint<SliderJoint2D>(box);
    EXPECT_FALSE(slider.GetAutoConfigureConnectedAnchor());
    slider.SetConnectedAnchor(Vector2f(0, 3));
    EXPECT_NEAR(slider.GetAngle(), 90.0f, 1e-4f);
    const Vector2f axis = Box2DBackend::GetJointLocalAxisA(*slider.GetJoint());
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    slider.SetLimits({5, 2});
    EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 5.0f);
    EXPECT_EQ(Box2DBackend::GetJointUpperLimit(*slider.GetJoint()), 5.0f);
    EXPECT_EQ(slider.GetLimitState(), kJointLimitEqual);
    slider.SetLimits({-1, 5});
    EXPECT_EQ(slider.GetLimitState(), kJointLimitInactive);
    slider.SetMotor({2, 100});
    // The translation is the ground's along the box's axis: the box itself goes down.
    Steps(10);
    EXPECT_NEAR(PositionOf(box).x, 0.0f, 1e-4f);
    EXPECT_NEAR(PositionOf(box).y, -0.4f, 0.01f);
    EXPECT_NEAR(slider.GetJointSpeed(), 2.0f, 0.05f);
    EXPECT_EQ(slider.GetMotorForce(0.00005f), 0.0f);
}

TEST_F(Joint2DTest, AnOldSliderLoadsItsAngleLessNinety)
{
    GameObject& box = MakeBody("Box", Vector3f());
    auto& slider = AddJoint<SliderJoint2D>(box);
    // Configured automatically the angle would come from the anchors again.
    slider.SetAutoConfigureAngle(false);
    slider.SetAngle(100);
    slider.SetAutoConfigureAngle(true);
    slider.SetMotor({3, 10});
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(slider, bytes));
    struct Row
    {
        int version;
        float angle, speed;
        bool autoAngle;
    } rows[] = {{1, 10, 3, true}, {3, 100, 3 * 0.017453292f, false}, {4, 100, 3, true}};
    for (const Row& row : rows) {
        const TypeTree tree = StoredTree("SliderJoint2D", [&](TypeTreeBuilder& b) {
            slider.Transfer(b);
            b.SetVersion(row.version);
        });
        auto* read = Produce<SliderJoint2D>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, tree, bytes)) << row.version;
        EXPECT_EQ(read->GetAngle(), row.angle) << row.version;
        EXPECT_FLOAT_EQ(read->GetMotor().m_MotorSpeed, row.speed) << row.version;
        EXPECT_EQ(read->GetAutoConfigureAngle(), row.autoAngle) << row.version;
    }
}

// The suspension of older data stored an axis in place of the angle.
struct OldSuspension
{
    float m_DampingRatio = 0;
    float m_Frequency = 0;
    Vector2f m_LocalAxis;
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_LocalAxis, "m_LocalAxis");
    }
};

TEST_F(Joint2DTest, AnOldSuspensionTakesItsAngleFromItsStoredAxis)
{
    GameObject& car = MakeBody("Car", Vector3f());
    auto& wheel = AddJoint<WheelJoint2D>(car);
    // Over the current bytes the old record's axis x is the stored angle and its y the motor flag's word.
    struct Row
    {
        float angleBytes;
        bool useMotor;
        float angle;
    } rows[] = {{-1.0f, true, 180.0f}, {kNaN, true, 90.0f}, {1.0f, false, 0.0f}};
    for (const Row& row : rows) {
        wheel.SetSuspension({0.5f, 3.0f, row.angleBytes});
        wheel.SetUseMotor(row.useMotor);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(wheel, bytes));
        const TypeTree old = StoredTree("WheelJoint2D", [&wheel](TypeTreeBuilder& b) {
            static_cast<AnchoredJoint2D&>(wheel).Transfer(b);
            OldSuspension suspension;
            b.Transfer(suspension, "m_Suspension");
            JointMotor2D motor;
            b.Transfer(motor, "m_Motor");
        });
        auto* read = Produce<WheelJoint2D>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*read, old, bytes)) << row.angle;
        EXPECT_NEAR(read->GetSuspension().m_Angle, row.angle, 1e-3f) << row.angleBytes;
        EXPECT_EQ(read->GetSuspension().m_Frequency, 3.0f);
        // Current data has no axis: its angle stays as stored.
        auto* current = Produce<WheelJoint2D>();
        ASSERT_TRUE(CopyThrough(CopyMode::TypeTree, wheel, *current));
        EXPECT_EQ(std::isnan(current->GetSuspension().m_Angle), std::isnan(row.angleBytes));
    }
}

TEST_F(Joint2DTest, AWheelNeedsAConnectedBodyAndTurnsItsMotor)
{
    GameObject& car = MakeBody("Car", Vector3f(0, 1, 0), 0.0f);
    GameObject& wheel = MakeObject("Wheel", Vector3f(0, 0, 0), "Rigidbody2D", "CircleCollider2D");
    BodyOf(wheel).SetGravityScale(0);
    auto& joint = AddJoint<WheelJoint2D>(car);
    EXPECT_EQ(joint.GetJoint(), nullptr);
    EXPECT_EQ(joint.GetJointSpeed(), 0.0f);
    EXPECT_EQ(joint.GetMotorTorque(0.02f), 0.0f);
    joint.SetAnchor(Vector2f(0, -1));
    joint.SetConnectedBody(&BodyOf(wheel));
    ASSERT_NE(joint.GetJoint(), nullptr);
    EXPECT_EQ(Box2DBackend::GetJointType(*joint.GetJoint()), Physics2DJointType::Wheel);
    const Vector2f axis = Box2DBackend::GetJointLocalAxisA(*joint.GetJoint());
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    EXPECT_GT(Box2DBackend::GetJointStiffness(*joint.GetJoint()), 0.0f);
    joint.SetMotor({-90, 1000});
    EXPECT_TRUE(joint.GetUseMotor());
    Steps(20);
    EXPECT_NEAR(joint.GetJointSpeed(), -90.0f, 2.0f);
}

TEST_F(Joint2DTest, AFrictionJointSlowsTheBodyByAtMostItsForce)
{
    GameObject& puck = MakeBody("Puck", Vector3f(), 0.0f);
    auto& friction = AddJoint<FrictionJoint2D>(puck);
    EXPECT_EQ(Box2DBackend::GetJointType(*friction.GetJoint()), Physics2DJointType::Friction);
    friction.SetMaxForce(-1);
    EXPECT_EQ(friction.GetMaxForce(), 0.0f);
    friction.SetMaxForce(1);
    BodyOf(puck).SetVelocity(Vector2f(1, 0));
    // 1 N on 1 kg: the speed drops by 1 per second.
    Steps(25);
    EXPECT_NEAR(BodyOf(puck).GetVelocity().x, 0.5f, 0.03f);
}
// Seeds of the components fuzz program: the kind's choice byte, the connection byte, then the stored joint.
TEST_F(Joint2DTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    GameObject& box = MakeBody("Box", Vector3f());
    auto save = [folder](const char* name, uint8_t choice, Object& joint) {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(joint, bytes));
        std::vector<uint8_t> seed = {choice, 1};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, name, seed);
    };
    auto& distance = AddJoint<DistanceJoint2D>(box);
    distance.SetMaxDistanceOnly(true);
    distance.SetBreakForce(5);
    save("joint-distance", 6, distance);
    auto& spring = AddJoint<SpringJoint2D>(box);
    spring.SetFrequency(3);
    save("joint-spring", 7, spring);
    auto& hinge = AddJoint<HingeJoint2D>(box);
    hinge.SetMotor({90, 1000});
    hinge.SetLimits({0, 60});
    hinge.SetBreakTorque(10);
    save("joint-hinge", 8, hinge);
    auto& slider = AddJoint<SliderJoint2D>(box);
    slider.SetLimits({-1, 2});
    slider.SetMotor({1, 50});
    save("joint-slider", 9, slider);
    auto& wheel = AddJoint<WheelJoint2D>(box);
    wheel.SetMotor({-90, 100});
    save("joint-wheel", 10, wheel);
    auto& fixed = AddJoint<FixedJoint2D>(box);
    fixed.SetFrequency(2);
    save("joint-fixed", 11, fixed);
    auto& friction = AddJoint<FrictionJoint2D>(box);
    friction.SetMaxTorque(3);
    save("joint-friction", 12, friction);
    auto& relative = AddJoint<RelativeJoint2D>(box);
    relative.SetAngularOffset(30);
    relative.SetCorrectionScale(0.5f);
    save("joint-relative", 13, relative);
    auto& target = AddJoint<TargetJoint2D>(box);
    target.SetAnchor(Vector2f(0.5f, 0));
    target.SetTarget(Vector2f(1, 4));
    save("joint-target", 14, target);
    auto* push = static_cast<ConstantForce2D*>(AddComponentByName(box, "ConstantForce2D"));
    ASSERT_NE(push, nullptr);
    push->SetForce(Vector2f(0, 3));
    push->SetTorque(90);
    save("constant-force", 15, *push);
}
} // namespace joint2d_tests
