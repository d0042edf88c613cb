#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Tests/Effectors/Effector2DSupport.h"

#include <cmath>

namespace {
using AreaEffector2DTest = Effector2DTest;

TEST_F(AreaEffector2DTest, CollidersNotUsedByTheEffectorRecordAndPushNothing)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4), true, false);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    Steps(3);
    EXPECT_TRUE(area.GetContacts().empty());
    EXPECT_EQ(crate.GetVelocity(), Vector2f());
}

TEST_F(AreaEffector2DTest, TheColliderMaskReplacesTheLayerMatrixWhileItIsUsed)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4));
    Collider2D& zone = *Find<Collider2D>(area.GetGameObject());
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    crate.GetGameObject().SetLayer(5);
    Collider2D& box = *Find<Collider2D>(crate.GetGameObject());
    Physics2DManager& manager = *GetPhysics2DManager();

    area.SetColliderMask(~(1u << 5));
    Steps(3);
    EXPECT_FALSE(manager.IsTouching(&zone, &box)) << "no contact, so no callbacks";
    EXPECT_TRUE(area.GetContacts().empty());
    EXPECT_EQ(crate.GetVelocity(), Vector2f());

    // Without the mask the layer matrix decides, in both directions.
    manager.IgnoreLayerCollision(0, 5, true);
    area.SetUseColliderMask(false);
    Steps(2);
    EXPECT_FALSE(manager.IsTouching(&zone, &box));
    manager.IgnoreLayerCollision(0, 5, false);
    zone.Refilter();
    // The library finds the new pair after one step; it touches and is pushed in the next ones.
    Steps(3);
    EXPECT_TRUE(manager.IsTouching(&zone, &box));
    EXPECT_EQ(area.GetContacts().size(), 1u);
    EXPECT_GT(crate.GetVelocity().x, 0.0f);
}

TEST_F(AreaEffector2DTest, ANewMaskWakesEveryTouchingBody)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(6, 6));
    area.SetForceMagnitude(0);
    Rigidbody2D& first = MakeCrate("First", Vector3f(-1, 0, 0));
    Rigidbody2D& second = MakeCrate("Second", Vector3f(1.5f, 0, 0));
    Steps(2);
    ASSERT_EQ(area.GetContacts().size(), 2u);
    Box2DBackend::SetAwake(*first.GetBody(), false);
    Box2DBackend::SetAwake(*second.GetBody(), false);
    area.SetColliderMask(0xFFFFFFFFu);
    EXPECT_TRUE(first.IsAwake());
    EXPECT_TRUE(second.IsAwake());
}

TEST_F(AreaEffector2DTest, ADisabledEffectorKeepsItsContactsAndPushesOnceEnabled)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4));
    area.SetEnabled(false);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    Steps(3);
    EXPECT_EQ(area.GetContacts().size(), 1u);
    EXPECT_EQ(crate.GetVelocity(), Vector2f());
    area.SetEnabled(true);
    Steps(1);
    EXPECT_NEAR(NextStepVelocityChange(crate).x, 10.0f * kStep, 1e-5f);
}

// A collider that turns to a newer effector of its object takes its records from the former one, whose contacts
// would otherwise end unseen and leave it records of freed contacts.
TEST_F(AreaEffector2DTest, ANewerEffectorOnTheObjectTakesOverTheCollider)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4));
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    Steps(2);
    ASSERT_EQ(area.GetContacts().size(), 1u);
    auto* point = static_cast<PointEffector2D*>(AddComponentByName(area.GetGameObject(), "PointEffector2D"));
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(area.GetContacts().empty());
    EXPECT_EQ(Find<Collider2D>(area.GetGameObject())->GetCachedEffector(), point);
    DestroyObjectWithChecks(&crate.GetGameObject());
    Steps(2);
    EXPECT_TRUE(area.GetContacts().empty());
    EXPECT_TRUE(point->GetContacts().empty());
}

TEST_F(AreaEffector2DTest, AGlobalAngleOf90PushesUpOncePerStepWhateverTheTouchingFixtures)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(6, 6));
    area.SetUseGlobalAngle(true);
    area.SetForceAngle(90);
    area.SetForceMagnitude(10);
    TransformOf(area.GetGameObject()).SetRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    // One body, three touching boxes on child objects.
    Rigidbody2D& body = MakeCrate("Crate", Vector3f(0, 0, 0));
    for (float x : {-1.5f, 1.5f}) {
        GameObject& part = MakeObject("Part", Vector3f(x, 0, 0), "BoxCollider2D");
        TransformOf(part).SetParent(&TransformOf(body.GetGameObject()));
    }
    body.SetUseAutoMass(false);
    body.SetMass(1);
    Steps(2);
    ASSERT_EQ(area.GetContacts().size(), 3u);
    for (int step = 0; step < 3; ++step) {
        const Vector2f change = NextStepVelocityChange(body);
        EXPECT_NEAR(change.x, 0.0f, 1e-5f);
        EXPECT_NEAR(change.y, 10.0f * kStep, 1e-5f);
    }
}

TEST_F(AreaEffector2DTest, ALocalAngleFollowsTheEffectorsRotation)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(6, 6));
    const float half = 15.0f * kDegreesToRadians2D;
    TransformOf(area.GetGameObject()).SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    Steps(2);
    const Vector2f change = NextStepVelocityChange(crate) / kStep;
    EXPECT_NEAR(change.x, 10.0f * std::cos(2 * half), 1e-3f);
    EXPECT_NEAR(change.y, 10.0f * std::sin(2 * half), 1e-3f);
}

TEST_F(AreaEffector2DTest, VariationDrawsOneMagnitudePerStepSharedByItsBodies)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(8, 4));
    area.SetForceVariation(5);
    Rigidbody2D& first = MakeCrate("First", Vector3f(-2, 0, 0));
    Rigidbody2D& second = MakeCrate("Second", Vector3f(2, 0, 0));
    Steps(2);
    float lowest = 100, highest = 0;
    for (int step = 0; step < 12; ++step) {
        const Vector2f before = second.GetVelocity();
        const float a = NextStepVelocityChange(first).x / kStep;
        const float b = (second.GetVelocity() - before).x / kStep;
        EXPECT_NEAR(a, b, 1e-3f);
        EXPECT_GE(a, 10.0f - 1e-3f);
        EXPECT_LE(a, 15.0f + 1e-3f);
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
    }
    EXPECT_GT(highest - lowest, 0.5f) << "the magnitude varies from step to step";
}

TEST_F(AreaEffector2DTest, KinematicBodiesAreNeitherPushedNorSlowed)
{
    // The zone rides a dynamic body, so that the library pairs it with a kinematic one.
    GameObject& zone = MakeObject("Zone", Vector3f(), "Rigidbody2D", "BoxCollider2D", "AreaEffector2D");
    Find<Rigidbody2D>(zone)->SetGravityScale(0);
    auto& box = *Find<BoxCollider2D>(zone);
    box.SetSize(Vector2f(4, 4));
    box.SetIsTrigger(true);
    box.SetUsedByEffector(true);
    AreaEffector2D& area = *Find<AreaEffector2D>(zone);
    area.SetDrag(50);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    crate.SetIsKinematic(true);
    crate.SetVelocity(Vector2f(0.5f, 0));
    Steps(3);
    ASSERT_EQ(area.GetContacts().size(), 1u);
    EXPECT_NEAR(crate.GetVelocity().x, 0.5f, 1e-6f);
    EXPECT_EQ(crate.GetVelocity().y, 0.0f);
}

TEST_F(AreaEffector2DTest, DragSlowsTheLinearAndAngularVelocityOverTheStep)
{
    AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", Vector3f(), Vector2f(4, 4));
    area.SetForceMagnitude(0);
    area.SetDrag(5);
    area.SetAngularDrag(5);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, 0, 0));
    crate.SetAngularDrag(0);
    crate.SetVelocity(Vector2f(1, 0));
    crate.SetAngularVelocity(90);
    Steps(1);
    const float slowed = crate.GetVelocity().x;
    EXPECT_NEAR(slowed, 1.0f / (1.0f + 5 * kStep), 1e-4f);
    EXPECT_NEAR(crate.GetAngularVelocity(), 90.0f / (1.0f + 5 * kStep), 1e-2f);
}

// ---- point ----

using PointEffector2DTest = Effector2DTest;

TEST_F(PointEffector2DTest, FalloffByModeAndScaledDistance)
{
    struct Case
    {
        int mode;
        float distance;
        float scale;
        float size;
    };
    const Case cases[] = {
        {2, 4, 0.5f, 2.5f},
        {1, 4, 0.5f, 5.0f},
        {0, 4, 0.5f, 10.0f},
        // Within a scaled distance of 1 nothing falls off.
        {1, 1, 0.5f, 10.0f},
        {2, 1, 0.5f, 10.0f},
        {2, 1.8f, 0.5f, 10.0f},
    };
    // Each case far from the others.
    float base = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " distance " << c.distance);
        base += 40.0f;
        PointEffector2D& point = MakeZone<PointEffector2D>("PointEffector2D", Vector3f(base, 0, 0), Vector2f(12, 12));
        point.SetForceMode(c.mode);
        point.SetDistanceScale(c.scale);
        point.SetForceMagnitude(-10);
        Rigidbody2D& crate = MakeCrate("Crate", Vector3f(base + c.distance, 0, 0));
        Steps(2);
        const Vector2f change = NextStepVelocityChange(crate) / kStep;
        // The body closes in a little over the steps.
        EXPECT_NEAR(change.x, -c.size, 0.01f * c.size) << "towards the source";
        EXPECT_NEAR(change.y, 0.0f, 1e-4f);
    }
}

TEST_F(PointEffector2DTest, AStoredModeBeyondTheKindsClampsAndTheSourceCanBeTheFixtureBounds)
{
    PointEffector2D& point = MakeZone<PointEffector2D>("PointEffector2D", Vector3f(), Vector2f(12, 12));
    point.SetForceMode(9);
    point.CheckConsistency();
    EXPECT_EQ(point.GetForceMode(), PointEffector2D::kModeInverseSquared);
    point.SetForceSource(7);
    point.SetForceTarget(3);
    point.CheckConsistency();
    EXPECT_EQ(point.GetForceSource(), 0);
    EXPECT_EQ(point.GetForceTarget(), 0);

    // The zone's box is centred 2 to the right of its transform: a body between the two is drawn to the box.
    Find<BoxCollider2D>(point.GetGameObject())->SetOffset(Vector2f(2, 0));
    point.SetForceSource(1);
    point.SetForceMode(0);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(1, 0, 0));
    Steps(2);
    EXPECT_NEAR(NextStepVelocityChange(crate).x, 10.0f * kStep, 1e-4f);
}
} // namespace
