#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr float kPi = 3.14159265f;

Quaternionf AxisRotation(int axis, float degrees)
{
    const float half = 0.5f * degrees * kPi / 180.0f;
    Quaternionf q(0, 0, 0, std::cos(half));
    q[axis] = std::sin(half);
    return q;
}

void ExpectRotationNear(const Quaternionf& actual, const Quaternionf& expected)
{
    // q and -q are one rotation.
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, 1e-5f)
        << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

class Rigidbody2DTest : public Physics2DSceneTest
{
protected:
    GameObject& MakeBody(const char* name, const Vector3f& position)
    {
        return MakeObject(name, position, "Rigidbody2D");
    }
    static Rigidbody2D& BodyOf(GameObject& gameObject) { return *Find<Rigidbody2D>(gameObject); }
    static std::vector<std::string> Names(const dynamic_array<Rigidbody2D*>& bodies)
    {
        std::vector<std::string> names;
        for (Rigidbody2D* body : bodies)
            names.push_back(body->GetName());
        return names;
    }
};

TEST_F(Rigidbody2DTest, StoredSettingsRoundTripInEveryReadModeAndBadValuesAreRepaired)
{
    GameObject& gameObject = MakeBody("Puck", Vector3f());
    Rigidbody2D& source = BodyOf(gameObject);
    source.SetUseAutoMass(true);
    source.SetDrag(2.5f);
    source.SetAngularDrag(0.25f);
    source.SetGravityScale(-3);
    source.SetIsKinematic(true);
    source.SetInterpolation(Rigidbody2D::kExtrapolate);
    source.SetSleepMode(Rigidbody2D::kStartAsleep);
    source.SetCollisionDetectionMode(1);
    source.SetConstraints(5);
    for (CopyMode mode : kCopyModes) {
        auto* copy = Produce<Rigidbody2D>();
        ASSERT_TRUE(CopyThrough(mode, source, *copy)) << ModeName(mode);
        EXPECT_EQ(BytesOf(*copy), BytesOf(source)) << ModeName(mode);
        EXPECT_TRUE(copy->GetUseAutoMass());
        EXPECT_EQ(copy->GetConstraints(), 5);
        EXPECT_EQ(copy->GetSleepMode(), Rigidbody2D::kStartAsleep);
    }
}

// Replaces the first occurrence of the bytes of one value by those of another.
template <typename T> void Patch(dynamic_array<uint8_t>& buffer, T from, T to)
{
    const auto* pattern = reinterpret_cast<const uint8_t*>(&from);
    const auto found = std::search(buffer.begin(), buffer.end(), pattern, pattern + sizeof(T));
    ASSERT_NE(found, buffer.end());
    std::memcpy(&*found, &to, sizeof(T));
}

TEST_F(Rigidbody2DTest, StoredBadValuesAreRepairedByTheConsistencyCheck)
{
    struct Case
    {
        float mass, drag, gravityScale;
        uint8_t interpolate, sleeping, detection;
        float storedMass, storedDrag, storedGravityScale;
        uint8_t storedInterpolate, storedSleeping, storedDetection;
    };
    for (const Case& c : {Case{kNaN, -1, 1e30f, 7, 9, 5, 0.0001f, 0, 1000000, 0, 1, 0},
                          Case{1e30f, kInfinity, -1e30f, 3, 3, 2, 1000000, 1000000, -1000000, 0, 1, 0},
                          Case{0, 2e6f, 0.5f, 2, 0, 1, 0.0001f, 1000000, 0.5f, 2, 0, 1}}) {
        auto* source = Produce<Rigidbody2D>();
        source->Reset();
        source->SetMass(1234.5f);
        source->SetDrag(777.25f);
        source->SetGravityScale(555.5f);
        source->SetInterpolation(1);
        source->SetSleepMode(2);
        source->SetCollisionDetectionMode(1);
        dynamic_array<uint8_t> buffer;
        ASSERT_TRUE(WriteObjectToBuffer(*source, buffer));
        Patch(buffer, 1234.5f, c.mass);
        Patch(buffer, 777.25f, c.drag);
        Patch(buffer, 555.5f, c.gravityScale);
        const uint8_t modes[3] = {1, 2, 1};
        const auto found = std::search(buffer.begin(), buffer.end(), modes, modes + 3);
        ASSERT_NE(found, buffer.end());
        found[0] = c.interpolate;
        found[1] = c.sleeping;
        found[2] = c.detection;

        auto* body = Produce<Rigidbody2D>();
        ASSERT_TRUE(ReadObjectFromBuffer(*body, buffer));
        body->CheckConsistency();
        EXPECT_EQ(body->GetMass(), c.storedMass) << c.mass;
        EXPECT_EQ(body->GetDrag(), c.storedDrag) << c.drag;
        EXPECT_EQ(body->GetGravityScale(), c.storedGravityScale) << c.gravityScale;
        EXPECT_EQ(body->GetInterpolation(), c.storedInterpolate) << int(c.interpolate);
        EXPECT_EQ(body->GetSleepMode(), c.storedSleeping) << int(c.sleeping);
        EXPECT_EQ(body->GetCollisionDetectionMode(), c.storedDetection) << int(c.detection);
    }
}

TEST_F(Rigidbody2DTest, AnActiveObjectGetsADynamicBodyAtItsPoseUntilItIsDeactivated)
{
    GameObject& gameObject = MakeBody("Puck", Vector3f(2, 3, 5));
    TransformOf(gameObject).SetRotation(AxisRotation(2, 90));
    Rigidbody2D& body = BodyOf(gameObject);
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_EQ(Box2DBackend::GetBodyType(*body.GetBody()), Physics2DBodyType::Dynamic);
    EXPECT_EQ(Box2DBackend::GetUserData(*body.GetBody()), &body);
    EXPECT_EQ(Box2DBackend::GetPosition(*body.GetBody()), Vector2f(2, 3));
    EXPECT_NEAR(Box2DBackend::GetAngle(*body.GetBody()), kPi / 2, 1e-5f);
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 2);

    gameObject.SetActive(false);
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_EQ(Box2DBackend::GetBodyCount(World()), 1);
    EXPECT_TRUE(GetPhysics2DManager()->GetBucket(0).empty());
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_EQ(body.GetInertia(), 0.0f);

    gameObject.SetActive(true);
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_EQ(Box2DBackend::GetPosition(*body.GetBody()), Vector2f(2, 3));
}

TEST_F(Rigidbody2DTest, TheBodyTypeSleepingAndDetectionFollowTheSettings)
{
    Rigidbody2D& body = BodyOf(MakeBody("Puck", Vector3f()));
    b2Body& handle = *body.GetBody();
    ASSERT_TRUE(Box2DBackend::SetLinearVelocity(handle, Vector2f(3, 4)));
    ASSERT_TRUE(Box2DBackend::SetAngularVelocity(handle, 2));
    body.SetIsKinematic(true);
    EXPECT_EQ(Box2DBackend::GetBodyType(handle), Physics2DBodyType::Kinematic);
    EXPECT_EQ(body.GetVelocity(), Vector2f());
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    // A kinematic body has no mass of its own.
    EXPECT_EQ(Box2DBackend::GetBodyMassData(handle).mass, 0.0f);
    body.SetIsKinematic(false);
    EXPECT_EQ(Box2DBackend::GetBodyMassData(handle).mass, 1.0f);

    body.SetAsleep(true);
    EXPECT_TRUE(body.IsSleeping());
    body.SetSleepMode(Rigidbody2D::kNeverSleep);
    EXPECT_TRUE(body.IsAwake());
    EXPECT_FALSE(Box2DBackend::IsSleepingAllowed(handle));

    body.SetGravityScale(0);
    body.SetAsleep(true);
    body.SetGravityScale(0);
    EXPECT_TRUE(body.IsSleeping()) << "an unchanged scale wakes nothing";
    body.SetGravityScale(2);
    EXPECT_TRUE(body.IsAwake());
    EXPECT_EQ(Box2DBackend::GetGravityScale(handle), 2.0f);

    // Set to start asleep while inactive: the body is made asleep.
    GameObject& sleeper = MakeObject("Sleeper", Vector3f());
    sleeper.SetActive(false);
    auto* asleep = static_cast<Rigidbody2D*>(AddComponentByName(sleeper, "Rigidbody2D"));
    ASSERT_NE(asleep, nullptr);
    EXPECT_EQ(asleep->GetBody(), nullptr);
    asleep->SetSleepMode(Rigidbody2D::kStartAsleep);
    sleeper.SetActive(true);
    ASSERT_NE(asleep->GetBody(), nullptr);
    EXPECT_TRUE(asleep->IsSleeping());
}

TEST_F(Rigidbody2DTest, AutoMassComesFromSolidFixturesAndAFixedMassScalesTheirInertia)
{
    Rigidbody2D& body = BodyOf(MakeBody("Crate", Vector3f()));
    b2Body& handle = *body.GetBody();
    body.SetUseAutoMass(true);
    // No fixture weighs anything: the sum counts as 1.
    EXPECT_EQ(body.GetMass(), 1.0f);
    Box2DBackend::CreateBoxFixture(handle, Vector2f(2, 1), Vector2f(), Physics2DShapeDesc());
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
    Physics2DShapeDesc trigger;
    trigger.sensor = true;
    Box2DBackend::CreateBoxFixture(handle, Vector2f(10, 10), Vector2f(), trigger);
    Physics2DShapeDesc weightless;
    weightless.density = 0.0f;
    Box2DBackend::CreateBoxFixture(handle, Vector2f(10, 10), Vector2f(), weightless);
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(handle).mass, 2.0f);
    // A 2 x 1 box of mass 2: (4 + 1) * 2 / 12 about its centre.
    EXPECT_NEAR(body.GetInertia(), 10.0f / 12.0f, 1e-3f);

    {
        ReportCapture capture;
        body.SetMass(5);
        EXPECT_TRUE(capture.Contains("Mass cannot be set on the rigid-body when it is using auto-mass."));
    }
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);

    body.SetUseAutoMass(false);
    body.SetMass(4);
    EXPECT_FLOAT_EQ(Box2DBackend::GetBodyMassData(handle).mass, 4.0f);
    EXPECT_NEAR(body.GetInertia(), 20.0f / 12.0f, 1e-3f);
    body.SetInertia(3);
    EXPECT_EQ(body.GetInertia(), 3.0f);
    body.SetCenterOfMass(Vector2f(0.5f, 0));
    EXPECT_EQ(body.GetCenterOfMass(), Vector2f(0.5f, 0));
    EXPECT_NEAR(body.GetInertia(), 3.0f, 1e-5f);

    body.SetFreezeRotation(true);
    const Physics2DMassData fixed = Box2DBackend::GetBodyMassData(handle);
    EXPECT_FLOAT_EQ(fixed.mass, 4.0f);
    EXPECT_FLOAT_EQ(fixed.inertia - fixed.mass * Dot(fixed.center, fixed.center), 0.0f);
}

TEST_F(Rigidbody2DTest, FrozenPositionAxesAreHeldByJointsWhileTheBodyStillTurns)
{
    GameObject& gameObject = MakeBody("Puck", Vector3f(1, 4, 0));
    Rigidbody2D& body = BodyOf(gameObject);
    body.SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY);
    EXPECT_TRUE(body.HasFreezeJointX());
    EXPECT_TRUE(body.HasFreezeJointY());
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 2);
    body.SetAngularVelocity(172); // about 3 radians per second
    Steps(25);
    EXPECT_NEAR(TransformOf(gameObject).GetPosition().x, 1.0f, 1e-3f);
    EXPECT_NEAR(TransformOf(gameObject).GetPosition().y, 4.0f, 1e-3f);
    EXPECT_GT(std::fabs(Box2DBackend::GetAngle(*body.GetBody())), 0.5f);

    body.SetConstraints(Rigidbody2D::kFreezePositionY | Rigidbody2D::kFreezeRotation);
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
    EXPECT_FALSE(body.HasFreezeJointX());
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 1);
    body.SetVelocity(Vector2f(2, 0));
    Steps(10);
    // Free along x, held on y.
    EXPECT_GT(TransformOf(gameObject).GetPosition().x, 1.2f);
    EXPECT_NEAR(TransformOf(gameObject).GetPosition().y, 4.0f, 1e-3f);

    gameObject.SetActive(false);
    EXPECT_EQ(Box2DBackend::GetJointCount(World()), 0);
}

TEST_F(Rigidbody2DTest, BodiesAreBucketedByDepthAndWrittenBackParentsFirst)
{
    // A chain of 70 plain objects with a body at its end, and bodies at depths 63 and 0.
    GameObject& root = MakeBody("Root", Vector3f(0, 10, 0));
    Transform* parent = &TransformOf(root);
    GameObject* at63 = nullptr;
    for (int depth = 1; depth <= 70; ++depth) {
        GameObject& link = depth == 63   ? MakeBody("Depth63", Vector3f())
                           : depth == 70 ? MakeBody("Depth70", Vector3f())
                                         : MakeObject("Link", Vector3f());
        TransformOf(link).SetParent(parent);
        parent = &TransformOf(link);
        if (depth == 63)
            at63 = &link;
    }
    Physics2DManager& manager = *GetPhysics2DManager();
    EXPECT_EQ(Names(manager.GetBucket(0)), (std::vector<std::string>{"Root"}));
    EXPECT_EQ(Names(manager.GetBucket(63)), (std::vector<std::string>{"Depth63", "Depth70"}));

    // A parent change re-buckets even without a pose change.
    TransformOf(*at63).SetParent(nullptr);
    EXPECT_EQ(Names(manager.GetBucket(0)), (std::vector<std::string>{"Root", "Depth63"}));
    EXPECT_EQ(Names(manager.GetBucket(63)), (std::vector<std::string>{}));
}

TEST_F(Rigidbody2DTest, AChildBodyEndsAtItsOwnSimulatedPoseAfterItsParentIsWritten)
{
    GameObject& parent = MakeBody("Parent", Vector3f(0, 10, 0));
    GameObject& child = MakeBody("Child", Vector3f(3, 10, 0));
    TransformOf(child).SetParent(&TransformOf(parent));
    Rigidbody2D& childBody = BodyOf(child);
    BodyOf(parent).SetGravityScale(0);
    BodyOf(parent).SetVelocity(Vector2f(5, 0));
    childBody.SetGravityScale(0);
    childBody.SetVelocity(Vector2f(0, -5));
    Steps(3);
    const Vector2f simulated = Box2DBackend::GetPosition(*childBody.GetBody());
    EXPECT_NEAR(TransformOf(child).GetPosition().x, simulated.x, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetPosition().y, simulated.y, 1e-4f);
    EXPECT_NEAR(simulated.x, 3.0f, 1e-4f);
    EXPECT_LT(simulated.y, 10.0f);
    EXPECT_GT(TransformOf(parent).GetPosition().x, 0.1f);
}

TEST_F(Rigidbody2DTest, WriteBackReplacesOnlyTheTurnAboutZAndKeepsZ)
{
    GameObject& tilted = MakeBody("Tilted", Vector3f(0, 0, 5));
    TransformOf(tilted).SetRotation(AxisRotation(0, 30));
    Rigidbody2D& body = BodyOf(tilted);
    body.SetGravityScale(0);
    ASSERT_TRUE(Box2DBackend::SetTransform(*body.GetBody(), Vector2f(1, 2), kPi / 2));
    Steps(1);
    EXPECT_EQ(TransformOf(tilted).GetPosition().z, 5.0f);
    EXPECT_NEAR(TransformOf(tilted).GetPosition().x, 1.0f, 1e-5f);
    ExpectRotationNear(TransformOf(tilted).GetRotation(), AxisRotation(2, 90) * AxisRotation(0, 30));
    const RigidbodyInterpolation2D& record = body.GetInterpolationRecord();
    EXPECT_EQ(record.writtenPosition.z, 5.0f);
    EXPECT_FALSE(record.writing);

    // A pure turn about z is simply replaced.
    GameObject& flat = MakeBody("Flat", Vector3f());
    TransformOf(flat).SetRotation(AxisRotation(2, -40));
    BodyOf(flat).SetGravityScale(0);
    ASSERT_TRUE(Box2DBackend::SetTransform(*BodyOf(flat).GetBody(), Vector2f(), kPi / 6));
    Steps(1);
    ExpectRotationNear(TransformOf(flat).GetRotation(), AxisRotation(2, 30));
}

TEST_F(Rigidbody2DTest, AnOutsideMoveReachesTheBodyAndResetsTheInterpolationRecord)
{
    GameObject& gameObject = MakeBody("Puck", Vector3f());
    Rigidbody2D& body = BodyOf(gameObject);
    body.SetInterpolation(Rigidbody2D::kInterpolate);
    body.SetGravityScale(0);
    Physics2DManager& manager = *GetPhysics2DManager();
    EXPECT_TRUE(manager.IsInterpolationListDirty());
    Steps(2);
    EXPECT_EQ(Names(manager.GetInterpolatedBodies()), (std::vector<std::string>{"Puck"}));
    EXPECT_TRUE(body.GetInterpolationRecord().valid);

    TransformOf(gameObject).SetPosition(Vector3f(4, 1, 0));
    EXPECT_EQ(Box2DBackend::GetPosition(*body.GetBody()), Vector2f(4, 1));
    const RigidbodyInterpolation2D& record = body.GetInterpolationRecord();
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(record.previousPosition.x, 4.0f);
    EXPECT_EQ(record.currentPosition.x, 4.0f);

    // A body not interpolating leaves the rebuilt list.
    body.SetInterpolation(Rigidbody2D::kInterpolateNone);
    MakeBody("Other", Vector3f(9, 9, 0));
    Steps(1);
    EXPECT_TRUE(manager.GetInterpolatedBodies().empty());
}
TEST_F(Rigidbody2DTest, AnImpulseActsAtOnceAndAForceOverTheNextStep)
{
    Rigidbody2D& body = BodyOf(MakeBody("Puck", Vector3f()));
    body.SetGravityScale(0);
    body.SetAngularDrag(0);
    body.AddForce(Vector2f(0, 2), Rigidbody2D::kImpulse);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0, 2));
    body.SetMass(2);
    body.AddForce(Vector2f(4, 0), Rigidbody2D::kForce);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0, 2)) << "a force waits for the step";
    Steps(1);
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 4.0f / 2.0f * TimeManager::kDefaultFixedDeltaTime);
    EXPECT_FLOAT_EQ(body.GetVelocity().y, 2.0f);
    // Any other mode is an impulse; kinematic bodies take none.
    body.AddForce(Vector2f(0, 2), 7);
    EXPECT_FLOAT_EQ(body.GetVelocity().y, 3.0f);
    body.SetIsKinematic(true);
    body.AddForce(Vector2f(0, 2), Rigidbody2D::kImpulse);
    EXPECT_EQ(body.GetVelocity(), Vector2f());
}
TEST_F(Rigidbody2DTest, ABodyWhosePoseWentNonFiniteIsWrittenBackAtTheOrigin)
{
    GameObject& gameObject = MakeBody("Runaway", Vector3f(3, 4, 0));
    Rigidbody2D& body = BodyOf(gameObject);
    // Gravity times scale overflows the velocity; the library's step limit then turns the position into NaN.
    GetPhysics2DSettings()->SetGravity(Vector2f(0, -3e38f));
    body.SetGravityScale(1000000);
    Steps(1);
    EXPECT_EQ(TransformOf(gameObject).GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(Box2DBackend::GetPosition(*body.GetBody()), Vector2f());
    EXPECT_EQ(body.GetVelocity(), Vector2f());
}

// Seeds of the 2D components fuzz program: set ORBEL_WRITE_FUZZ_SEEDS to a folder to write them. Each seed
// starts with the program's class choice (0 body, 1 box, 2 circle).
TEST_F(Rigidbody2DTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    auto save = [folder](const char* name, uint8_t choice, const dynamic_array<uint8_t>& bytes) {
        std::vector<uint8_t> seed = {choice};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        WriteFuzzSeed(folder, name, seed);
    };
    auto write = [](Object& object) {
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(WriteObjectToBuffer(object, bytes));
        return bytes;
    };
    GameObject& puck = MakeObject("Puck", Vector3f(), "Rigidbody2D", "BoxCollider2D", "CircleCollider2D");
    Rigidbody2D& body = BodyOf(puck);
    body.SetConstraints(3);
    body.SetUseAutoMass(true);
    body.SetGravityScale(-2);
    save("body", 0, write(body));
    save("body-big", 0, WriteSwapped(body));
    BoxCollider2D& box = *Find<BoxCollider2D>(puck);
    box.SetSize(Vector2f(4, 0.5f));
    box.SetOffset(Vector2f(1, 0));
    save("box", 1, write(box));
    save("box-big", 1, WriteSwapped(box));
    CircleCollider2D& circle = *Find<CircleCollider2D>(puck);
    circle.SetRadius(0.25f);
    circle.SetIsTrigger(true);
    save("circle", 2, write(circle));
    save("circle-big", 2, WriteSwapped(circle));
    auto& polygon = *static_cast<PolygonCollider2D*>(AddComponentByName(puck, "PolygonCollider2D"));
    const Vector2f ell[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    polygon.GetPaths().SetPoints(ell, 6);
    polygon.GetPaths().SetPathCount(2);
    const Vector2f hole[] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}};
    polygon.GetPaths().SetPath(1, hole, 3);
    save("polygon", 4, write(polygon));
    save("polygon-big", 4, WriteSwapped(polygon));
    auto& edge = *static_cast<EdgeCollider2D*>(AddComponentByName(puck, "EdgeCollider2D"));
    const Vector2f strip[] = {{-1, 0}, {0, 0.5f}, {1, 0}, {2, 1}};
    edge.SetPoints(strip, 4);
    save("edge", 5, write(edge));
    save("edge-big", 5, WriteSwapped(edge));
}
} // namespace
