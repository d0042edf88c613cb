#include "Runtime/Physics2D/Tests/Effectors/Effector2DSupport.h"

#include <cmath>

namespace {
using BuoyancyEffector2DTest = Effector2DTest;

TEST_F(BuoyancyEffector2DTest, SubmergedAreaAndCentroidOfBoxesAndCircles)
{
    struct Case
    {
        bool circle;
        float y;     // the shape's centre; the surface is y = 0
        float angle; // radians
        float area;
        float below; // how far the centroid lies below the centre
    };
    const Case cases[] = {
        {false, -3.0f, 0.0f, 1.0f, 0.0f},
        {false, 0.0f, 0.0f, 0.5f, 0.25f},
        {false, 0.0f, 0.785398f, 0.5f, 0.2357023f},
        {false, 3.0f, 0.0f, 0.0f, 0.0f},
        {true, 0.0f, 0.0f, 1.5707963f, 0.4244131f},
        {true, -5.0f, 0.0f, 3.1415927f, 0.0f},
        // The lowest point just on the surface: dry.
        {true, 1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.circle ? "circle" : "box") << " at " << c.y << " turned " << c.angle);
        b2Body* body = AddDynamicBox(Vector2f(7, c.y));
        Box2DBackend::DestroyFixture(*body, Box2DBackend::FirstFixture(*body));
        b2Fixture* fixture =
            c.circle ? Box2DBackend::CreateCircleFixture(*body, 1, Vector2f(), Physics2DShapeDesc())
                     : Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
        ASSERT_TRUE(Box2DBackend::SetTransform(*body, Vector2f(7, c.y), c.angle));
        const SubmergedPart2D part = ComputeSubmergedPart(*fixture, 0.0f);
        EXPECT_NEAR(part.area, c.area, 2e-4f);
        if (c.area > 0.0f) {
            EXPECT_NEAR(part.centroid.x, 7.0f, 1e-4f);
            EXPECT_NEAR(part.centroid.y, c.y - c.below, 2e-4f);
        }
        Box2DBackend::DestroyBody(World(), body);
    }
}

TEST_F(BuoyancyEffector2DTest, AFullySubmergedUnitBoxIsLiftedByDensityTimesGravity)
{
    BuoyancyEffector2D& pond = MakeZone<BuoyancyEffector2D>("BuoyancyEffector2D", Vector3f(0, -5, 0), Vector2f(20, 10));
    pond.SetSurfaceLevel(5); // the top of the zone, y = 0
    pond.SetLinearDrag(0);
    pond.SetAngularDrag(0);
    EXPECT_EQ(pond.GetDensity(), 2.0f);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, -3, 0), 1.0f);
    Steps(2);
    ASSERT_EQ(pond.GetContacts().size(), 1u);
    // Lifted by 19.62 at the centroid against the body's own weight of 9.81: no spin.
    const Vector2f change = NextStepVelocityChange(crate);
    EXPECT_NEAR(change.y, (19.62f - 9.81f) * kStep, 1e-4f);
    EXPECT_NEAR(change.x, 0.0f, 1e-6f);
    EXPECT_NEAR(crate.GetAngularVelocity(), 0.0f, 1e-4f);
}

TEST_F(BuoyancyEffector2DTest, SensorsEdgesAndMasslessFixturesOfAutoMassBodiesDoNotFloat)
{
    BuoyancyEffector2D& pond = MakeZone<BuoyancyEffector2D>("BuoyancyEffector2D", Vector3f(0, -5, 0), Vector2f(40, 10));
    pond.SetSurfaceLevel(5); // the top of the zone, y = 0
    pond.SetLinearDrag(0);
    pond.SetAngularDrag(0);
    Rigidbody2D& sensor = MakeCrate("Sensor", Vector3f(-10, -3, 0), 1.0f);
    Find<Collider2D>(sensor.GetGameObject())->SetIsTrigger(true);
    Rigidbody2D& edge = *Find<Rigidbody2D>(MakeObject("Edge", Vector3f(0, -3, 0), "Rigidbody2D", "EdgeCollider2D"));
    Rigidbody2D& massless = MakeCrate("Massless", Vector3f(10, -3, 0), 1.0f);
    massless.SetUseAutoMass(true);
    Find<Collider2D>(massless.GetGameObject())->SetDensity(0);
    Rigidbody2D& floating = MakeCrate("Floating", Vector3f(5, -3, 0), 1.0f);
    Steps(3);
    ASSERT_EQ(pond.GetContacts().size(), 4u);
    for (Rigidbody2D* body : {&sensor, &edge, &massless}) {
        SCOPED_TRACE(body->GetName());
        EXPECT_NEAR(NextStepVelocityChange(*body).y, -9.81f * kStep, 1e-4f);
    }
    EXPECT_GT(NextStepVelocityChange(floating).y, 0.0f);
}

TEST_F(BuoyancyEffector2DTest, DragOfAHeavyBodyNeverReversesItsMotion)
{
    BuoyancyEffector2D& pond = MakeZone<BuoyancyEffector2D>("BuoyancyEffector2D", Vector3f(0, -5, 0), Vector2f(20, 10));
    pond.SetSurfaceLevel(5); // the top of the zone, y = 0
    pond.SetDensity(0);
    pond.SetLinearDrag(1000000);
    Rigidbody2D& crate = MakeCrate("Crate", Vector3f(0, -5, 0));
    crate.SetMass(1000);
    crate.SetVelocity(Vector2f(3, -4));
    Steps(2);
    ASSERT_EQ(pond.GetContacts().size(), 1u);
    Steps(1);
    // At most what stops the body in one step.
    EXPECT_NEAR(crate.GetVelocity().x, 0.0f, 1e-3f);
    EXPECT_NEAR(crate.GetVelocity().y, 0.0f, 1e-3f);
}

TEST_F(BuoyancyEffector2DTest, GravityScaleAndFlowShapeTheForce)
{
    BuoyancyEffector2D& pond = MakeZone<BuoyancyEffector2D>("BuoyancyEffector2D", Vector3f(0, -5, 0), Vector2f(40, 10));
    pond.SetSurfaceLevel(5); // the top of the zone, y = 0
    pond.SetLinearDrag(0);
    pond.SetAngularDrag(0);
    pond.SetFlowAngle(180);
    pond.SetFlowMagnitude(3);
    // Rotating the effector turns neither the flow nor the surface.
    const float half = 0.5f;
    TransformOf(pond.GetGameObject()).SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
    Rigidbody2D& weightless = MakeCrate("Weightless", Vector3f(-5, -3, 0), 0.0f);
    Rigidbody2D& sinking = MakeCrate("Sinking", Vector3f(5, -3, 0), -1.0f);
    Steps(3);
    const Vector2f drift = NextStepVelocityChange(weightless) / kStep;
    EXPECT_NEAR(drift.x, -3.0f, 1e-3f);
    EXPECT_NEAR(drift.y, 0.0f, 1e-3f);
    // Negative scale: the body weighs upwards and the liquid pushes it down, twice as hard.
    EXPECT_NEAR(NextStepVelocityChange(sinking).y / kStep, 9.81f - 19.62f, 2e-3f);
}
} // namespace
