// The solver settings the library takes at run time, seen in the world: the iteration counts in every fixed step,
// the velocity threshold on every fixture and contact, the skin radius on the polygons made after it.
#include "Runtime/Physics2D/Tests/Support/Physics2DFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {
class Physics2DSolverSettingsTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        settings = &LoadSettings();
    }

    // A static floor whose top is at y = 0.
    static b2Body* AddFloor()
    {
        b2Body* floor = Box2DBackend::CreateBody(World(), Physics2DBodyDesc());
        Box2DBackend::CreateBoxFixture(*floor, Vector2f(40, 1), Vector2f(0, -0.5f), Physics2DShapeDesc());
        return floor;
    }

    // The deepest overlap of the world's touching contacts (0 when none overlaps).
    static float DeepestOverlap()
    {
        float deepest = 0.0f;
        for (b2Contact* contact = Box2DBackend::FirstContact(World()); contact;
             contact = Box2DBackend::NextContact(*contact)) {
            if (!Box2DBackend::IsTouching(*contact))
                continue;
            const Physics2DWorldManifold manifold = Box2DBackend::GetWorldManifold(*contact);
            for (int point = 0; point < manifold.pointCount; ++point)
                deepest = std::max(deepest, -manifold.separations[point]);
        }
        return deepest;
    }

    static void Steps(int count)
    {
        for (int step = 0; step < count; ++step)
            GetPlayerLoopCallbacks().Physics2DFixedUpdate();
    }

    Physics2DSettings* settings = nullptr;
};

struct StackOutcome
{
    float deepestOverlap = 0.0f; // over every step
    float finalOverlap = 0.0f;
    float topHeight = 0.0f;
    float topDrift = 0.0f; // sideways, from where it started
    bool asleep = false;
};

TEST_F(Physics2DSolverSettingsTest, IterationCountsChangeHowAStackOfBoxesSettles)
{
    // Ten unit boxes on the floor, settled with the fixed step for the given steps under the given iterations.
    auto settle = [this](int velocityIterations, int positionIterations, int steps) {
        settings->SetVelocityIterations(velocityIterations);
        settings->SetPositionIterations(positionIterations);
        std::vector<b2Body*> bodies = {AddFloor()};
        for (int box = 0; box < 10; ++box)
            bodies.push_back(AddDynamicBox(Vector2f(0, 0.5f + static_cast<float>(box))));
        StackOutcome outcome;
        for (int step = 0; step < steps; ++step) {
            Steps(1);
            outcome.deepestOverlap = std::max(outcome.deepestOverlap, DeepestOverlap());
        }
        outcome.finalOverlap = DeepestOverlap();
        outcome.topHeight = Box2DBackend::GetPosition(*bodies.back()).y;
        outcome.topDrift = std::abs(Box2DBackend::GetPosition(*bodies.back()).x);
        outcome.asleep = !Box2DBackend::IsAwake(*bodies.back());
        for (b2Body* body : bodies)
            Box2DBackend::DestroyBody(World(), body);
        return outcome;
    };

    // The defaults hold the stack up and put it to sleep; one velocity iteration lets it sink more than twice as
    // deep and topple.
    const StackOutcome defaults = settle(8, 3, 300);
    EXPECT_TRUE(defaults.asleep);
    EXPECT_LT(defaults.topDrift, 0.01f);
    EXPECT_LT(defaults.deepestOverlap, 0.04f);
    const StackOutcome oneVelocity = settle(1, 3, 300);
    EXPECT_FALSE(oneVelocity.asleep);
    EXPECT_GT(oneVelocity.topDrift, 0.5f);
    EXPECT_GT(oneVelocity.deepestOverlap, 2 * defaults.deepestOverlap);

    // After two seconds eight position iterations have pushed the boxes apart and the stack sleeps; one leaves
    // them overlapping deeper and the stack lower and awake.
    const StackOutcome onePosition = settle(8, 1, 100);
    const StackOutcome eightPositions = settle(8, 8, 100);
    EXPECT_TRUE(eightPositions.asleep);
    EXPECT_FALSE(onePosition.asleep);
    EXPECT_GT(onePosition.finalOverlap, eightPositions.finalOverlap + 0.005f);
    EXPECT_GT(eightPositions.topHeight, onePosition.topHeight + 0.03f);

    // The same settings give the same stack again.
    const StackOutcome again = settle(8, 1, 100);
    EXPECT_EQ(again.topHeight, onePosition.topHeight);
}

// A ball without loss resting on the floor (its contact made under the default threshold) is thrown down at
// 3 units per second: it bounces only when the threshold lies below that speed.
TEST_F(Physics2DSolverSettingsTest, TheVelocityThresholdDecidesWhetherAContactBounces)
{
    AddFloor();
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    desc.position = Vector2f(0, 0.5f);
    b2Body* ball = Box2DBackend::CreateBody(World(), desc);
    Physics2DShapeDesc lossless;
    lossless.bounciness = 1.0f;
    Box2DBackend::CreateCircleFixture(*ball, 0.5f, Vector2f(), lossless);
    Box2DBackend::SetSleepingAllowed(*ball, false);
    Steps(1);
    ASSERT_NE(Box2DBackend::FirstContact(World()), nullptr);
    ASSERT_TRUE(Box2DBackend::IsTouching(*Box2DBackend::FirstContact(World())));

    for (const auto& [threshold, bounces] : {std::pair{2.0f, true}, std::pair{6.0f, false}, std::pair{0.5f, true}}) {
        SCOPED_TRACE(threshold);
        settings->SetVelocityThreshold(threshold);
        ASSERT_TRUE(Box2DBackend::SetTransform(*ball, Vector2f(0, 0.5f), 0.0f));
        ASSERT_TRUE(Box2DBackend::SetLinearVelocity(*ball, Vector2f(0, -3)));
        Steps(2);
        const float upward = Box2DBackend::GetLinearVelocity(*ball).y;
        if (bounces)
            EXPECT_GT(upward, 2.5f);
        else
            EXPECT_LT(std::abs(upward), 0.5f);
    }
}

// Each honoured setting, once set, is what the library holds where it reads it; values out of range arrive
// clamped.
TEST_F(Physics2DSolverSettingsTest, HonouredTuningReachesTheWorldsFixturesAndContacts)
{
    b2Body* floor = AddFloor();
    b2Body* box = AddDynamicBox(Vector2f(0, 0.5f));
    Steps(1);
    b2Contact* contact = Box2DBackend::FirstContact(World());
    ASSERT_NE(contact, nullptr);
    b2Fixture* floorFixture = Box2DBackend::FirstFixture(*floor);
    b2Fixture* boxFixture = Box2DBackend::FirstFixture(*box);
    auto newBox = [] {
        return Box2DBackend::CreateBoxFixture(*AddDynamicBox(Vector2f(10, 0)), Vector2f(1, 1), Vector2f(),
                                              Physics2DShapeDesc());
    };

    using Setter = void (Physics2DSettings::*)(float);
    struct Case
    {
        const char* where;
        Setter set;
        float value, reached;
        std::function<float()> read;
    };
    const float skinBefore = Box2DBackend::GetShapeRadius(*boxFixture);
    const Case cases[] = {
        {"threshold, fixture made before", &Physics2DSettings::SetVelocityThreshold, 4, 4,
         [&] { return Box2DBackend::GetVelocityThreshold(*boxFixture); }},
        {"threshold, static fixture made before", &Physics2DSettings::SetVelocityThreshold, 4, 4,
         [&] { return Box2DBackend::GetVelocityThreshold(*floorFixture); }},
        {"threshold, live contact", &Physics2DSettings::SetVelocityThreshold, 4, 4,
         [&] { return Box2DBackend::GetVelocityThreshold(*contact); }},
        {"threshold, fixture made after", &Physics2DSettings::SetVelocityThreshold, 4, 4,
         [&] { return Box2DBackend::GetVelocityThreshold(*newBox()); }},
        {"threshold 0", &Physics2DSettings::SetVelocityThreshold, 0, 0.0001f,
         [&] { return Box2DBackend::GetVelocityThreshold(*contact); }},
        {"threshold NaN", &Physics2DSettings::SetVelocityThreshold, kNaN, 0.0001f,
         [&] { return Box2DBackend::GetVelocityThreshold(*boxFixture); }},
        {"threshold too large", &Physics2DSettings::SetVelocityThreshold, 5e6f, 1000000,
         [&] { return Box2DBackend::GetVelocityThreshold(*newBox()); }},
        {"skin radius, polygon made after", &Physics2DSettings::SetMinPenetrationForPenalty, 0.05f, 0.05f,
         [&] { return Box2DBackend::GetShapeRadius(*newBox()); }},
        {"skin radius too large", &Physics2DSettings::SetMinPenetrationForPenalty, 3, 1,
         [&] { return Box2DBackend::GetShapeRadius(*newBox()); }},
        {"skin radius, polygon made before", &Physics2DSettings::SetMinPenetrationForPenalty, 0.3f, skinBefore,
         [&] { return Box2DBackend::GetShapeRadius(*boxFixture); }},
    };
    // Called through a local reference: g++ 12's undefined-behaviour check misreads a member-function pointer call
    // through the fixture's member.
    Physics2DSettings& live = *settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        (live.*c.set)(c.value);
        EXPECT_EQ(c.read(), c.reached);
    }

    // Loaded settings bring their stored threshold to the world as they wake.
    settings->SetVelocityThreshold(2.5f);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(*settings, bytes));
    settings->Reset();
    EXPECT_EQ(Box2DBackend::GetVelocityThreshold(*contact), 1.0f);
    ASSERT_TRUE(ReadObjectFromBuffer(*settings, bytes));
    settings->CheckConsistency();
    settings->AwakeAfterLoad(0);
    EXPECT_EQ(Box2DBackend::GetVelocityThreshold(*contact), 2.5f);
    EXPECT_EQ(Box2DBackend::GetVelocityThreshold(*boxFixture), 2.5f);
}

// Every tuning value, from a setter or from stored data, stays within its range: [0.0001, 1000000], the skin
// radius within [0.0001, 1]. NaN takes the low bound.
TEST_F(Physics2DSolverSettingsTest, EveryTuningValueStaysInItsRangeFromSettersAndStoredData)
{
    using Getter = float (Physics2DSettings::*)() const;
    using Setter = void (Physics2DSettings::*)(float);
    struct Field
    {
        Getter get;
        Setter set;
        float high;
    };
    // In stored order.
    const Field fields[] = {
        {&Physics2DSettings::GetVelocityThreshold, &Physics2DSettings::SetVelocityThreshold, 1000000},
        {&Physics2DSettings::GetMaxLinearCorrection, &Physics2DSettings::SetMaxLinearCorrection, 1000000},
        {&Physics2DSettings::GetMaxAngularCorrection, &Physics2DSettings::SetMaxAngularCorrection, 1000000},
        {&Physics2DSettings::GetMaxTranslationSpeed, &Physics2DSettings::SetMaxTranslationSpeed, 1000000},
        {&Physics2DSettings::GetMaxRotationSpeed, &Physics2DSettings::SetMaxRotationSpeed, 1000000},
        {&Physics2DSettings::GetMinPenetrationForPenalty, &Physics2DSettings::SetMinPenetrationForPenalty, 1},
        {&Physics2DSettings::GetBaumgarteScale, &Physics2DSettings::SetBaumgarteScale, 1000000},
        {&Physics2DSettings::GetBaumgarteTimeOfImpactScale, &Physics2DSettings::SetBaumgarteTimeOfImpactScale, 1000000},
        {&Physics2DSettings::GetTimeToSleep, &Physics2DSettings::SetTimeToSleep, 1000000},
        {&Physics2DSettings::GetLinearSleepTolerance, &Physics2DSettings::SetLinearSleepTolerance, 1000000},
        {&Physics2DSettings::GetAngularSleepTolerance, &Physics2DSettings::SetAngularSleepTolerance, 1000000},
    };
    const float inf = std::numeric_limits<float>::infinity();
    auto expected = [](float value, float high) { return value > high ? high : (value >= 0.0001f ? value : 0.0001f); };

    // The floats follow gravity (2 floats), the material reference (file ID and path ID) and the two iteration
    // counts.
    Physics2DSettings& live = *settings;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(live, bytes));
    const size_t first = 2 * sizeof(float) + sizeof(int32_t) + sizeof(int64_t) + 2 * sizeof(int32_t);
    float stored = 0;
    std::memcpy(&stored, bytes.data() + first, sizeof(stored));
    ASSERT_EQ(stored, live.GetVelocityThreshold());

    for (size_t index = 0; index < std::size(fields); ++index) {
        const Field& field = fields[index];
        for (float value : {-3.0f, 0.0f, kNaN, 0.5f, 0.99f, 2.0f, 999999.0f, 2e6f, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << "field " << index << " value " << value);
            (live.*field.set)(value);
            EXPECT_EQ((live.*field.get)(), expected(value, field.high)) << "set";

            dynamic_array<uint8_t> changed = bytes;
            std::memcpy(changed.data() + first + index * sizeof(float), &value, sizeof(value));
            auto* loaded = Produce<Physics2DSettings>();
            ASSERT_TRUE(ReadObjectFromBuffer(*loaded, changed));
            loaded->CheckConsistency();
            EXPECT_EQ((loaded->*field.get)(), expected(value, field.high)) << "stored";
        }
    }
}
} // namespace
