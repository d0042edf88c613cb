#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <functional>
#include <string>
#include <vector>

// Contacts and trigger overlaps become collision and trigger messages after the step: pairs injected into the
// kit's next fetch, and touches Bullet finds.
namespace contact_report_tests {
struct Received
{
    std::string message;
    std::string receiver;
    // Triggers: the collider argument's game object. Collisions: the side the record was delivered for.
    std::string other;
    int side = -1;
    CollisionRecord record;
    bool destroyForbidden = false;
};
std::vector<Received> g_Received;
std::function<void(Component&, const Received&)> g_OnReceived;

template <ComponentMessage* Message> void Record(Component* component, int, MessageData& data)
{
    Received received;
    received.message = Message->name;
    received.receiver = component->GetName();
    received.destroyForbidden = IsImmediateDestroyForbidden();
    if (data.parameterType == kMessageParameterCollision) {
        const auto* record = data.GetObject<CollisionRecord>();
        received.side = record->sideFlag;
        received.record = *record;
    } else if (auto* other = data.GetObject<Collider>()) {
        received.other = other->GetName();
    }
    g_Received.push_back(received);
    if (g_OnReceived)
        g_OnReceived(*component, received);
}

class ContactReportTest : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        g_Received.clear();
        g_OnReceived = nullptr;
        PhysicsSceneTest::SetUp();
    }
    void TearDown() override
    {
        g_OnReceived = nullptr;
        PhysicsSceneTest::TearDown();
    }
    // Every game object has one transform: each receiving game object is recorded once per send.
    void RegisterMoreMessages() override
    {
        RegisterMessageCallback(Transform::kClassID, kOnCollisionEnter, &Record<&kOnCollisionEnter>,
                                kMessageParameterCollision);
        RegisterMessageCallback(Transform::kClassID, kOnCollisionStay, &Record<&kOnCollisionStay>,
                                kMessageParameterCollision);
        RegisterMessageCallback(Transform::kClassID, kOnCollisionExit, &Record<&kOnCollisionExit>,
                                kMessageParameterCollision);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerEnter, &Record<&kOnTriggerEnter>, Collider::kClassID);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerStay, &Record<&kOnTriggerStay>, Collider::kClassID);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerExit, &Record<&kOnTriggerExit>, Collider::kClassID);
    }

    static int Count(const std::string& message, const std::string& receiver = "")
    {
        int count = 0;
        for (const Received& received : g_Received)
            count += received.message == message && (receiver.empty() || received.receiver == receiver);
        return count;
    }
    static std::vector<std::string> Sequence()
    {
        std::vector<std::string> sequence;
        for (const Received& received : g_Received)
            sequence.push_back(received.message + " " + received.receiver +
                               (received.other.empty() ? "" : " " + received.other));
        return sequence;
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Step(0.02f);
    }
    BoxCollider& Box(GameObject& gameObject) { return *Find<BoxCollider>(gameObject); }
    GameObject& MakeGround()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
        Box(ground).SetSize(Vector3f(10, 1, 10));
        Box(ground).SetCenter(Vector3f(0, -0.5f, 0));
        return ground;
    }
    static PxShape* ShapeOf(GameObject& gameObject) { return Find<Collider>(gameObject)->GetShape(); }
    // A contact pair between two colliders' shapes for the next fetch, with one point.
    static void InjectContact(Collider& a, Collider& b, uint16_t events, const PxVec3& normal = PxVec3(0, 1, 0))
    {
        PxContactPairHeader header;
        header.actors[0] = a.GetShape()->getActor();
        header.actors[1] = b.GetShape()->getActor();
        PxContactPair pair;
        pair.shapes[0] = a.GetShape();
        pair.shapes[1] = b.GetShape();
        pair.events = events;
        pair.flags = PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
        PxContactPairPoint point;
        point.position = PxVec3(1, 2, 3);
        point.normal = normal;
        point.impulse = PxVec3(0, 4, 0);
        InjectPhysicsKitContactPair(*GetDynamicsScene(), header, pair, {point});
    }
    static void InjectTrigger(Collider& trigger, Collider& other, uint16_t status, uint8_t flags = 0,
                              PxShape* triggerShape = nullptr)
    {
        PxTriggerPair pair;
        // A removed shape is only named, never followed.
        pair.triggerShape = triggerShape ? triggerShape : trigger.GetShape();
        pair.triggerActor = triggerShape ? nullptr : pair.triggerShape->getActor();
        pair.otherShape = other.GetShape();
        pair.otherActor = pair.otherShape->getActor();
        pair.status = status;
        pair.flags = flags;
        InjectPhysicsKitTriggerPair(*GetDynamicsScene(), pair);
    }
};

TEST_F(ContactReportTest, InjectedPairsBecomeCollisionMessagesForEachSide)
{
    GameObject& left = MakeObject("Left", Vector3f(-20, 0, 0), "BoxCollider");
    GameObject& right = MakeObject("Right", Vector3f(20, 0, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(right);
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, 0, 3));

    // Found and lost in one step: Enter then Exit, each to side 0 then side 1.
    InjectContact(Box(left), Box(right), PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST);
    Steps(1);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnCollisionEnter Left", "OnCollisionEnter Right",
                                                    "OnCollisionExit Left", "OnCollisionExit Right"}));
    ASSERT_EQ(g_Received.size(), 4u);
    EXPECT_EQ(g_Received[0].side, 0);
    EXPECT_EQ(g_Received[1].side, 1);
    const CollisionRecord& record = g_Received[0].record;
    EXPECT_EQ(record.body0, nullptr);
    EXPECT_EQ(record.body1, &body);
    EXPECT_EQ(record.collider0, &Box(left));
    EXPECT_EQ(record.collider1, &Box(right));
    // Actor 0 is static: the relative velocity is minus the body's, read after the step.
    EXPECT_NEAR(record.relativeVelocity.z, -3.0f, 1e-4f);
    EXPECT_EQ(record.impulse, Vector3f(0, 4, 0));
    ASSERT_EQ(record.pointCount, 1u);
    EXPECT_EQ(record.points[0].point, Vector3f(1, 2, 3));
    EXPECT_EQ(record.points[0].collider0, &Box(left));

    // Persists: a stay to each side.
    g_Received.clear();
    InjectContact(Box(left), Box(right), PxPairFlag::eNOTIFY_TOUCH_PERSISTS);
    Steps(1);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnCollisionStay Left", "OnCollisionStay Right"}));
    // Records last only until their dispatch.
    EXPECT_TRUE(m_Manager->GetCollisionRecords().empty());
}

TEST_F(ContactReportTest, EachColliderOfABodyMakesItsOwnRecordAndChildrenReportToTheBody)
{
    GameObject& wall = MakeObject("Wall", Vector3f(-20, 0, 0), "BoxCollider");
    GameObject& body = MakeObject("Body", Vector3f(20, 0, 0), "Rigidbody", "BoxCollider");
    GameObject& arm = MakeObject("Arm", Vector3f(22, 0, 0), "BoxCollider");
    TransformOf(arm).SetParent(&TransformOf(body));
    Find<Rigidbody>(body)->SetUseGravity(false);
    ASSERT_EQ(Find<Collider>(arm)->GetRigidbody(), Find<Rigidbody>(body));

    InjectContact(Box(wall), Box(body), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    InjectContact(Box(wall), Box(arm), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    // Two records, two deliveries of the message to each side; the arm's go to its body's object.
    EXPECT_EQ(Count("OnCollisionEnter", "Wall"), 2);
    EXPECT_EQ(Count("OnCollisionEnter", "Body"), 2);
    EXPECT_EQ(Count("OnCollisionEnter", "Arm"), 0);
}

TEST_F(ContactReportTest, PairsWithARemovedShapeOrActorMakeNoRecord)
{
    GameObject& left = MakeObject("Left", Vector3f(-20, 0, 0), "BoxCollider");
    GameObject& right = MakeObject("Right", Vector3f(20, 0, 0), "BoxCollider");
    PxContactPairHeader header;
    header.actors[0] = ShapeOf(left)->getActor();
    header.actors[1] = ShapeOf(right)->getActor();
    PxContactPair pair;
    pair.shapes[0] = ShapeOf(left);
    pair.shapes[1] = ShapeOf(right);
    pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
    pair.flags = PxContactPairFlag::eREMOVED_SHAPE_1;
    InjectPhysicsKitContactPair(*GetDynamicsScene(), header, pair, {});
    pair.flags = 0;
    header.flags = PxContactPairHeaderFlag::eREMOVED_ACTOR_0;
    InjectPhysicsKitContactPair(*GetDynamicsScene(), header, pair, {});
    Steps(1);
    EXPECT_TRUE(g_Received.empty());
}

TEST_F(ContactReportTest, TriggerMessagesGoToTheTriggerTheOtherAndTheTriggersBody)
{
    GameObject& parent = MakeObject("Parent", Vector3f(0, 0, 0), "Rigidbody");
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 0, 0), "BoxCollider");
    TransformOf(sensor).SetParent(&TransformOf(parent));
    Find<Rigidbody>(parent)->SetUseGravity(false);
    Box(sensor).SetIsTrigger(true);
    GameObject& post = MakeObject("Post", Vector3f(30, 0, 0), "BoxCollider");
    ASSERT_EQ(Box(sensor).GetRigidbody(), Find<Rigidbody>(parent));

    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnTriggerEnter Sensor Post", "OnTriggerEnter Post Sensor",
                                                    "OnTriggerEnter Parent Post"}));
    // Nobody handles stays with a script here: the pair waits in the pair map, and no stay comes.
    EXPECT_EQ(m_Manager->GetTriggerPairMap().GetPairs().size(), 1u);
    EXPECT_TRUE(m_Manager->GetTriggerStayMap().GetPairs().empty());
    g_Received.clear();
    Steps(3);
    EXPECT_TRUE(g_Received.empty());
    // A stay handler added to the body's object copies the pair into the stay map: stays come from the next step.
    Find<Rigidbody>(parent)->SupportedMessagesChanged(Rigidbody::kTriggerStayMessage);
    EXPECT_EQ(m_Manager->GetTriggerStayMap().GetPairs().size(), 1u);
    Steps(2);
    EXPECT_EQ(Count("OnTriggerStay", "Sensor"), 2);
    EXPECT_EQ(Count("OnTriggerStay", "Parent"), 2);

    // The exit marks the pair in both maps; the step erases it.
    g_Received.clear();
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_LOST);
    Steps(1);
    EXPECT_EQ(Count("OnTriggerExit"), 3);
    EXPECT_EQ(Count("OnTriggerStay"), 0);
    EXPECT_TRUE(m_Manager->GetTriggerPairMap().GetPairs().empty());
    EXPECT_TRUE(m_Manager->GetTriggerStayMap().GetPairs().empty());
}

TEST_F(ContactReportTest, ARecreatedShapeGivesExitThroughTheMapThenEnter)
{
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 0, 0), "BoxCollider");
    Box(sensor).SetIsTrigger(true);
    GameObject& post = MakeObject("Post", Vector3f(30, 0, 0), "BoxCollider");
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    PxShape* old = ShapeOf(sensor);
    Box(sensor).ReCreate();
    g_Received.clear();
    // The kit reports the old shape's loss as removed, then the new shape's touch.
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_LOST, PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER,
                  old);
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnTriggerExit Sensor Post", "OnTriggerExit Post Sensor",
                                                    "OnTriggerEnter Sensor Post", "OnTriggerEnter Post Sensor"}));
    // The new pair stays: only the old key was marked.
    ASSERT_EQ(m_Manager->GetTriggerPairMap().GetPairs().size(), 1u);
    EXPECT_EQ(m_Manager->GetTriggerPairMap().GetPairs().begin()->first.trigger, ShapeOf(sensor));
}

TEST_F(ContactReportTest, DisablingOrDestroyingAColliderDropsItsTriggerPairsWithoutMessages)
{
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 0, 0), "BoxCollider");
    Box(sensor).SetIsTrigger(true);
    GameObject& post = MakeObject("Post", Vector3f(30, 0, 0), "BoxCollider");
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    Box(post).SetEnabled(false);
    EXPECT_EQ(m_Manager->GetTriggerPairMap().GetRemovalCount(), 1u);
    g_Received.clear();
    Steps(1);
    EXPECT_TRUE(g_Received.empty());
    EXPECT_TRUE(m_Manager->GetTriggerPairMap().GetPairs().empty());

    // A destroyed collider's pairs go with it, so a late loss report of its shape finds nothing to follow.
    Box(post).SetEnabled(true);
    InjectTrigger(Box(sensor), Box(post), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    PxShape* gone = ShapeOf(sensor);
    DestroyObjectWithChecks(&Box(sensor));
    EXPECT_TRUE(m_Manager->GetTriggerPairMap().GetPairs().empty());
    g_Received.clear();
    PxTriggerPair pair;
    pair.triggerShape = gone;
    pair.otherShape = ShapeOf(post);
    pair.otherActor = pair.otherShape->getActor();
    pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
    pair.flags = PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER;
    InjectPhysicsKitTriggerPair(*GetDynamicsScene(), pair);
    Steps(1);
    EXPECT_TRUE(g_Received.empty());
}

TEST_F(ContactReportTest, ABoxDroppedOnTheGroundEntersStaysWhileAwakeAndExitsWhenLifted)
{
    MakeGround();
    GameObject& crate = MakeObject("Crate", Vector3f(0, 1.5f, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(crate);
    // Without a script nothing asks for reports: the crate's report bits are those of a collision handler.
    PxShape* shape = ShapeOf(crate);
    PxFilterData data = shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFF) | (ColliderFilter::ReportBits(1) << 8);
    shape->setSimulationFilterData(data);
    int steps = 0;
    while (Count("OnCollisionEnter") == 0 && steps++ < 100)
        Steps(1);
    EXPECT_EQ(Count("OnCollisionEnter", "Crate"), 1);
    EXPECT_EQ(Count("OnCollisionEnter", "Ground"), 1);
    for (const Received& received : g_Received)
        EXPECT_TRUE(received.destroyForbidden);
    EXPECT_FALSE(IsImmediateDestroyForbidden());

    // A stay per awake step, none once the crate sleeps.
    int awakeSteps = 0;
    g_Received.clear();
    for (int i = 0; i < 200 && !body.IsSleeping(); ++i) {
        Steps(1);
        awakeSteps += body.IsSleeping() ? 0 : 1;
    }
    ASSERT_TRUE(body.IsSleeping());
    EXPECT_GT(awakeSteps, 5);
    EXPECT_GE(Count("OnCollisionStay", "Crate"), awakeSteps);
    EXPECT_LE(Count("OnCollisionStay", "Crate"), awakeSteps + 1);
    EXPECT_EQ(Count("OnCollisionExit"), 0);
    g_Received.clear();
    Steps(10);
    EXPECT_EQ(Count("OnCollisionStay"), 0);

    // Lifted: one exit to each side.
    body.SetPosition(Vector3f(0, 5, 0));
    Steps(1);
    EXPECT_EQ(Count("OnCollisionExit", "Crate"), 1);
    EXPECT_EQ(Count("OnCollisionExit", "Ground"), 1);
}

TEST_F(ContactReportTest, ImmediateDestructionIsRefusedInsideACollisionMessage)
{
    GameObject& left = MakeObject("Left", Vector3f(-20, 0, 0), "BoxCollider");
    GameObject& right = MakeObject("Right", Vector3f(20, 0, 0), "BoxCollider");
    g_OnReceived = [&](Component&, const Received& received) {
        if (received.receiver == "Left")
            DestroyObjectWithChecks(&Box(right));
    };
    InjectContact(Box(left), Box(right), PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Steps(1);
    // The other side still hears its message: the collider it names was not destroyed.
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnCollisionEnter Left", "OnCollisionEnter Right"}));
    EXPECT_EQ(CountReports("Destroying components immediately is not permitted during physics trigger/contact"), 1u);
    EXPECT_NE(Find<BoxCollider>(right), nullptr);
}

TEST_F(ContactReportTest, ABoxFallsThroughAStaticTriggerWithoutBeingStopped)
{
    MakeGround();
    GameObject& sensor = MakeObject("Sensor", Vector3f(0, 2, 0), "BoxCollider");
    Box(sensor).SetSize(Vector3f(2, 0.5f, 2));
    Box(sensor).SetIsTrigger(true);
    GameObject& crate = MakeObject("Crate", Vector3f(0, 3.5f, 0), "Rigidbody", "BoxCollider");
    Steps(100);
    // Entered and left the sensor on its way down, and rests on the ground.
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"OnTriggerEnter Sensor Crate", "OnTriggerEnter Crate Sensor",
                                                    "OnTriggerExit Sensor Crate", "OnTriggerExit Crate Sensor"}));
    EXPECT_NEAR(TransformOf(crate).GetPosition().y, 0.5f, 0.05f);
}
} // namespace contact_report_tests

namespace contact_report_tests {
// Run under the address sanitizer: a late loss report of a destroyed collider's shape must not reach it.
TEST_F(ContactReportTest, DestroyingATouchingTriggerOrItsVisitorIsQuiet)
{
    for (bool destroyTrigger : {true, false}) {
        SCOPED_TRACE(destroyTrigger ? "trigger destroyed" : "visitor destroyed");
        g_Received.clear();
        GameObject& ground = MakeGround();
        GameObject& sensor = MakeObject("Sensor", Vector3f(0, 1, 0), "BoxCollider");
        Box(sensor).SetSize(Vector3f(4, 2, 4));
        Box(sensor).SetIsTrigger(true);
        GameObject& crate = MakeObject("Crate", Vector3f(0, 1.5f, 0), "Rigidbody", "BoxCollider");
        Steps(5);
        ASSERT_EQ(Count("OnTriggerEnter", "Sensor"), 1);
        ASSERT_EQ(m_Manager->GetTriggerPairMap().GetPairs().size(), 1u);
        if (destroyTrigger)
            DestroyObjectWithChecks(&sensor);
        else
            DestroyObjectWithChecks(&crate);
        EXPECT_TRUE(m_Manager->GetTriggerPairMap().GetPairs().empty());
        g_Received.clear();
        Steps(3);
        EXPECT_EQ(Count("OnTriggerExit"), 0);
        EXPECT_TRUE(m_Manager->GetTriggerStayMap().GetPairs().empty());
        DestroyObjectWithChecks(destroyTrigger ? &crate : &sensor);
        DestroyObjectWithChecks(&ground);
        Steps(1);
    }
}
} // namespace contact_report_tests
