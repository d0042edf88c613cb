#include "Runtime/Physics2D/Tests/Effectors/Effector2DSupport.h"

#include <cmath>

namespace {
// A ball thrown up from below the platform: its highest and its last height.
struct Flight
{
    float highest = -100.0f;
    float last = 0.0f;
};

class PlatformEffector2DTest : public Effector2DTest
{
protected:
    static Flight ThrowBallUp(Rigidbody2D& ball, int steps)
    {
        ball.SetVelocity(Vector2f(0, 8));
        Flight flight;
        for (int i = 0; i < steps; ++i) {
            Steps(1);
            flight.highest = std::max(flight.highest, ball.GetPosition().y);
        }
        flight.last = ball.GetPosition().y;
        return flight;
    }
};

TEST_F(PlatformEffector2DTest, ABodyFromBelowPassesUpAndLandsOnTop)
{
    PlatformEffector2D& platform =
        MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(), Vector2f(6, 0.5f), false);
    GameObject& ball = MakeObject("Ball", Vector3f(0, -1.5f, 0), "Rigidbody2D", "CircleCollider2D");
    const Flight flight = ThrowBallUp(*Find<Rigidbody2D>(ball), 150);
    EXPECT_GT(flight.highest, 1.5f);
    EXPECT_NEAR(flight.last, 0.25f + 0.5f, 0.05f) << "resting on top";
    EXPECT_TRUE(platform.GetContacts().empty()) << "a platform keeps no contacts";
}

TEST_F(PlatformEffector2DTest, TurnedOverItAcceptsBodiesFromBelow)
{
    PlatformEffector2D& platform =
        MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(), Vector2f(6, 0.5f), false);
    TransformOf(platform.GetGameObject()).SetRotation(Quaternionf(0, 0, 1, 0));
    GameObject& ball = MakeObject("Ball", Vector3f(0, -1.5f, 0), "Rigidbody2D", "CircleCollider2D");
    const Flight flight = ThrowBallUp(*Find<Rigidbody2D>(ball), 60);
    EXPECT_LT(flight.highest, -0.7f);
}

TEST_F(PlatformEffector2DTest, ANegativeScaleTurnsTheUpDirectionToo)
{
    PlatformEffector2D& platform =
        MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(), Vector2f(6, 0.5f), false);
    TransformOf(platform.GetGameObject()).SetLocalScale(Vector3f(1, -1, 1));
    GameObject& ball = MakeObject("Ball", Vector3f(0, -1.5f, 0), "Rigidbody2D", "CircleCollider2D");
    EXPECT_LT(ThrowBallUp(*Find<Rigidbody2D>(ball), 60).highest, -0.7f);
}

TEST_F(PlatformEffector2DTest, AnArcOfZeroRejectsEveryContact)
{
    PlatformEffector2D& platform =
        MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(), Vector2f(6, 0.5f), false);
    platform.SetSurfaceArc(0);
    GameObject& ball = MakeObject("Ball", Vector3f(0, 1.5f, 0), "Rigidbody2D", "CircleCollider2D");
    Steps(60);
    EXPECT_LT(Find<Rigidbody2D>(ball)->GetPosition().y, -1.0f) << "fell through the top";
}

TEST_F(PlatformEffector2DTest, GroupingRejectsTheSecondColliderOfABodyWhoseFirstWasRejected)
{
    for (bool grouping : {false, true}) {
        SCOPED_TRACE(grouping ? "grouping" : "no grouping");
        const float x = grouping ? 40.0f : 0.0f;
        PlatformEffector2D& platform =
            MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(x, 0, 0), Vector2f(6, 0.5f), false);
        platform.SetUseOneWayGrouping(grouping);
        Collider2D& deck = *Find<Collider2D>(platform.GetGameObject());
        // A tall box reaching into the platform from below and a small one 0.5 above its top.
        Rigidbody2D& body = MakeCrate("Body", Vector3f(x, -1.2f, 0));
        Find<BoxCollider2D>(body.GetGameObject())->SetSize(Vector2f(1, 2));
        GameObject& head = MakeObject("Head", Vector3f(x, 0.5f, 0), "BoxCollider2D");
        Find<BoxCollider2D>(head)->SetSize(Vector2f(1, 0.4f));
        TransformOf(head).SetParent(&TransformOf(body.GetGameObject()));
        Steps(2);
        const ContactRecord2D* below =
            GetPhysics2DWorldWrapper()->contacts.FindRecord(*Find<Collider2D>(body.GetGameObject()), deck);
        ASSERT_NE(below, nullptr);
        EXPECT_FALSE(below->enabled) << "met from below";
        // Down by 0.04: the head meets the top while the tall box still reaches in.
        ASSERT_TRUE(Box2DBackend::SetTransform(*body.GetBody(), Vector2f(x, -1.24f), 0));
        Steps(2);
        const ContactRecord2D* above = GetPhysics2DWorldWrapper()->contacts.FindRecord(*Find<Collider2D>(head), deck);
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(above->enabled, !grouping);
    }
}

TEST_F(PlatformEffector2DTest, SideContactsLoseFrictionUnlessKeptAndTopContactsMix)
{
    PlatformEffector2D& platform =
        MakeZone<PlatformEffector2D>("PlatformEffector2D", Vector3f(), Vector2f(6, 0.5f), false);
    platform.SetUseOneWay(false);
    platform.SetSideArc(10);
    Rigidbody2D& side = MakeCrate("Side", Vector3f(3.49f, 0, 0));
    Rigidbody2D& top = MakeCrate("Top", Vector3f(-1, 0.74f, 0));
    Steps(2);
    float sideFriction = -1, topFriction = -1;
    for (b2Contact* contact = Box2DBackend::FirstContact(World()); contact;
         contact = Box2DBackend::NextContact(*contact)) {
        const b2Body* other = Box2DBackend::GetFixtureBody(*Box2DBackend::GetFixtureB(*contact));
        const b2Body* first = Box2DBackend::GetFixtureBody(*Box2DBackend::GetFixtureA(*contact));
        const bool isSide = other == side.GetBody() || first == side.GetBody();
        (isSide ? sideFriction : topFriction) = Box2DBackend::GetContactFriction(*contact);
    }
    EXPECT_EQ(sideFriction, 0.0f);
    EXPECT_NEAR(topFriction, 0.4f, 1e-6f);
    (void)top;
}

// ---- surface ----

using SurfaceEffector2DTest = Effector2DTest;

TEST_F(SurfaceEffector2DTest, ABodyAtRestOnTheBeltTakesTheSpeedByTheForceScale)
{
    for (float scale : {1.0f, 0.1f}) {
        SCOPED_TRACE(scale);
        const float x = scale * 100.0f;
        SurfaceEffector2D& belt =
            MakeZone<SurfaceEffector2D>("SurfaceEffector2D", Vector3f(x, 0, 0), Vector2f(10, 1), false);
        belt.SetSpeed(2);
        belt.SetForceScale(scale);
        Rigidbody2D& crate = MakeCrate("Crate", Vector3f(x, 1.0f, 0), 1.0f);
        int steps = 0;
        while (belt.GetContacts().empty() && steps < 20) {
            Steps(1);
            ++steps;
        }
        ASSERT_EQ(belt.GetContacts().size(), 1u);
        EXPECT_NEAR(crate.GetVelocity().x, 2.0f * scale, 1e-4f);
    }
}

TEST_F(SurfaceEffector2DTest, FrictionAndBounceFollowTheSettingsOnTouchingContacts)
{
    SurfaceEffector2D& belt = MakeZone<SurfaceEffector2D>("SurfaceEffector2D", Vector3f(), Vector2f(10, 1), false);
    belt.SetSpeed(0);
    MakeCrate("Crate", Vector3f(0, 1.0f, 0), 1.0f);
    Steps(2);
    ASSERT_EQ(belt.GetContacts().size(), 1u);
    b2Contact& contact = *belt.GetContacts()[0].contact;
    EXPECT_NEAR(Box2DBackend::GetContactFriction(contact), 0.4f, 1e-6f);
    belt.SetUseFriction(false);
    EXPECT_EQ(Box2DBackend::GetContactFriction(contact), 0.0f);
    belt.SetUseFriction(true);
    EXPECT_NEAR(Box2DBackend::GetContactFriction(contact), 0.4f, 1e-6f);

    // A new contact begins without friction or bounce when they are off.
    belt.SetUseFriction(false);
    belt.SetUseBounce(false);
    Rigidbody2D& late = MakeCrate("Late", Vector3f(3, 1.0f, 0), 1.0f);
    Steps(2);
    for (const EffectorContact2D& record : belt.GetContacts()) {
        if (record.otherBody == late.GetBody()) {
            EXPECT_EQ(Box2DBackend::GetContactFriction(*record.contact), 0.0f);
        }
    }
    EXPECT_EQ(belt.GetContacts().size(), 2u);
}
} // namespace
