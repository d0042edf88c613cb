#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

class RigidbodyTest : public PhysicsSceneTest
{
protected:
    // A static ground box with its top at y = 0.
    GameObject& MakeGround()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
        auto* box = Find<BoxCollider>(ground);
        box->SetSize(Vector3f(10, 1, 10));
        box->SetCenter(Vector3f(0, -0.5f, 0));
        return ground;
    }
    GameObject& MakeCrate(const Vector3f& position)
    {
        return MakeObject("Crate", position, "Rigidbody", "BoxCollider");
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Step(0.02f);
    }
};

TEST_F(RigidbodyTest, ACrateDroppedOntoTheGroundComesToRestAndSleeps)
{
    MakeGround();
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_EQ(body->GetActor()->getGlobalPose().p.y, 3.0f);
    Steps(25);
    const float falling = TransformOf(crate).GetPosition().y;
    EXPECT_LT(falling, 2.5f);
    EXPECT_GT(falling, 0.5f);
    Steps(275);
    EXPECT_NEAR(TransformOf(crate).GetPosition().y, 0.5f, 0.05f);
    EXPECT_TRUE(body->IsSleeping());
    // A box of mass 1 and side 1 has inertia 1/6 about each axis, centred at its origin.
    EXPECT_NEAR(body->GetInertiaTensor().x, 1.0f / 6.0f, 0.01f);
    EXPECT_EQ(body->GetCenterOfMass(), Vector3f(0, 0, 0));
}

TEST_F(RigidbodyTest, MassIsClampedAndForcesConvertTheirModes)
{
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    struct Case
    {
        float mass, stored;
    };
    for (const Case& c : {Case{0.0f, 1e-7f}, Case{2e9f, 1e9f}, Case{-5.0f, 1e-7f}, Case{2.0f, 2.0f}}) {
        body->SetMass(c.mass);
        EXPECT_EQ(body->GetStoredMass(), c.stored) << c.mass;
        EXPECT_EQ(body->GetMass(), c.stored) << c.mass;
    }
    ClearPhysicsKitCallLog();
    body->AddForce(Vector3f(1, 2, 3), 5);
    body->AddForce(Vector3f(1, 0, 0), 2);
    body->AddForce(Vector3f(0, 0, 0), 0);
    body->AddTorque(Vector3f(1, 2, 3), 5);
    body->AddTorque(Vector3f(1, 0, 0), 9);
    EXPECT_EQ(FindPhysicsKitCalls("PxRigidBody::add"),
              (std::vector<std::string>{"PxRigidBody::addForce 2 4 6 0", "PxRigidBody::addForce 2 0 0 1",
                                        "PxRigidBody::addTorque 1 2 3 3", "PxRigidBody::addTorque 1 0 0 0"}));
    // Kinematic bodies take no force.
    body->SetIsKinematic(true);
    ClearPhysicsKitCallLog();
    body->AddForce(Vector3f(1, 2, 3), 0);
    EXPECT_EQ(CountPhysicsKitCalls("PxRigidBody::addForce"), 0u);
}

TEST_F(RigidbodyTest, RotationsMustBeUnitLength)
{
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    const Quaternionf before = body->GetRotation();
    for (const Quaternionf& bad : {Quaternionf(0, 0, 0, 0.5f), Quaternionf(0, 0, 0, std::numeric_limits<float>::quiet_NaN())}) {
        g_Reports.clear();
        {
            ReportCapture capture;
            body->SetRotation(bad);
            body->MoveRotation(bad);
        }
        EXPECT_EQ(CountReports("Rotation quaternions must be unit length."), 2u);
        EXPECT_EQ(body->GetRotation(), before);
    }
    body->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    EXPECT_NEAR(body->GetRotation().z, std::sqrt(0.5f), 1e-6f);
}

TEST_F(RigidbodyTest, AFrozenAxisKeepsTheCentreOfMassWhereItWas)
{
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    body->SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation);
    body->SetVelocity(Vector3f(1, 5, 0));
    EXPECT_EQ(body->GetVelocity().y, 0.0f);
    for (int i = 0; i < 50; ++i) {
        body->AddForce(Vector3f(0, 30, 0), 0);
        body->AddTorque(Vector3f(5, 5, 5), 0);
        m_Manager->Step(0.02f);
    }
    EXPECT_NEAR(body->GetWorldCenterOfMass().y, 3.0f, 1e-4f);
    EXPECT_GT(body->GetPosition().x, 0.5f);
    EXPECT_NEAR(body->GetAngularVelocity().x, 0.0f, 1e-5f);
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(0, 0, 0));
}

TEST_F(RigidbodyTest, DeactivationKeepsVelocityMassFrameAndInertia)
{
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    body->SetCenterOfMass(Vector3f(0, 0.25f, 0));
    body->SetInertiaTensor(Vector3f(2, 3, 4));
    body->SetVelocity(Vector3f(1, 2, 3));
    crate.SetActive(false);
    EXPECT_FALSE(body->IsInScene());
    crate.SetActive(true);
    EXPECT_TRUE(body->IsInScene());
    EXPECT_EQ(body->GetVelocity(), Vector3f(1, 2, 3));
    EXPECT_EQ(body->GetCenterOfMass(), Vector3f(0, 0.25f, 0));
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(2, 3, 4));
    // Its collider is back on it.
    EXPECT_EQ(Find<BoxCollider>(crate)->GetRigidbody(), body);

    g_Reports.clear();
    {
        ReportCapture capture;
        body->SetInertiaTensor(Vector3f(1, 0, 1));
    }
    EXPECT_EQ(CountReports("Inertia tensor must be larger then zero in all coordinates."), 1u);
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(2, 3, 4));
}

TEST_F(RigidbodyTest, TheStepWritesBodiesBackByDepthAndInterpolates)
{
    // Seventy transforms deep: the body goes into the last list with the message.
    GameObject* parent = &MakeObject("Level 0", Vector3f(0, 0, 0));
    for (int i = 1; i < 70; ++i) {
        GameObject& next = MakeObject("Level", Vector3f(0, 0, 0));
        TransformOf(next).SetParent(&TransformOf(*parent));
        parent = &next;
    }
    g_Reports.clear();
    {
        ReportCapture capture;
        AddComponentByName(*parent, "Rigidbody");
    }
    // Each awake files the body again (adding by code wakes it on attaching and once more at the end).
    EXPECT_GE(CountReports("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"),
              1u);

    // A parent body is written before its child: the child's world pose is its own simulated one.
    GameObject& outer = MakeCrate(Vector3f(0, 10, 0));
    GameObject& inner = MakeObject("Inner", Vector3f(3, 10, 0));
    TransformOf(inner).SetParent(&TransformOf(outer));
    auto* innerBody = static_cast<Rigidbody*>(AddComponentByName(inner, "Rigidbody"));
    AddComponentByName(inner, "BoxCollider");
    ASSERT_NE(innerBody, nullptr);
    innerBody->SetVelocity(Vector3f(0, 10, 0));
    Steps(1);
    EXPECT_NEAR(TransformOf(inner).GetPosition().y, innerBody->GetPosition().y, 1e-5f);
    EXPECT_GT(TransformOf(inner).GetPosition().y, 10.0f);

    // Interpolation at half a step shows the midpoint; a position set directly shows the raw pose.
    Rigidbody* body = Find<Rigidbody>(outer);
    body->SetInterpolation(1);
    Steps(1);
    const float before = body->GetPosition().y;
    Steps(1);
    const float after = body->GetPosition().y;
    m_Manager->InterpolatePoses(100.01, 100.0, 0.02f);
    EXPECT_NEAR(TransformOf(outer).GetPosition().y, (before + after) / 2, 1e-4f);
    body->SetPosition(Vector3f(0, 20, 0));
    m_Manager->InterpolatePoses(100.01, 100.0, 0.02f);
    EXPECT_EQ(body->GetInterpolationRecord()->skip, 1);

    // A sleeping body is not written: its transform keeps what it was given.
    body->Sleep();
    TransformOf(outer).SetPositionWithoutNotification(Vector3f(0, 50, 0));
    Steps(1);
    EXPECT_EQ(TransformOf(outer).GetPosition().y, 50.0f);
    // Moving a sleeping body's transform teleports and wakes it.
    TransformOf(outer).SetPosition(Vector3f(0, 60, 0));
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_EQ(body->GetPosition().y, 60.0f);
}

TEST_F(RigidbodyTest, RootMotionSetsTheVelocityAndTakesTheRecord)
{
    GameObject& walker = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(walker);
    AnimatorMoveRecord record;
    record.deltaPosition = Vector3f(0.1f, 0, 0);
    record.rotation = Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    record.gravityWeight = 1.0f;
    MessageData data(kMessageParameterAnimatorMove, reinterpret_cast<intptr_t>(&record));
    walker.SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.applied);
    EXPECT_NEAR(body->GetRotation().y, std::sqrt(0.5f), 1e-6f);
    // Taken once: a second send changes nothing.
    body->SetVelocity(Vector3f(0, 0, 0));
    walker.SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_EQ(body->GetVelocity(), Vector3f(0, 0, 0));
}

TEST_F(RigidbodyTest, ExplosionsPushAwayFromTheirCentreAndRelativeForcesTurnWithTheBody)
{
    GameObject& crate = MakeCrate(Vector3f(0, 3, 0));
    Rigidbody* body = Find<Rigidbody>(crate);
    ClearPhysicsKitCallLog();
    // From below the box: along +Y, at the closest point of its bounds, full strength inside the radius' start.
    body->AddExplosionForce(10.0f, Vector3f(0, 0, 0), 0.0f, 0.0f, 0);
    EXPECT_EQ(FindPhysicsKitCalls("PxRigidBodyExt::addForceAtPos"),
              std::vector<std::string>{"PxRigidBodyExt::addForceAtPos 0 10 0 at 0 2.5 0 0"});
    // At the centre of mass exactly: straight up; beyond the radius: nothing.
    ClearPhysicsKitCallLog();
    body->AddExplosionForce(10.0f, Vector3f(0, 3, 0), 5.0f, 0.0f, 0);
    body->AddExplosionForce(10.0f, Vector3f(0, -10, 0), 5.0f, 0.0f, 0);
    EXPECT_EQ(FindPhysicsKitCalls("PxRigidBodyExt::addForceAtPos"),
              std::vector<std::string>{"PxRigidBodyExt::addForceAtPos 0 10 0 at 0 3 0 0"});

    // Turned a quarter about Y, the body's own X is world -Z.
    body->SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    ClearPhysicsKitCallLog();
    body->AddRelativeForce(Vector3f(1, 0, 0), 0);
    const std::vector<std::string> forces = FindPhysicsKitCalls("PxRigidBody::addForce");
    ASSERT_EQ(forces.size(), 1u);
    float x = 1, y = 1, z = 0;
    int mode = -1;
    ASSERT_EQ(std::sscanf(forces[0].c_str(), "PxRigidBody::addForce %f %f %f %d", &x, &y, &z, &mode), 4);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(z, -1.0f, 1e-6f);
}

TEST_F(RigidbodyTest, DensityVelocityAtPointsAndKitSettingsGoThroughTheActor)
{
    GameObject& crate = MakeObject("Crate", Vector3f(0, 10, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = *Find<Rigidbody>(crate);
    body.SetUseGravity(false);
    // A 1 m box at density 2 weighs 2; the stored mass stays.
    body.SetDensity(2.0f);
    EXPECT_NEAR(body.GetMass(), 2.0f, 1e-5f);
    EXPECT_EQ(body.GetStoredMass(), 1.0f);
    body.SetDensity(-1.0f);
    EXPECT_NEAR(body.GetMass(), 2.0f, 1e-5f);

    // Spinning about +Y: the material 1 m along +X moves towards -Z; the relative point's offset is not turned.
    body.SetAngularVelocity(Vector3f(0, 1, 0));
    body.SetRotation(Quaternionf(0, 0.7071068f, 0, 0.7071068f));
    const Vector3f atPoint = body.GetPointVelocity(Vector3f(1, 10, 0));
    EXPECT_NEAR(atPoint.x, 0.0f, 1e-5f);
    EXPECT_NEAR(atPoint.z, -1.0f, 1e-5f);
    const Vector3f relative = body.GetRelativePointVelocity(Vector3f(1, 0, 0));
    EXPECT_NEAR(relative.z, -1.0f, 1e-5f);

    const Quaternionf frame = body.GetInertiaTensorRotation();
    EXPECT_NEAR(std::fabs(frame.w), 1.0f, 1e-4f);
    struct Setting
    {
        const char* name;
        std::function<void(float)> set;
        std::function<float()> get;
        float value;
    };
    const Setting settings[] = {
        {"solver iterations", [&](float v) { body.SetSolverIterationCount(static_cast<int>(v)); },
         [&] { return static_cast<float>(body.GetSolverIterationCount()); }, 12.0f},
        {"sleep threshold", [&](float v) { body.SetSleepThreshold(v); }, [&] { return body.GetSleepThreshold(); },
         0.25f},
        {"max angular velocity", [&](float v) { body.SetMaxAngularVelocity(v); },
         [&] { return body.GetMaxAngularVelocity(); }, 0.5f},
        {"max depenetration velocity", [&](float v) { body.SetMaxDepenetrationVelocity(v); },
         [&] { return body.GetMaxDepenetrationVelocity(); }, 3.0f},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        setting.set(setting.value);
        EXPECT_EQ(setting.get(), setting.value);
    }
    // The kit holds the angular speed to its maximum.
    Steps(1);
    EXPECT_NEAR(body.GetAngularVelocity().y, 0.5f, 1e-3f);
}
