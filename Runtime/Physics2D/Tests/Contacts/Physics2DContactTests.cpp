#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {
// One message as a game object received it.
struct Received
{
    std::string message;
    std::string receiver;
    // The other collider's game object (triggers) or the collider seen from the receiver's side (collisions).
    std::string other;
    bool destroyForbidden = false;
};
std::vector<Received> g_Received;
std::function<void(const Received&)> g_OnReceived;

template <ComponentMessage* Message> void Record(Component* component, int, MessageData& data)
{
    Received received;
    received.message = Message->name;
    received.receiver = component->GetName();
    received.destroyForbidden = IsImmediateDestroyForbidden();
    if (data.parameterType == kMessageParameterCollision2D) {
        const auto* record = data.GetObject<ContactRecord2D>();
        received.other = (record->receiverIsA ? record->colliderB : record->colliderA)->GetName();
    } else if (auto* other = data.GetObject<Collider2D>()) {
        received.other = other->GetName();
    }
    g_Received.push_back(received);
    if (g_OnReceived)
        g_OnReceived(received);
}

class Physics2DContactTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        g_Received.clear();
        g_OnReceived = nullptr;
        Physics2DSceneTest::SetUp();
    }
    void TearDown() override
    {
        g_OnReceived = nullptr;
        Physics2DSceneTest::TearDown();
    }
    // Every game object has one transform: each receiving game object is recorded once per send.
    void RegisterMoreMessages() override
    {
        RegisterMessageCallback(Transform::kClassID, kOnCollisionEnter2D, &Record<&kOnCollisionEnter2D>,
                                kMessageParameterCollision2D);
        RegisterMessageCallback(Transform::kClassID, kOnCollisionStay2D, &Record<&kOnCollisionStay2D>,
                                kMessageParameterCollision2D);
        RegisterMessageCallback(Transform::kClassID, kOnCollisionExit2D, &Record<&kOnCollisionExit2D>,
                                kMessageParameterCollision2D);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerEnter2D, &Record<&kOnTriggerEnter2D>,
                                Collider2D::kClassID);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerStay2D, &Record<&kOnTriggerStay2D>,
                                Collider2D::kClassID);
        RegisterMessageCallback(Transform::kClassID, kOnTriggerExit2D, &Record<&kOnTriggerExit2D>,
                                Collider2D::kClassID);
    }

    static int Count(const std::string& message, const std::string& receiver = "")
    {
        int count = 0;
        for (const Received& received : g_Received)
            count += received.message == message && (receiver.empty() || received.receiver == receiver);
        return count;
    }
    GameObject& MakeGround()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
        Find<BoxCollider2D>(ground)->SetSize(Vector2f(10, 1));
        return ground;
    }
};

TEST_F(Physics2DContactTest, AFallingBoxEntersOnceStaysWhileAwakeAndExitsWhenLifted)
{
    GameObject& ground = MakeGround();
    GameObject& crate = MakeObject("Crate", Vector3f(0, 2, 0), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& body = *Find<Rigidbody2D>(crate);
    int steps = 0;
    while (Count("OnCollisionEnter2D") == 0 && steps < 100) {
        Steps(1);
        ++steps;
    }
    // Body and collider on one object: that object hears each message once.
    EXPECT_EQ(Count("OnCollisionEnter2D", "Crate"), 1);
    EXPECT_EQ(Count("OnCollisionEnter2D", "Ground"), 1);
    for (const Received& received : g_Received) {
        EXPECT_EQ(received.other, received.receiver == "Crate" ? "Ground" : "Crate");
        EXPECT_TRUE(received.destroyForbidden);
    }
    EXPECT_TRUE(GetPhysics2DManager()->IsTouching(Find<Collider2D>(crate), Find<Collider2D>(ground)));
    EXPECT_FALSE(GetPhysics2DManager()->IsTouching(Find<Collider2D>(crate), Find<Collider2D>(crate)));
    EXPECT_TRUE(GetPhysics2DManager()->IsTouchingLayers(Find<Collider2D>(crate), 1u));
    // The components' own tests: a collider never touches itself or none; the body asks for each of its colliders.
    Collider2D& crateBox = *Find<Collider2D>(crate);
    Collider2D* groundBox = Find<Collider2D>(ground);
    EXPECT_TRUE(crateBox.IsTouching(groundBox));
    EXPECT_FALSE(crateBox.IsTouching(&crateBox));
    EXPECT_FALSE(crateBox.IsTouching(nullptr));
    EXPECT_TRUE(crateBox.IsTouchingLayers(1u));
    EXPECT_FALSE(crateBox.IsTouchingLayers(1u << 5));
    EXPECT_TRUE(body.IsTouching(groundBox));
    EXPECT_FALSE(body.IsTouching(nullptr));
    EXPECT_TRUE(body.IsTouchingLayers(1u));
    EXPECT_FALSE(body.IsTouchingLayers(1u << 5));

    g_Received.clear();
    Steps(5);
    EXPECT_EQ(Count("OnCollisionStay2D", "Crate"), 5);
    EXPECT_EQ(Count("OnCollisionStay2D", "Ground"), 5);
    EXPECT_EQ(Count("OnCollisionEnter2D"), 0);

    int settle = 0;
    while (!body.IsSleeping() && settle < 500) {
        Steps(1);
        ++settle;
    }
    ASSERT_TRUE(body.IsSleeping());
    g_Received.clear();
    Steps(10);
    EXPECT_TRUE(g_Received.empty()) << "a sleeping pair stays silent";

    TransformOf(crate).SetPosition(Vector3f(0, 5, 0));
    Steps(2);
    EXPECT_EQ(Count("OnCollisionExit2D", "Crate"), 1);
    EXPECT_EQ(Count("OnCollisionExit2D", "Ground"), 1);
    EXPECT_FALSE(GetPhysics2DManager()->IsTouching(Find<Collider2D>(crate), Find<Collider2D>(ground)));
    EXPECT_FALSE(body.IsTouching(Find<Collider2D>(ground)));
}

// An edge strip is one fixture per segment: a box landing across three segments still makes one contact pair.
TEST_F(Physics2DContactTest, ABoxAcrossSeveralEdgeSegmentsEntersAndStaysOnce)
{
    GameObject& strip = MakeObject("Strip", Vector3f(0, 0, 0), "EdgeCollider2D");
    const Vector2f points[] = {{-3, 0}, {-0.5f, 0}, {0.5f, 0}, {3, 0}};
    ASSERT_TRUE(Find<EdgeCollider2D>(strip)->SetPoints(points, 4));
    GameObject& crate = MakeObject("Crate", Vector3f(0, 2, 0), "Rigidbody2D", "BoxCollider2D");
    Find<BoxCollider2D>(crate)->SetSize(Vector2f(2, 1));
    int steps = 0;
    while (Count("OnCollisionEnter2D") == 0 && steps < 100) {
        Steps(1);
        ++steps;
    }
    Steps(5);
    EXPECT_EQ(Count("OnCollisionEnter2D", "Crate"), 1);
    EXPECT_EQ(Count("OnCollisionEnter2D", "Strip"), 1);
    g_Received.clear();
    Steps(3);
    EXPECT_EQ(Count("OnCollisionStay2D", "Crate"), 3);
    EXPECT_EQ(Count("OnCollisionStay2D", "Strip"), 3);
}

TEST_F(Physics2DContactTest, ATriggerEnteredAndLeftBeforeADispatchSendsEnterThenExitInIt)
{
    GameObject& zone = MakeObject("Zone", Vector3f(0, 0, 0), "BoxCollider2D");
    Find<BoxCollider2D>(zone)->SetIsTrigger(true);
    GameObject& ball = MakeObject("Ball", Vector3f(0, 0.5f, 0), "Rigidbody2D", "CircleCollider2D");
    Find<Rigidbody2D>(ball)->SetGravityScale(0);
    // Two library steps without a dispatch between them: in, then out.
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    ASSERT_TRUE(Box2DBackend::SetTransform(*Find<Rigidbody2D>(ball)->GetBody(), Vector2f(50, 50), 0));
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    EXPECT_TRUE(g_Received.empty());
    Steps(1);
    ASSERT_EQ(g_Received.size(), 4u);
    EXPECT_EQ(g_Received[0].message, "OnTriggerEnter2D");
    EXPECT_EQ(g_Received[2].message, "OnTriggerExit2D");
    EXPECT_EQ(Count("OnTriggerEnter2D", "Ball"), 1);
    EXPECT_EQ(Count("OnTriggerExit2D", "Zone"), 1);
    EXPECT_EQ(GetPhysics2DWorldWrapper()->contacts.GetRecordCount(), 0u);
}

// Bodies and their colliders on separate objects, so that a contact has four receivers.
struct FourReceivers
{
    GameObject* body;
    GameObject* shell;
    GameObject* floor;
    GameObject* floorShell;
};

TEST_F(Physics2DContactTest, AChangeInsideAMessageStopsTheContactsOtherSendsOnlyWhenTheSettingsSaySo)
{
    for (bool changeStops : {true, false}) {
        g_Received.clear();
        GetPhysics2DSettings()->SetChangeStopsCallbacks(changeStops);
        FourReceivers scene;
        scene.body = &MakeObject("Body", Vector3f(0, 1.5f, 0), "Rigidbody2D");
        scene.shell = &MakeObject("Shell", Vector3f(0, 1.5f, 0), "BoxCollider2D");
        TransformOf(*scene.shell).SetParent(&TransformOf(*scene.body));
        scene.floor = &MakeObject("Floor", Vector3f(0, 0, 0), "Rigidbody2D");
        Find<Rigidbody2D>(*scene.floor)->SetIsKinematic(true);
        scene.floorShell = &MakeObject("FloorShell", Vector3f(0, 0, 0), "BoxCollider2D");
        Find<BoxCollider2D>(*scene.floorShell)->SetSize(Vector2f(10, 1));
        TransformOf(*scene.floorShell).SetParent(&TransformOf(*scene.floor));

        // The first receiver disables the collider of the other side.
        g_OnReceived = [&](const Received& received) {
            if (received.message != "OnCollisionEnter2D" || Count("OnCollisionEnter2D") != 1)
                return;
            GameObject* other = received.receiver == "Body" ? scene.floorShell : scene.shell;
            Find<Collider2D>(*other)->SetEnabled(false);
        };
        int steps = 0;
        while (Count("OnCollisionEnter2D") == 0 && steps < 100) {
            Steps(1);
            ++steps;
        }
        EXPECT_EQ(Count("OnCollisionEnter2D"), changeStops ? 1 : 4) << changeStops;
        g_OnReceived = nullptr;
        // The roots take their children along.
        DestroyObjectWithChecks(scene.body);
        DestroyObjectWithChecks(scene.floor);
        Steps(1);
    }
}

// Two crates land on the ground in one step and the first message disables the ground's collider: the other
// crate's copy, already queued, is skipped when changes stop callbacks, and otherwise still says Enter.
TEST_F(Physics2DContactTest, ACopyChangedByAnEarlierSendIsSkippedOrKeepsItsMessage)
{
    for (bool changeStops : {true, false}) {
        SCOPED_TRACE(changeStops);
        g_Received.clear();
        GetPhysics2DSettings()->SetChangeStopsCallbacks(changeStops);
        GameObject& ground = MakeGround();
        GameObject& left = MakeObject("Left", Vector3f(-2, 2, 0), "Rigidbody2D", "BoxCollider2D");
        GameObject& right = MakeObject("Right", Vector3f(2, 2, 0), "Rigidbody2D", "BoxCollider2D");
        g_OnReceived = [&](const Received& received) {
            if (received.message == "OnCollisionEnter2D" && Count("OnCollisionEnter2D") == 1)
                Find<Collider2D>(ground)->SetEnabled(false);
        };
        for (int steps = 0; Count("OnCollisionEnter2D") == 0 && steps < 100; ++steps)
            Steps(1);
        g_OnReceived = nullptr;
        EXPECT_EQ(Count("OnCollisionEnter2D"), changeStops ? 1 : 4);
        EXPECT_EQ(Count("OnCollisionStay2D"), 0);
        for (GameObject* object : {&ground, &left, &right})
            DestroyObjectWithChecks(object);
        Steps(1);
    }
}
} // namespace
