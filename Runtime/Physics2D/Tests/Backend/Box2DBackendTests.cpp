#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {
using Box2DBackendTest = Physics2DTest;

TEST_F(Box2DBackendTest, NumbersThatAreNotFiniteAreRefusedAndChangeNothing)
{
    b2Body* body = AddDynamicBox(Vector2f(1, 2));
    struct Case
    {
        const char* name;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"gravity", [] { return Box2DBackend::SetGravity(World(), Vector2f(kNaN, -1)); }},
        {"infinite gravity", [] { return Box2DBackend::SetGravity(World(), Vector2f(0, -kInfinity)); }},
        {"world",
         [] {
             b2World* world = Box2DBackend::CreateWorld(Vector2f(0, kNaN));
             Box2DBackend::DestroyWorld(world);
             return world != nullptr;
         }},
        {"body position",
         [] {
             Physics2DBodyDesc desc;
             desc.position = Vector2f(kInfinity, 0);
             return Box2DBackend::CreateBody(World(), desc) != nullptr;
         }},
        {"body angle", [body] { return Box2DBackend::SetTransform(*body, Vector2f(0, 0), kNaN); }},
        {"velocity", [body] { return Box2DBackend::SetLinearVelocity(*body, Vector2f(kNaN, 0)); }},
        {"box size",
         [body] {
             return Box2DBackend::CreateBoxFixture(*body, Vector2f(kInfinity, 1), Vector2f(), Physics2DShapeDesc()) !=
                    nullptr;
         }},
        {"circle radius",
         [body] {
             return Box2DBackend::CreateCircleFixture(*body, kNaN, Vector2f(), Physics2DShapeDesc()) != nullptr;
         }},
        {"mass", [body] { return Box2DBackend::SetMassOverride(*body, kNaN, Vector2f(), 1.0f); }},
        // Values the library would turn into NaN or take silently as something else.
        {"box without area",
         [body] {
             return Box2DBackend::CreateBoxFixture(*body, Vector2f(0, 1), Vector2f(), Physics2DShapeDesc()) != nullptr;
         }},
        {"negative box",
         [body] {
             return Box2DBackend::CreateBoxFixture(*body, Vector2f(1, -2), Vector2f(), Physics2DShapeDesc()) !=
                    nullptr;
         }},
        {"circle of radius 0",
         [body] { return Box2DBackend::CreateCircleFixture(*body, 0.0f, Vector2f(), Physics2DShapeDesc()) != nullptr; }},
        {"negative density",
         [body] {
             Physics2DShapeDesc desc;
             desc.density = -1.0f;
             return Box2DBackend::CreateCircleFixture(*body, 1.0f, Vector2f(), desc) != nullptr;
         }},
        {"mass of 0", [body] { return Box2DBackend::SetMassOverride(*body, 0.0f, Vector2f(), 1.0f); }},
        {"negative inertia", [body] { return Box2DBackend::SetMassOverride(*body, 1.0f, Vector2f(), -1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture capture;
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(capture.Contains("Invalid argument: 2D physics refused"));
    }
    EXPECT_EQ(Box2DBackend::GetGravity(World()).y, -9.81f);
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 2);
    EXPECT_EQ(Box2DBackend::GetPosition(*body).x, 1.0f);
    EXPECT_EQ(Box2DBackend::GetAngle(*body), 0.0f);
    EXPECT_EQ(Box2DBackend::GetLinearVelocity(*body).x, 0.0f);
    EXPECT_EQ(Box2DBackend::GetBodyMassData(*body).mass, 1.0f);
    EXPECT_EQ(Box2DBackend::GetBodyMassData(*body).center.x, 0.0f);
    EXPECT_NEAR(Box2DBackend::GetBodyMassData(*body).inertia, 1.0f / 6.0f, 1e-3f);
}

// Finite but huge values: positions are kept within a million units, motion within a range that cannot sum to
// infinity in the library's accumulators.
TEST_F(Box2DBackendTest, HugePositionsAndMotionsAreHeldWhereTheLibraryStaysFinite)
{
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    desc.position = Vector2f(1e20f, -1e30f);
    b2Body* body = Box2DBackend::CreateBody(World(), desc);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Box2DBackend::GetPosition(*body), Vector2f(1000000.0f, -1000000.0f));
    ASSERT_TRUE(Box2DBackend::SetTransform(*body, Vector2f(0, 3e38f), 0));
    EXPECT_EQ(Box2DBackend::GetPosition(*body).y, 1000000.0f);
    ASSERT_TRUE(Box2DBackend::SetTransform(*body, Vector2f(0, 0), 0));
    Box2DBackend::CreateCircleFixture(*body, 0.5f, Vector2f(), Physics2DShapeDesc());
    for (int push = 0; push < 4; ++push) {
        ASSERT_TRUE(Box2DBackend::ApplyForce(*body, Vector2f(3e38f, 0)));
        ASSERT_TRUE(Box2DBackend::ApplyImpulse(*body, Vector2f(0, -3e38f)));
    }
    ASSERT_TRUE(Box2DBackend::SetAngularVelocity(*body, 3e38f));
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    const Vector2f velocity = Box2DBackend::GetLinearVelocity(*body);
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y));
    EXPECT_TRUE(std::isfinite(Box2DBackend::GetPosition(*body).x) && std::isfinite(Box2DBackend::GetAngle(*body)));
}

TEST_F(Box2DBackendTest, PolygonsTakeTheSkinRadiusInForceWhenTheyAreMade)
{
    b2Body* body = AddDynamicBox(Vector2f(0, 0));
    GetPhysics2DRuntimeSettings().polygonRadius = 0.05f;
    b2Fixture* before = Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(2, 0), Physics2DShapeDesc());
    GetPhysics2DRuntimeSettings().polygonRadius = 0.2f;
    b2Fixture* after = Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(4, 0), Physics2DShapeDesc());
    b2Fixture* circle = Box2DBackend::CreateCircleFixture(*body, 0.75f, Vector2f(), Physics2DShapeDesc());
    EXPECT_EQ(Box2DBackend::GetShapeRadius(*before), 0.05f);
    EXPECT_EQ(Box2DBackend::GetShapeRadius(*after), 0.2f);
    EXPECT_EQ(Box2DBackend::GetShapeRadius(*circle), 0.75f);
}

TEST_F(Box2DBackendTest, MassResetsSkipSensorsAndKeepTheOwnersMass)
{
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    b2Body* body = Box2DBackend::CreateBody(World(), desc);
    b2Fixture* solid = Box2DBackend::CreateBoxFixture(*body, Vector2f(2, 1), Vector2f(1, 0), Physics2DShapeDesc());
    Physics2DShapeDesc sensorDesc;
    sensorDesc.sensor = true;
    b2Fixture* sensor = Box2DBackend::CreateBoxFixture(*body, Vector2f(10, 10), Vector2f(), sensorDesc);

    // The library's own reset would weigh the sensor in (102).
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(*body).mass, 2.0f);
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(*body).center.x, 1.0f);
    ASSERT_NE(Box2DBackend::GetFixtureMassData(*solid), nullptr);
    ASSERT_NE(Box2DBackend::GetFixtureMassData(*sensor), nullptr);
    EXPECT_FLOAT_EQ(Box2DBackend::GetFixtureMassData(*solid)->area, 2.0f);
    EXPECT_FLOAT_EQ(Box2DBackend::GetFixtureMassData(*sensor)->area, 100.0f);
    EXPECT_FLOAT_EQ(Box2DBackend::GetFixtureMassData(*sensor)->mass, 100.0f);

    ASSERT_TRUE(Box2DBackend::SetMassOverride(*body, 5.0f, Vector2f(0.5f, 0), 1.0f));
    Box2DBackend::CreateCircleFixture(*body, 1.0f, Vector2f(), Physics2DShapeDesc());
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(*body).mass, 5.0f);
    Box2DBackend::SetBodyType(*body, Physics2DBodyType::Kinematic);
    Box2DBackend::SetBodyType(*body, Physics2DBodyType::Dynamic);
    const Physics2DMassData kept = Box2DBackend::GetBodyMassData(*body);
    EXPECT_FLOAT_EQ(kept.mass, 5.0f);
    EXPECT_FLOAT_EQ(kept.center.x, 0.5f);
    EXPECT_FLOAT_EQ(kept.inertia, 1.0f + 5.0f * 0.25f);

    Box2DBackend::ClearMassOverride(*body);
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(*body).mass, 2.0f + static_cast<float>(M_PI));
    Box2DBackend::DestroyFixture(*body, solid);
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(*body).mass, static_cast<float>(M_PI));
}

// Two overlapping boxes: the ground's and a dynamic one.
b2Contact* TouchingContact()
{
    for (b2Contact* contact = Box2DBackend::FirstContact(*GetPhysics2DWorld()); contact;
         contact = Box2DBackend::NextContact(*contact))
        if (Box2DBackend::IsTouching(*contact))
            return contact;
    return nullptr;
}

TEST_F(Box2DBackendTest, TheContactFlagEndsWithItsContact)
{
    Box2DBackend::CreateBoxFixture(*GetPhysics2DGroundBody(), Vector2f(10, 1), Vector2f(), Physics2DShapeDesc());
    b2Body* box = AddDynamicBox(Vector2f(0, 0.9f));
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    b2Contact* contact = TouchingContact();
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(Box2DBackend::HasContactFlag(*contact));
    Box2DBackend::SetContactFlag(*contact, true);
    EXPECT_TRUE(Box2DBackend::HasContactFlag(*contact));
    Box2DBackend::SetContactFlag(*contact, false);
    EXPECT_FALSE(Box2DBackend::HasContactFlag(*contact));
    Box2DBackend::SetContactFlag(*contact, true);

    // Apart, then together again: the new contact (often at the old one's address) starts without the flag.
    ASSERT_TRUE(Box2DBackend::SetTransform(*box, Vector2f(100, 100), 0));
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    EXPECT_EQ(TouchingContact(), nullptr);
    ASSERT_TRUE(Box2DBackend::SetTransform(*box, Vector2f(0, 0.9f), 0));
    Box2DBackend::Step(World(), 0.02f, 8, 3);
    b2Contact* again = TouchingContact();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(Box2DBackend::HasContactFlag(*again));
}

// A contact whose boxes' bounds overlap while the boxes do not touch: the library frees it without ending it, when
// the bounds part or its fixture goes. Its flag must go with it.
TEST_F(Box2DBackendTest, AFlagOnAContactThatNeverTouchedGoesWithTheContact)
{
    b2Fixture* ground =
        Box2DBackend::CreateBoxFixture(*GetPhysics2DGroundBody(), Vector2f(10, 1), Vector2f(), Physics2DShapeDesc());
    for (const bool destroyFixture : {false, true}) {
        SCOPED_TRACE(destroyFixture ? "fixture destroyed" : "bounds parted");
        // Just above the ground's top at 0.5, within the bounds' margin; no gravity, so it stays.
        b2Body* box = AddDynamicBox(Vector2f(0, 1.05f), 0.0f);
        Box2DBackend::Step(World(), 0.02f, 8, 3);
        b2Contact* near = Box2DBackend::FirstContact(World());
        ASSERT_NE(near, nullptr);
        ASSERT_FALSE(Box2DBackend::IsTouching(*near));
        Box2DBackend::SetContactFlag(*near, true);
        const b2Contact* address = near;
        if (destroyFixture) {
            Box2DBackend::DestroyFixture(*GetPhysics2DGroundBody(), ground);
            ground = nullptr;
        } else {
            ASSERT_TRUE(Box2DBackend::SetTransform(*box, Vector2f(100, 100), 0));
            Box2DBackend::Step(World(), 0.02f, 8, 3);
        }
        EXPECT_EQ(Box2DBackend::FirstContact(World()), nullptr);
        EXPECT_FALSE(Box2DBackend::HasContactFlag(*address));
        Box2DBackend::DestroyBody(World(), box);
    }
}
} // namespace
