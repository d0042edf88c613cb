// Forces, velocities, teleports, one-step moves, frame conversions, root motion and the per-frame poses of 2D
// bodies, on a real world stepped by the player loop's hook.
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <limits>
#include <string>

namespace {
constexpr float kDeg = 0.017453292f;
constexpr float kStep = TimeManager::kDefaultFixedDeltaTime;

Quaternionf RotationZDegrees(float degrees)
{
    return Quaternionf(0, 0, std::sin(0.5f * degrees * kDeg), std::cos(0.5f * degrees * kDeg));
}

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

void ExpectNear(const Vector2f& actual, const Vector2f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

class Rigidbody2DMotionTest : public Physics2DSceneTest
{
protected:
    // A body without gravity or drag at the position; with a unit box when asked (mass and inertia from it).
    Rigidbody2D& MakeFreeBody(const Vector3f& position, bool withBox = false)
    {
        GameObject& gameObject = withBox ? MakeObject("Body", position, "Rigidbody2D", "BoxCollider2D")
                                         : MakeObject("Body", position, "Rigidbody2D");
        Rigidbody2D& body = *Find<Rigidbody2D>(gameObject);
        body.SetGravityScale(0);
        body.SetAngularDrag(0);
        return body;
    }
    static Transform& TransformOfBody(Rigidbody2D& body) { return *body.GetGameObject().QueryTransform(); }
    static float LibraryAngularVelocity(Rigidbody2D& body) { return Box2DBackend::GetAngularVelocity(*body.GetBody()); }
};

TEST_F(Rigidbody2DMotionTest, MoveRotationTakesTheShorterTurnOverOneStep)
{
    Rigidbody2D& body = MakeFreeBody(Vector3f());
    body.SetRotation(170);
    body.MoveRotation(-170);
    // +20 degrees in one step of 0.02 s, not -340.
    EXPECT_NEAR(LibraryAngularVelocity(body), 20 * kDeg / kStep, 1e-3f);
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f) << "scripts see the velocity from before the move";
    Steps(1);
    EXPECT_NEAR(body.GetRotation(), 190.0f, 1e-3f);
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DMotionTest, MovePositionReachesTheTargetAndRestoresTheSavedVelocity)
{
    // Kinematic: no gravity, no damping; it ends the step at the target and stops.
    Rigidbody2D& kinematic = MakeFreeBody(Vector3f(1, 2, 0));
    kinematic.SetIsKinematic(true);
    // Within the library's largest move of 2 units per step.
    kinematic.MovePosition(Vector2f(2.5f, 1));
    Steps(1);
    ExpectNear(kinematic.GetPosition(), Vector2f(2.5f, 1), 1e-4f);
    EXPECT_EQ(kinematic.GetVelocity(), Vector2f());

    // A sleeping body wakes; its drag does not slow the move; its velocity (none) is back after the step.
    Rigidbody2D& sleeper = MakeFreeBody(Vector3f(0, 5, 0));
    sleeper.SetDrag(5);
    Steps(1);
    sleeper.SetAsleep(true);
    sleeper.MovePosition(Vector2f(1, 5));
    EXPECT_TRUE(sleeper.IsAwake());
    Steps(1);
    ExpectNear(sleeper.GetPosition(), Vector2f(1, 5), 1e-4f);
    EXPECT_EQ(sleeper.GetVelocity(), Vector2f());
    // The drag acts again.
    sleeper.SetVelocity(Vector2f(1, 0));
    Steps(1);
    EXPECT_LT(sleeper.GetVelocity().x, 0.95f);
}

TEST_F(Rigidbody2DMotionTest, VelocityChangesDuringAMoveWaitForTheStep)
{
    struct Case
    {
        const char* name;
        void (*during)(Rigidbody2D&);
        Vector2f expectedPosition;
        Vector2f expectedVelocity;
    };
    const Case cases[] = {
        {"set velocity", [](Rigidbody2D& b) { b.SetVelocity(Vector2f(0, 5)); }, Vector2f(1.5f, 0), Vector2f(0, 5)},
        // The first call saved (1, 0); the last target counts.
        {"second move", [](Rigidbody2D& b) { b.MovePosition(Vector2f(-1, 1)); }, Vector2f(-1, 1), Vector2f(1, 0)},
        {"made kinematic", [](Rigidbody2D& b) { b.SetIsKinematic(true); }, Vector2f(1.5f, 0), Vector2f()},
        // A teleport ends the move at once: the saved velocity is back and no move happens.
        {"teleport", [](Rigidbody2D& b) { b.SetPosition(Vector2f(0, 4)); }, Vector2f(0.02f, 4), Vector2f(1, 0)},
        {"refused velocity", [](Rigidbody2D& b) { b.SetVelocity(Vector2f(kNaN, 0)); }, Vector2f(1.5f, 0),
         Vector2f(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody2D& body = MakeFreeBody(Vector3f());
        body.SetVelocity(Vector2f(1, 0));
        body.MovePosition(Vector2f(1.5f, 0));
        EXPECT_EQ(body.GetVelocity(), Vector2f(1, 0));
        {
            ReportCapture capture;
            c.during(body);
        }
        Steps(1);
        ExpectNear(body.GetPosition(), c.expectedPosition, 1e-4f);
        ExpectNear(body.GetVelocity(), c.expectedVelocity, 1e-5f);
        DestroyGameObjectHierarchy(body.GetGameObject());
    }
}

TEST_F(Rigidbody2DMotionTest, ForcesAtPointsTurnTheBodyAndOnlyDynamicBodiesTakeForces)
{
    Rigidbody2D& body = MakeFreeBody(Vector3f(), true);
    const float inertia = body.GetInertia();
    const float mass = body.GetMass();
    ASSERT_GT(inertia, 0.0f);
    // Half a unit right of the centre, pushed up: cross((0.5, 0), (0, 2)) = 1.
    body.AddForceAtPosition(Vector2f(0, 2), Vector2f(0.5f, 0), Rigidbody2D::kImpulse);
    EXPECT_NEAR(LibraryAngularVelocity(body), 1.0f / inertia, 1e-5f);
    ExpectNear(body.GetVelocity(), Vector2f(0, 2 / mass), 1e-6f);
    // Torque in the library's units; the angular velocity answers degrees per second.
    body.SetAngularVelocity(0);
    body.AddTorque(3, Rigidbody2D::kImpulse);
    EXPECT_NEAR(body.GetAngularVelocity(), 3 / inertia * 57.29578f, 1e-3f);
    body.SetAngularVelocity(0);
    body.AddTorque(3, Rigidbody2D::kForce);
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f) << "a torque waits for the step";
    Steps(1);
    EXPECT_NEAR(LibraryAngularVelocity(body), 3 / inertia * kStep, 1e-5f);

    // A sleeping body wakes and takes the force; its relative force turns with it.
    body.SetVelocity(Vector2f());
    body.SetAngularVelocity(0);
    body.SetRotation(90);
    body.SetAsleep(true);
    body.AddRelativeForce(Vector2f(1, 0), Rigidbody2D::kImpulse);
    EXPECT_TRUE(body.IsAwake());
    ExpectNear(body.GetVelocity(), Vector2f(0, 1 / mass), 1e-6f);

    // Kinematic bodies take no force, impulse or torque; non-finite values reach nothing.
    body.SetIsKinematic(true);
    body.AddForce(Vector2f(5, 5), Rigidbody2D::kImpulse);
    body.AddForceAtPosition(Vector2f(5, 5), Vector2f(1, 1), Rigidbody2D::kImpulse);
    body.AddTorque(5, Rigidbody2D::kImpulse);
    EXPECT_EQ(body.GetVelocity(), Vector2f());
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    body.SetIsKinematic(false);
    {
        ReportCapture capture;
        body.AddForceAtPosition(Vector2f(1, 0), Vector2f(kNaN, 0), Rigidbody2D::kImpulse);
        body.AddTorque(std::numeric_limits<float>::infinity(), Rigidbody2D::kForce);
        EXPECT_EQ(CountOf(capture.Finish(), "Invalid argument"), 2u) << capture.Finish();
    }
    Steps(1);
    EXPECT_EQ(body.GetVelocity(), Vector2f());
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DMotionTest, FrameConversionsUndoEachOtherAndPointVelocitiesFollowTheSpin)
{
    Rigidbody2D& body = MakeFreeBody(Vector3f(2, 3, 0), true);
    body.SetRotation(90);
    ExpectNear(body.GetRelativePoint(Vector2f(1, 0)), Vector2f(2, 4), 1e-5f);
    ExpectNear(body.GetPoint(Vector2f(2, 4)), Vector2f(1, 0), 1e-5f);
    ExpectNear(body.GetPoint(body.GetRelativePoint(Vector2f(-0.3f, 7))), Vector2f(-0.3f, 7), 1e-5f);
    ExpectNear(body.GetVector(Vector2f(0, 1)), Vector2f(1, 0), 1e-6f);
    ExpectNear(body.GetRelativeVector(Vector2f(1, 0)), Vector2f(0, 1), 1e-6f);

    body.SetCenterOfMass(Vector2f(0.5f, 0));
    body.SetVelocity(Vector2f(1, 2));
    body.SetAngularVelocity(90);
    const Vector2f c = body.GetWorldCenterOfMass();
    const float w = 90 * kDeg;
    ExpectNear(body.GetPointVelocity(Vector2f(5, -1)), Vector2f(1 - w * (-1 - c.y), 2 + w * (5 - c.x)), 1e-4f);
    ExpectNear(body.GetRelativePointVelocity(Vector2f(1, 0)), body.GetPointVelocity(Vector2f(2, 4)), 1e-5f);
}

TEST_F(Rigidbody2DMotionTest, TeleportsClampRefuseNaNAndWithoutABodyGettersAnswerTheTransform)
{
    Rigidbody2D& body = MakeFreeBody(Vector3f());
    body.SetPosition(Vector2f(2e6f, -std::numeric_limits<float>::infinity()));
    ExpectNear(body.GetPosition(), Vector2f(1e6f, -1e6f), 0.0f);
    body.SetRotation(5e6f);
    EXPECT_NEAR(body.GetRotation(), 1e6f, 1e6f * 1e-5f);
    {
        ReportCapture capture;
        body.SetPosition(Vector2f(kNaN, 0));
        body.SetRotation(kNaN);
        body.MovePosition(Vector2f(0, kNaN));
        body.MoveRotation(kNaN);
        EXPECT_EQ(CountOf(capture.Finish(), "Invalid argument"), 4u) << capture.Finish();
    }
    ExpectNear(body.GetPosition(), Vector2f(1e6f, -1e6f), 0.0f);
    EXPECT_FALSE(body.GetInterpolationRecord().movePositionPending);
    EXPECT_FALSE(body.GetInterpolationRecord().moveRotationPending);

    GameObject& idle = MakeObject("Idle", Vector3f(4, 5, 6), "Rigidbody2D");
    TransformOf(idle).SetRotation(RotationZDegrees(30));
    idle.SetActive(false);
    Rigidbody2D& none = *Find<Rigidbody2D>(idle);
    ASSERT_EQ(none.GetBody(), nullptr);
    none.AddForce(Vector2f(1, 1), Rigidbody2D::kImpulse);
    none.MovePosition(Vector2f(1, 1));
    none.SetPosition(Vector2f(1, 1));
    EXPECT_EQ(none.GetPosition(), Vector2f(4, 5));
    EXPECT_NEAR(none.GetRotation(), 30.0f, 1e-4f);
    EXPECT_EQ(none.GetVelocity(), Vector2f());
    EXPECT_EQ(none.GetAngularVelocity(), 0.0f);
    EXPECT_EQ(none.GetPoint(Vector2f(1, 1)), Vector2f());
    EXPECT_EQ(none.GetRelativePointVelocity(Vector2f(1, 1)), Vector2f());
}

TEST_F(Rigidbody2DMotionTest, RootMotionBlendsTheVerticalVelocityByTheGravityWeight)
{
    struct Case
    {
        float weight;
        float expectedY; // after one step under gravity 9.81
    };
    // Weight 1 keeps the body's own -3 and gravity acts; weight 0 takes the animation's 0.5 / 0.02 and cancels it.
    const Case cases[] = {{1.0f, -3.0f - 9.81f * kStep}, {0.0f, 25.0f}, {0.5f, 11.0f - 0.5f * 9.81f * kStep}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        GameObject& walker = MakeObject("Walker", Vector3f(), "Rigidbody2D");
        Rigidbody2D& body = *Find<Rigidbody2D>(walker);
        body.SetMass(2);
        body.SetAngularDrag(0);
        body.SetVelocity(Vector2f(0, -3));
        AnimatorMoveRecord record;
        record.deltaPosition = Vector3f(0.1f, 0.5f, 0);
        record.rotation = RotationZDegrees(30);
        record.gravityWeight = c.weight;
        body.ApplyRootMotion(record, 1.0f / kStep);
        EXPECT_TRUE(record.applied);
        Steps(1);
        EXPECT_NEAR(body.GetVelocity().x, 5.0f, 1e-3f);
        EXPECT_NEAR(body.GetVelocity().y, c.expectedY, 1e-3f);
        EXPECT_NEAR(body.GetRotation(), 30.0f, 1e-3f);
        // Taken once.
        body.SetVelocity(Vector2f());
        body.ApplyRootMotion(record, 1.0f / kStep);
        EXPECT_EQ(body.GetVelocity(), Vector2f());
        DestroyGameObjectHierarchy(walker);
    }

    // Through the message: a kinematic body is placed at its position plus the move, at the target angle.
    GameObject& rider = MakeObject("Rider", Vector3f(1, 1, 0), "Rigidbody2D");
    Find<Rigidbody2D>(rider)->SetIsKinematic(true);
    AnimatorMoveRecord record;
    record.deltaPosition = Vector3f(0.5f, 0.25f, 9);
    record.rotation = RotationZDegrees(90);
    MessageData data(kMessageParameterAnimatorMove, reinterpret_cast<intptr_t>(&record));
    rider.SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.applied);
    ExpectNear(Find<Rigidbody2D>(rider)->GetPosition(), Vector2f(1.5f, 1.25f), 1e-6f);
    EXPECT_NEAR(Find<Rigidbody2D>(rider)->GetRotation(), 90.0f, 1e-4f);
}

// ---- per-frame poses ----

class Rigidbody2DInterpolationTest : public Rigidbody2DMotionTest
{
protected:
    // A body of the mode moving at the velocity, stepped until its record is valid (the first step links it).
    Rigidbody2D& MakeMovingBody(int mode, const Vector2f& velocity)
    {
        Rigidbody2D& body = MakeFreeBody(Vector3f(0, 10, 5));
        body.SetInterpolation(mode);
        body.SetVelocity(velocity);
        Steps(2);
        EXPECT_TRUE(body.GetInterpolationRecord().valid);
        return body;
    }
    static Physics2DManager& Manager() { return *GetPhysics2DManager(); }
};

TEST_F(Rigidbody2DInterpolationTest, InterpolatingBodiesAreDrawnBetweenTheirStepPosesByTheTime)
{
    Rigidbody2D& body = MakeMovingBody(Rigidbody2D::kInterpolate, Vector2f(3, -1));
    RigidbodyInterpolation2D& record = body.GetInterpolationRecord();
    record.previousRotation = RotationZDegrees(170);
    record.currentRotation = RotationZDegrees(-170);
    const Vector3f previous = record.previousPosition, current = record.currentPosition;
    const Vector2f library = body.GetPosition();
    ASSERT_GT(current.x - previous.x, 0.05f);
    struct Case
    {
        double now;
        float step;
        float t;
    };
    const Case cases[] = {{1.01, kStep, 0.5f}, {0.99, kStep, 0.0f}, {1.05, kStep, 1.0f}, {1.01, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        Manager().InterpolatePoses(c.now, 1.0, c.step);
        const Vector3f drawn = TransformOfBody(body).GetPosition();
        EXPECT_NEAR(drawn.x, previous.x + (current.x - previous.x) * c.t, 1e-5f);
        EXPECT_NEAR(drawn.y, previous.y + (current.y - previous.y) * c.t, 1e-5f);
        EXPECT_EQ(drawn.z, 5.0f);
        // Along the shorter arc through 180 degrees.
        const float angle = QuaternionToAngle2D(TransformOfBody(body).GetRotation()) / kDeg;
        EXPECT_NEAR(std::remainder(angle - (170.0f + 20.0f * c.t), 360.0f), 0.0f, 1e-2f);
    }
    // The library pose is untouched; a script's move stays until the next step.
    ExpectNear(body.GetPosition(), library, 0.0f);
    TransformOfBody(body).SetPosition(Vector3f(7, 7, 5));
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    EXPECT_EQ(TransformOfBody(body).GetPosition(), Vector3f(7, 7, 5));
    Steps(1);
    EXPECT_TRUE(record.valid);
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    EXPECT_NEAR(TransformOfBody(body).GetPosition().x, 7.0f + 3.0f * kStep * 0.5f, 1e-4f);
}

TEST_F(Rigidbody2DInterpolationTest, ExtrapolatingBodiesAreDrawnAheadByTheirVelocity)
{
    Rigidbody2D& body = MakeMovingBody(Rigidbody2D::kExtrapolate, Vector2f(2, 0));
    const Vector3f current = body.GetInterpolationRecord().currentPosition;
    const Quaternionf rotation = body.GetInterpolationRecord().currentRotation;
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    const Vector3f drawn = TransformOfBody(body).GetPosition();
    EXPECT_NEAR(drawn.x, current.x + 0.02f, 1e-5f);
    EXPECT_NEAR(drawn.y, current.y, 1e-5f);
    EXPECT_EQ(drawn.z, 5.0f);
    EXPECT_EQ(TransformOfBody(body).GetRotation(), rotation) << "no spin, no turn";
    // Spinning at 90 degrees per second it is drawn 0.9 degrees further on.
    body.SetAngularVelocity(90);
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    EXPECT_NEAR(QuaternionToAngle2D(TransformOfBody(body).GetRotation()) / kDeg,
                QuaternionToAngle2D(rotation) / kDeg + 0.9f, 1e-3f);
    // A time so far ahead that the pose overflows draws nothing.
    const Vector3f before = TransformOfBody(body).GetPosition();
    Manager().InterpolatePoses(1e300, 1.0, kStep);
    EXPECT_EQ(TransformOfBody(body).GetPosition(), before);
}

TEST_F(Rigidbody2DInterpolationTest, SleepingAndInactiveBodiesStayAsWrittenAndAnEmptyListTouchesNothing)
{
    Rigidbody2D& sleeper = MakeMovingBody(Rigidbody2D::kInterpolate, Vector2f(3, 0));
    Rigidbody2D& parked = MakeMovingBody(Rigidbody2D::kInterpolate, Vector2f(3, 0));
    const Vector3f sleeperAt = TransformOfBody(sleeper).GetPosition();
    const Vector3f parkedAt = TransformOfBody(parked).GetPosition();
    sleeper.SetAsleep(true);
    parked.SetSimulated(false);
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    EXPECT_EQ(TransformOfBody(sleeper).GetPosition(), sleeperAt);
    EXPECT_EQ(TransformOfBody(parked).GetPosition(), parkedAt);
    EXPECT_TRUE(Manager().GetTransformMessagesEnabled());
    EXPECT_TRUE(GetMessageHandler()->HasHandler(kOnTransformChanged.messageID, Rigidbody2D::kClassID));

    DestroyGameObjectHierarchy(sleeper.GetGameObject());
    DestroyGameObjectHierarchy(parked.GetGameObject());
    ASSERT_TRUE(Manager().GetInterpolatedBodies().empty());
    // Switched off by someone else, the bits stay as they are.
    Manager().SetTransformMessagesEnabled(false);
    GetMessageHandler()->SetHandlerBit(kOnTransformChanged.messageID, Rigidbody2D::kClassID, false);
    Manager().InterpolatePoses(1.01, 1.0, kStep);
    EXPECT_FALSE(Manager().GetTransformMessagesEnabled());
    EXPECT_FALSE(GetMessageHandler()->HasHandler(kOnTransformChanged.messageID, Rigidbody2D::kClassID));
    GetMessageHandler()->SetHandlerBit(kOnTransformChanged.messageID, Rigidbody2D::kClassID, true);
    Manager().SetTransformMessagesEnabled(true);
}
} // namespace
