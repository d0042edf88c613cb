#include "Platform/PhysicsKit/PhysicsKitControllers.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Physics/Tests/Support/PhysicsFixture.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/Tests/Support/StoredTree.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Character controllers on the kit's capsule controllers in Bullet: settings, moves, hits and their messages,
// simple moves and root motion, the transform, and the controller manager's life.
namespace character_controller_tests {
constexpr float kPi = 3.1415927f;

// Takes a controller's hit messages (a class of the tests only; 326 is unused by the engine).
class HitListener : public Component
{
public:
    static constexpr int kClassID = 326;
    HitListener(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass() { RegisterDerivedClass<HitListener, Component>("HitListener", false); }

    struct Heard
    {
        std::string collider;
        ControllerHitRecord record;
        bool destroyForbidden = false;
    };
    static void OnHit(Component* component, int, MessageData&);
    std::vector<Heard> heard;
    std::function<void()> onHit;
};

class CharacterControllerTest : public PhysicsSceneTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        PhysicsSceneTest::RegisterMoreClassCallbacks();
        RecordTestClass<HitListener>();
        // For the fuzz seeds' terrain colliders.
        RegisterTerrainColliderClassCallbacks();
    }
    void RegisterMoreMessages() override
    {
        CharacterController::InitializeClass();
        RegisterMessageCallback(HitListener::kClassID, kOnControllerColliderHit, &HitListener::OnHit,
                                kMessageParameterScriptArgument);
    }
    void SetUp() override
    {
        PhysicsSceneTest::SetUp();
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        PhysicsSceneTest::TearDown();
    }

    // A controller of the stored defaults (an added one takes radius 0.5) centred one metre up, so that the
    // transform stands at its feet.
    CharacterController& Walker(const char* name, const Vector3f& feet, bool listening = false)
    {
        GameObject& gameObject = listening ? MakeObject(name, feet, "CharacterController", "HitListener")
                                           : MakeObject(name, feet, "CharacterController");
        CharacterController& controller = *Find<CharacterController>(gameObject);
        EXPECT_EQ(controller.GetRadius(), 0.5f);
        controller.SetRadius(0.3f);
        controller.SetCenter(Vector3f(0, 1, 0));
        return controller;
    }
    GameObject& Ground()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0), "BoxCollider");
        Find<BoxCollider>(ground)->SetSize(Vector3f(40, 1, 40));
        return ground;
    }
    GameObject& Wall(const char* name, const Vector3f& position)
    {
        GameObject& wall = MakeObject(name, position, "BoxCollider");
        Find<BoxCollider>(wall)->SetSize(Vector3f(0.2f, 4, 4));
        return wall;
    }
    // Moves at 4 m/s along +x while falling at 1 m/s, a physics step after each.
    void WalkX(CharacterController& controller, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            controller.Move(Vector3f(0.08f, -0.02f, 0));
            m_Manager->Step(0.02f);
        }
    }
    static float X(const CharacterController& controller)
    {
        return TransformOf(controller.GetGameObject()).GetPosition().x;
    }
    static PxCapsuleController& Kit(const CharacterController& controller)
    {
        return *static_cast<PxCapsuleController*>(controller.GetKitController());
    }

    TimeManager* m_Time = nullptr;
};

void HitListener::OnHit(Component* component, int, MessageData& data)
{
    auto& listener = static_cast<HitListener&>(*component);
    const ControllerHitRecord& record = *data.GetObject<ControllerHitRecord>();
    listener.heard.push_back(
        {record.collider ? record.collider->GetName() : "", record, IsImmediateDestroyForbidden()});
    if (listener.onHit)
        listener.onHit();
}

TEST_F(CharacterControllerTest, SettingsBecomeTheKitControllersCapsuleUnderTheScale)
{
    GameObject& gameObject = MakeObject("Hiker", Vector3f(1, 2, 3), "CharacterController");
    TransformOf(gameObject).SetLocalScale(Vector3f(2, 3, -1));
    CharacterController& controller = *Find<CharacterController>(gameObject);
    controller.SetRadius(0.3f);
    controller.SetCenter(Vector3f(0, 1, 0));
    ASSERT_NE(controller.GetKitController(), nullptr);
    EXPECT_EQ(controller.GetShape()->userData, &controller);
    EXPECT_EQ(controller.GetRigidbody(), nullptr);
    // Radius by the larger horizontal scale, height by y: 0.6 and 6 - 1.2.
    EXPECT_FLOAT_EQ(Kit(controller).getRadius(), 0.6f);
    EXPECT_FLOAT_EQ(Kit(controller).getHeight(), 4.8f);
    EXPECT_NEAR(Kit(controller).getPosition().y, 2 + 3, 1e-5);
    EXPECT_FLOAT_EQ(Kit(controller).getContactOffset(), 0.08f);
    EXPECT_FLOAT_EQ(Kit(controller).getStepOffset(), 0.3f);
    EXPECT_NEAR(Kit(controller).getSlopeLimit(), std::cos(45.0f / 180.0f * kPi), 1e-6f);
    const AABB bounds = controller.GetBounds();
    EXPECT_NEAR(bounds.m_Extent.y, 4.8f / 2 + 0.6f, 1e-5f);
    EXPECT_NEAR(bounds.m_Center.y, 5.0f, 1e-5f);

    // A scale change resizes the kit capsule; a turn does not.
    TransformOf(gameObject).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(Kit(controller).getRadius(), 0.3f);
    EXPECT_FLOAT_EQ(Kit(controller).getHeight(), 1.4f);
    ClearPhysicsKitCallLog();
    TransformOf(gameObject).SetRotation(Quaternionf(0, 0.7071068f, 0, 0.7071068f));
    EXPECT_EQ(CountPhysicsKitCalls("PxController::"), 0u);
    EXPECT_EQ(CountPhysicsKitCalls("PxCapsuleController::"), 0u);

    // Slope limits: above 90 degrees walks anything (the kit takes 0), below 0 the cosine of the negative angle.
    struct Slope
    {
        float degrees;
        float kit;
        const char* report;
    };
    for (const Slope s :
         {Slope{120, 0, "Slope Limit must be smaller than 90 degrees."},
          Slope{-10, std::cos(-10.0f / 180.0f * kPi), "Slope Limit should be positive or zero, clamping to zero."}}) {
        SCOPED_TRACE(s.degrees);
        g_Reports.clear();
        controller.SetSlopeLimit(s.degrees);
        ASSERT_NE(controller.GetKitController(), nullptr);
        EXPECT_NEAR(Kit(controller).getSlopeLimit(), s.kit, 1e-6f);
        EXPECT_TRUE(g_Reports.empty()) << "a valid description makes the controller without a word";
        controller.ValidateSettings();
        EXPECT_EQ(CountReports(s.report), 1u);
    }
}

TEST_F(CharacterControllerTest, TheStoredLayoutRoundTripsAndTheFirstOneWalksNoSteeperThan45Degrees)
{
    auto* source = Produce<CharacterController>();
    source->SetRadius(0.7f);
    source->SetSlopeLimit(60);
    source->SetCenter(Vector3f(0, 2, 1));
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<CharacterController>();
        ASSERT_TRUE(CopyThrough(mode, *source, *copy));
        EXPECT_EQ(copy->GetRadius(), 0.7f);
        EXPECT_EQ(copy->GetSlopeLimit(), 60.0f);
        EXPECT_EQ(copy->GetCenter(), Vector3f(0, 2, 1));
        EXPECT_EQ(copy->GetMinMoveDistance(), 0.001f);
    }
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*source, bytes));
    const TypeTree tree = StoredTree("CharacterController", [](TypeTreeBuilder& b) {
        b.SetVersion(1);
        float value = 0;
        Vector3f vector;
        DescribeStoredColliderBase(b, true);
        for (const char* name : {"m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset", "m_SkinWidth"})
            b.Transfer(value, name, 2048);
        b.Transfer(value, "m_MinMoveDistance");
        b.Transfer(vector, "m_Center");
    });
    auto* old = Produce<CharacterController>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*old, tree, bytes));
    EXPECT_EQ(old->GetSlopeLimit(), 45.0f);
    EXPECT_EQ(old->GetRadius(), 0.7f);
}

TEST_F(CharacterControllerTest, DescriptionsTheKitRefusesLeaveNoControllerAndSayWhy)
{
    struct Case
    {
        const char* name;
        std::function<void(CharacterController&)> damage;
        std::vector<std::string> reports;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"step above the capsule",
         [](CharacterController& c) { c.SetStepOffset(1.5f), c.SetHeight(1.0f); },
         {"Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"}},
        {"no skin", [](CharacterController& c) { c.SetSkinWidth(0.0f); }, {"Skin Width must be positive."}},
        {"a skin the checks do not know", [nan](CharacterController& c) { c.SetSkinWidth(nan); }, {"Uncaught error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterController& controller = Walker(c.name, Vector3f(0, 0, 0));
        ASSERT_NE(controller.GetKitController(), nullptr);
        g_Reports.clear();
        c.damage(controller);
        controller.SetCenter(Vector3f(0, 1, 0));
        EXPECT_EQ(controller.GetKitController(), nullptr);
        EXPECT_EQ(controller.GetShape(), nullptr);
        for (const std::string& report : c.reports)
            EXPECT_EQ(CountReports(report), 1u) << report;
        EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
        EXPECT_FALSE(controller.SimpleMove(Vector3f(1, 0, 0)));
    }
}

TEST_F(CharacterControllerTest, SettersClampTheirValuesAndReport)
{
    CharacterController& controller = Walker("Hiker", Vector3f(0, 0, 0));
    controller.SetStepOffset(-1);
    EXPECT_EQ(controller.GetStepOffset(), 0.0f);
    EXPECT_EQ(Kit(controller).getStepOffset(), 0.0f);
    EXPECT_EQ(CountReports("Step offset can't be negative"), 1u);
    controller.SetStepOffset(5);
    EXPECT_EQ(controller.GetStepOffset(), 2.0f);
    EXPECT_EQ(CountReports("Step offset can't be greater than the height of the character controller"), 1u);
    // A negative skin becomes 0, which the kit does not take: it keeps its skin.
    controller.SetSkinWidth(-1);
    EXPECT_EQ(controller.GetSkinWidth(), 0.0f);
    EXPECT_EQ(CountReports("Skin width can't be negative"), 1u);
    EXPECT_FLOAT_EQ(Kit(controller).getContactOffset(), 0.08f);
    controller.SetIsTrigger(true);
    EXPECT_FALSE(controller.GetIsTrigger());
    EXPECT_EQ(CountReports("A Character Controller cannot be a trigger."), 1u);
    // Without collision detection other bodies' simulation ignores the shape.
    controller.SetDetectCollisions(false);
    EXPECT_EQ(controller.GetShape()->getSimulationFilterData().word2 & 0x10u, 0x10u);
    controller.SetDetectCollisions(true);
    EXPECT_EQ(controller.GetShape()->getSimulationFilterData().word2 & 0x10u, 0u);
}

TEST_F(CharacterControllerTest, TheFirstMovePassesNoElapsedTimeAndLaterOnesTheSimulatedTime)
{
    Ground();
    CharacterController& controller = Walker("Hiker", Vector3f(0, 0.1f, 0));
    ClearPhysicsKitCallLog();
    m_Manager->Step(0.02f);
    controller.Move(Vector3f(0, -0.01f, 0));
    m_Manager->Step(0.02f);
    m_Manager->Step(0.02f);
    controller.Move(Vector3f(0, -0.01f, 0));
    const std::vector<std::string> moves = FindPhysicsKitCalls("PxController::move");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NE(moves[0].find("min 0.001 elapsed 0"), std::string::npos) << moves[0];
    EXPECT_NE(moves[1].find("elapsed 0.04"), std::string::npos) << moves[1];
    EXPECT_EQ(CountPhysicsKitCalls("PxController::invalidateCache"), 2u);
}

TEST_F(CharacterControllerTest, TheSweepsPassCollidersOfTheControllersOwnHierarchyAndSeparatedLayers)
{
    struct Case
    {
        const char* name;
        bool child;
        bool separateLayers;
        bool passes;
    };
    const Case cases[] = {
        {"a box beside it", false, false, false},
        {"a box of its own hierarchy", true, false, true},
        {"a box on a layer its layer does not meet", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& ground = Ground();
        CharacterController& controller = Walker("Hiker", Vector3f(0, 0, 0));
        GameObject& wall = Wall("Wall", Vector3f(2, 2, 0));
        if (c.child)
            TransformOf(wall).SetParent(&TransformOf(controller.GetGameObject()));
        if (c.separateLayers) {
            wall.SetLayer(9);
            m_Manager->IgnoreLayerCollision(0, 9, true);
        }
        WalkX(controller, 50);
        if (c.passes)
            EXPECT_GT(X(controller), 3.0f);
        else
            EXPECT_LT(X(controller), 2.0f - 0.1f - 0.3f);
        m_Manager->IgnoreLayerCollision(0, 9, false);
        DestroyObjectWithChecks(&controller.GetGameObject());
        if (!c.child)
            DestroyObjectWithChecks(&wall);
        DestroyObjectWithChecks(&ground);
    }
}

TEST_F(CharacterControllerTest, ControllersOnLayersTheMatrixSeparatesPassThroughEachOther)
{
    for (const bool separated : {false, true}) {
        SCOPED_TRACE(separated);
        GameObject& ground = Ground();
        CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0));
        CharacterController& standing = Walker("Standing", Vector3f(2, 0, 0));
        walker.GetGameObject().SetLayer(8);
        standing.GetGameObject().SetLayer(9);
        m_Manager->IgnoreLayerCollision(8, 9, separated);
        WalkX(walker, 50);
        if (separated)
            EXPECT_GT(X(walker), 3.0f);
        else
            EXPECT_LT(X(walker), 2.0f - 0.6f + 0.01f);
        m_Manager->IgnoreLayerCollision(8, 9, false);
        DestroyObjectWithChecks(&walker.GetGameObject());
        DestroyObjectWithChecks(&standing.GetGameObject());
        DestroyObjectWithChecks(&ground);
    }
}

TEST_F(CharacterControllerTest, TouchesBecomeMessagesOfTheControllersOwnObjectWhileMovesCannotDestroy)
{
    Ground();
    Wall("Wall", Vector3f(2, 2, 0));
    CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0), true);
    CharacterController& quiet = Walker("Quiet", Vector3f(0, 0, 5));
    HitListener& listener = *Find<HitListener>(walker.GetGameObject());
    walker.Move(Vector3f(0, -0.01f, 0));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].collider, "Ground");
    EXPECT_TRUE(listener.heard[0].destroyForbidden);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    const ControllerHitRecord& record = listener.heard[0].record;
    EXPECT_NEAR(record.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(record.moveDirection.y, -1.0f, 1e-5f);
    EXPECT_NEAR(record.moveLength, 0.01f, 1e-6f);
    EXPECT_NEAR(record.point.y, 0.0f, 2e-3f);
    // The other controller's touches go to its own object, where nobody listens.
    quiet.Move(Vector3f(0, -0.01f, 0));
    EXPECT_EQ(listener.heard.size(), 1u);
    WalkX(walker, 30);
    size_t walls = 0;
    for (const HitListener::Heard& heard : listener.heard)
        walls += heard.collider == "Wall";
    EXPECT_GT(walls, 0u);
}

TEST_F(CharacterControllerTest, AHandlerThatDisablesTheControllerEndsTheMoveOneCannotDestroyIt)
{
    struct Case
    {
        const char* name;
        void (*stop)(CharacterController&);
    };
    const Case cases[] = {
        {"disabled", [](CharacterController& c) { c.SetEnabled(false); }},
        {"deactivated", [](CharacterController& c) { c.GetGameObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& ground = Ground();
        CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0), true);
        walker.Move(Vector3f(0, -0.01f, 0));
        ASSERT_TRUE(walker.GetIsGrounded());
        HitListener& listener = *Find<HitListener>(walker.GetGameObject());
        int calls = 0;
        listener.onHit = [&] {
            if (++calls == 1)
                c.stop(walker);
        };
        // Two touches (the ground, then a second move's) would be delivered; the first stops everything.
        walker.Move(Vector3f(0.5f, -0.01f, 0));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(walker.GetKitController(), nullptr);
        EXPECT_FLOAT_EQ(X(walker), 0.0f) << "the transform was not moved";
        EXPECT_EQ(walker.GetVelocity().x, 0.0f);
        EXPECT_FALSE(IsImmediateDestroyForbidden());
        DestroyObjectWithChecks(&walker.GetGameObject());
        DestroyObjectWithChecks(&ground);
    }

    // Destroying the controller at once is refused while its touches are delivered: the move goes on to its end.
    Ground();
    CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0), true);
    walker.Move(Vector3f(0, -0.01f, 0));
    HitListener& listener = *Find<HitListener>(walker.GetGameObject());
    listener.onHit = [&walker] { DestroyObjectWithChecks(&walker); };
    g_Reports.clear();
    walker.Move(Vector3f(0.5f, -0.01f, 0));
    EXPECT_EQ(CountReports("Destroying components immediately is not permitted during physics trigger/contact, "
                           "animation event callbacks or OnValidate. You must use Destroy instead."),
              listener.heard.size() - 1);
    EXPECT_GT(listener.heard.size(), 1u);
    ASSERT_NE(walker.GetKitController(), nullptr);
    EXPECT_NEAR(X(walker), 0.5f, 1e-3f) << "the transform followed the capsule";
}

TEST_F(CharacterControllerTest, TheTransformFollowsTheCapsuleAndVelocityIsTheMovePerDeltaTime)
{
    Ground();
    CharacterController& walker = Walker("Walker", Vector3f(0, 0.5f, 0));
    walker.Move(Vector3f(0.1f, -1.0f, 0));
    const Vector3f feet = TransformOf(walker.GetGameObject()).GetPosition();
    EXPECT_NEAR(feet.x, 0.1f, 1e-4f);
    EXPECT_NEAR(feet.y, 0.08f, 0.01f) << "landed the skin apart";
    EXPECT_NEAR(Kit(walker).getPosition().y - 1.0, feet.y, 1e-5);
    EXPECT_NEAR(walker.GetVelocity().x, 0.1f * 50, 1e-3f);
    EXPECT_EQ(walker.GetCollisionFlags(), PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_TRUE(walker.GetIsGrounded());
    // While time does not run the velocity is 0.
    m_Time->ResetTime(false);
    walker.Move(Vector3f(0.1f, 0, 0));
    EXPECT_EQ(walker.GetVelocity().x, 0.0f);

    // Moving the transform teleports the capsule and ends a fall.
    m_Time->ResetTime(true);
    TransformOf(walker.GetGameObject()).SetPosition(Vector3f(5, 3, 0));
    EXPECT_NEAR(Kit(walker).getPosition().x, 5.0, 1e-5);
    EXPECT_NEAR(Kit(walker).getPosition().y, 4.0, 1e-5);

    // A scale that gives no finite point for the centre: the capsule moves, the transform keeps its place.
    TransformOf(walker.GetGameObject()).SetLocalScale(Vector3f(1, std::numeric_limits<float>::quiet_NaN(), 1));
    walker.Move(Vector3f(0.5f, 0, 0));
    EXPECT_NEAR(Kit(walker).getPosition().x, 5.5, 1e-4);
    EXPECT_EQ(TransformOf(walker.GetGameObject()).GetPosition(), Vector3f(5, 3, 0));
}

TEST_F(CharacterControllerTest, AnAirborneSimpleMoveKeepsTheLastGroundedSpeedAndGravityGrows)
{
    Ground();
    CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0));
    walker.Move(Vector3f(0, -0.01f, 0));
    EXPECT_TRUE(walker.SimpleMove(Vector3f(4, 0, 0)));
    EXPECT_EQ(walker.GetVerticalSpeed(), 0.0f) << "ground ends the fall";
    const float x = X(walker);
    EXPECT_NEAR(x, 4 * 0.02f, 1e-4f);

    // Lifted into the air: the move after the grounded one still takes its speed, then the walk goes on at it.
    TransformOf(walker.GetGameObject()).SetPosition(Vector3f(x, 10, 0));
    EXPECT_FALSE(walker.SimpleMove(Vector3f(4, 0, 0)));
    EXPECT_NEAR(walker.GetVerticalSpeed(), -9.81f * 0.02f, 1e-5f);
    EXPECT_FALSE(walker.SimpleMove(Vector3f(0, 0, -3)));
    EXPECT_NEAR(X(walker), x + 2 * 4 * 0.02f, 1e-4f);
    EXPECT_NEAR(TransformOf(walker.GetGameObject()).GetPosition().z, 0.0f, 1e-5f) << "the new speed is not taken";
    EXPECT_NEAR(walker.GetVerticalSpeed(), -2 * 9.81f * 0.02f, 1e-5f);
    EXPECT_NEAR(TransformOf(walker.GetGameObject()).GetPosition().y, 10 - 9.81f * 0.02f * 0.02f * 3, 1e-4f);
}

TEST_F(CharacterControllerTest, RootMotionMovesWithGravityByWeightAndTurnsTheTransform)
{
    Ground();
    CharacterController& walker = Walker("Walker", Vector3f(0, 3, 0));
    AnimatorMoveRecord record;
    record.deltaPosition = Vector3f(0.2f, 0.5f, 0);
    record.rotation = Quaternionf(0, 0.7071068f, 0, 0.7071068f);
    record.gravityWeight = 0.25f;
    MessageData data = MessageData::ForObject(0, &record);
    data.parameterType = kMessageParameterAnimatorMove;
    walker.GetGameObject().SendMessage(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(record.applied);
    const Vector3f feet = TransformOf(walker.GetGameObject()).GetPosition();
    EXPECT_NEAR(feet.x, 0.2f, 1e-4f);
    // A quarter of gravity's step (-9.81 x 0.02 x 0.02) and three quarters of the animated rise.
    EXPECT_NEAR(feet.y, 3 + (-9.81f * 0.02f * 0.02f * 0.25f + 0.75f * 0.5f), 1e-4f);
    EXPECT_NEAR(TransformOf(walker.GetGameObject()).GetRotation().y, 0.7071068f, 1e-5f);
}

TEST_F(CharacterControllerTest, ThePhysicsShutdownTakesTheControllersFromTheirComponents)
{
    Ground();
    CharacterController& walker = Walker("Walker", Vector3f(0, 0, 0));
    ASSERT_NE(GetControllerManager(), nullptr);
    EXPECT_EQ(GetControllerManager()->getNbControllers(), 1u);
    ReleaseControllerManager();
    EXPECT_EQ(walker.GetKitController(), nullptr);
    EXPECT_EQ(walker.GetShape(), nullptr);
    EXPECT_EQ(walker.Move(Vector3f(1, 0, 0)), 0);
    CreateControllerManager();
    walker.SetCenter(Vector3f(0, 1, 0));
    EXPECT_EQ(walker.GetKitController(), nullptr) << "set again only by a create";
    walker.SetEnabled(false);
    walker.SetEnabled(true);
    EXPECT_NE(walker.GetKitController(), nullptr);
}

// Seeds of the physics components' fuzz program for its controller and terrain block: the selector byte, the
// parameters' length and the parameters, then the stored object.
namespace character_controller_fuzz_seeds {
struct SeedBytes
{
    std::vector<uint8_t> parameters;
    void Size(uint16_t value)
    {
        parameters.push_back(uint8_t(value >> 8));
        parameters.push_back(uint8_t(value & 0xFF));
    }
    void Float(float value)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        parameters.insert(parameters.end(), bytes, bytes + 4);
    }
    void Vector(float x, float y, float z) { Float(x), Float(y), Float(z); }
    void Write(const char* folder, const char* name, uint8_t selector, Object& stored) const
    {
        dynamic_array<uint8_t> object;
        ASSERT_TRUE(WriteObjectToBuffer(stored, object));
        std::vector<uint8_t> seed = {selector, uint8_t(parameters.size() >> 8), uint8_t(parameters.size() & 0xFF)};
        seed.insert(seed.end(), parameters.begin(), parameters.end());
        seed.insert(seed.end(), object.begin(), object.end());
        WriteFuzzSeed(folder, name, seed);
    }
};
} // namespace character_controller_fuzz_seeds

TEST_F(CharacterControllerTest, WritesTheFuzzSeedsOfControllersAndTerrainColliders)
{
    using character_controller_fuzz_seeds::SeedBytes;
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* hiker = Produce<CharacterController>();
    hiker->SetCenter(Vector3f(0, 1, 0));
    SeedBytes walking;
    walking.Size(1);
    walking.Vector(0, -0.5f, 0);
    walking.Vector(4, 0, 0);
    walking.Vector(1, 1, 1);
    walking.Float(0.5f);
    walking.Write(folder, "controller-hiker", 0xC0, *hiker);

    auto* trigger = Produce<CharacterController>();
    trigger->SetIsTrigger(true);
    SeedBytes stopped;
    stopped.Size(0);
    stopped.Vector(1, 0, 0);
    stopped.Vector(0, 0, 4);
    stopped.Vector(0, 0, 0);
    stopped.Float(nan);
    stopped.Write(folder, "controller-time-stopped-zero-scale", 0xC0, *trigger);

    auto* damaged = Produce<CharacterController>();
    damaged->SetStepOffset(1.9f);
    damaged->SetRadius(nan);
    SeedBytes far;
    far.Size(1);
    far.Vector(nan, 1e30f, 0);
    far.Vector(1e30f, 0, -1e30f);
    far.Vector(nan, 1, 1);
    far.Float(2);
    far.Write(folder, "controller-damaged-far", 0xC0, *damaged);

    auto* hill = Produce<TerrainCollider>();
    SeedBytes trees;
    trees.Size(0);
    trees.Vector(32, 8, 32);
    for (float height : {0.5f, 0.25f, 1.0f, 0.0f})
        trees.Float(height);
    trees.Size(3);
    trees.Size(5);
    trees.Size(3);
    const float placed[3][5] = {{0.5f, 0, 0.5f, 1, 1}, {1, 0, 0, 2, 0.5f}, {nan, 0, 2, 1, 1}};
    const uint16_t prototypes[3] = {1, 1, 3};
    for (int i = 0; i < 3; ++i) {
        trees.Vector(placed[i][0], placed[i][1], placed[i][2]);
        trees.Float(placed[i][3]);
        trees.Float(placed[i][4]);
        trees.Size(prototypes[i]);
    }
    trees.Vector(-16, 0, 12);
    trees.Write(folder, "terrain-hill-with-trees", 0xC1, *hill);

    auto* flat = Produce<TerrainCollider>();
    flat->SetEnableTreeColliders(false);
    SeedBytes nothing;
    nothing.Size(1);
    nothing.Vector(0, 0, 0);
    nothing.Vector(nan, nan, nan);
    nothing.Write(folder, "terrain-zero-size", 0xC1, *flat);
}
} // namespace character_controller_tests
