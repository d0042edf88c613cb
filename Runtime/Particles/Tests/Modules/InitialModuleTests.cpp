#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Particles/Modules/InitialModuleInternal.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Modules/StoredModuleFixture.h"

#include <cmath>
#include <limits>

using InitialModuleStorage = StoredModuleTest;

TEST_F(InitialModuleStorage, DefaultsAreTheStartValuesOfANewSystem)
{
    const InitialModule module;
    EXPECT_TRUE(module.enabled);
    for (const MinMaxCurve* curve : {&module.startLifetime, &module.startSpeed, &module.startSize,
                                     &module.startRotationX, &module.startRotationY, &module.startRotation}) {
        EXPECT_EQ(MinMaxCurveState::ScalarValue, curve->minMaxState);
        EXPECT_EQ(1.0f, curve->scalar);
    }
    EXPECT_EQ(MinMaxGradientState::SingleColor, module.startColor.minMaxState);
    EXPECT_EQ(PackedColor32(255, 255, 255, 255), module.startColor.maxColor);
    EXPECT_EQ(0.0f, module.randomizeRotationDirection);
    EXPECT_EQ(0.0f, module.gravityModifier);
    EXPECT_EQ(0.0f, module.inheritVelocity);
    EXPECT_EQ(1000, module.maxNumParticles);
    EXPECT_FALSE(module.rotation3D);
    const XorShiftRandom::State state = module.random.GetState();
    EXPECT_EQ(0u, state.x);
    EXPECT_EQ(1u, state.y);
    EXPECT_EQ(1812433254u, state.z);
    EXPECT_EQ(1900727103u, state.w);
}

TEST_F(InitialModuleStorage, StoredLayout)
{
    ExpectLayout<StoredInitialModule>({"enabled bool", "startLifetime MinMaxCurve", "startSpeed MinMaxCurve",
                                       "startColor MinMaxGradient", "startSize MinMaxCurve",
                                       "startRotationX MinMaxCurve", "startRotationY MinMaxCurve",
                                       "startRotation MinMaxCurve", "randomizeRotationDirection float",
                                       "gravityModifier float", "maxNumParticles int", "rotation3D bool"},
                                      {"enabled", "rotation3D"}, 2);
}

TEST_F(InitialModuleStorage, RoundTripsInBothByteOrders)
{
    ExpectRoundTrip<StoredInitialModule>([](InitialModule& module) {
        SetRisingCurve(module.startLifetime, 3.0f, MinMaxCurveState::RandomBetweenCurves, 1.0f, 2.0f);
        SetRisingCurve(module.startSpeed, 4.0f, MinMaxCurveState::ScaledCurve, 0.5f, 1.0f);
        module.startColor.minColor = PackedColor32(1, 2, 3, 4);
        module.startColor.maxColor = PackedColor32(200, 100, 50, 25);
        module.startColor.minMaxState = MinMaxGradientState::RandomBetweenColors;
        SetRisingCurve(module.startSize, 0.5f, MinMaxCurveState::RandomBetweenScalars, 1.0f, 3.0f);
        module.startRotationX.scalar = 0.25f;
        module.startRotationY.scalar = -0.5f;
        module.startRotation.scalar = 2.0f;
        module.randomizeRotationDirection = 0.75f;
        module.gravityModifier = -1.5f;
        module.maxNumParticles = 12345;
        module.rotation3D = true;
    });
}

TEST_F(InitialModuleStorage, TheModuleIsAlwaysStoredAndReadAsEnabled)
{
    StoredInitialModule* source = MakeAsset<StoredInitialModule>();
    source->module.enabled = false;
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*source, written));
    StoredInitialModule* read = MakeAsset<StoredInitialModule>();
    read->module.enabled = false;
    ASSERT_TRUE(ReadObjectFromBuffer(*read, written));
    EXPECT_TRUE(read->module.enabled);
}

TEST_F(InitialModuleStorage, OutOfRangeStoredValuesAreClampedOnLoad)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<StoredClampCase<InitialModule>> cases = {
        {"short lifetime", [](InitialModule& m) { m.startLifetime.scalar = 0.01f; },
         [](const InitialModule& m) { EXPECT_EQ(0.05f, m.startLifetime.scalar); }},
        {"long lifetime", [](InitialModule& m) { m.startLifetime.scalar = 1e6f; },
         [](const InitialModule& m) { EXPECT_EQ(100000.0f, m.startLifetime.scalar); }},
        {"NaN lifetime", [nan](InitialModule& m) { m.startLifetime.scalar = nan; },
         [](const InitialModule& m) { EXPECT_EQ(0.05f, m.startLifetime.scalar); }},
        // The cubic form follows the clamped scalar.
        {"scaled lifetime curve",
         [](InitialModule& m) { SetRisingCurve(m.startLifetime, 0.01f, MinMaxCurveState::ScaledCurve, 2.0f, 2.0f); },
         [](const InitialModule& m) {
             ASSERT_TRUE(m.startLifetime.hasCubicForm);
             EXPECT_FLOAT_EQ(0.1f, m.startLifetime.maxCubic.ValueAt(0.5f));
         }},
        {"negative size",
         [](InitialModule& m) { SetRisingCurve(m.startSize, -2.0f, MinMaxCurveState::ScaledCurve, 1.0f, 1.0f); },
         [](const InitialModule& m) {
             EXPECT_EQ(0.0f, m.startSize.scalar);
             EXPECT_EQ(0.0f, m.startSize.maxCubic.ValueAt(0.5f));
         }},
        {"negative particle limit", [](InitialModule& m) { m.maxNumParticles = -5; },
         [](const InitialModule& m) { EXPECT_EQ(0, m.maxNumParticles); }},
        {"direction probability above 1", [](InitialModule& m) { m.randomizeRotationDirection = 1.5f; },
         [](const InitialModule& m) { EXPECT_EQ(1.0f, m.randomizeRotationDirection); }},
        {"direction probability below 0", [](InitialModule& m) { m.randomizeRotationDirection = -0.5f; },
         [](const InitialModule& m) { EXPECT_EQ(0.0f, m.randomizeRotationDirection); }},
    };
    ExpectClampedOnLoad<StoredInitialModule>(cases);
}

TEST_F(InitialModuleStorage, OlderLayoutCarriesInheritVelocityWhichTheCurrentOneNeverStores)
{
    StoredInitialModule* read = ReadOlder<StoredOlderInitialModule, StoredInitialModule>([](InitialModule& module) {
        module.inheritVelocity = 0.3f;
        module.maxNumParticles = 77;
    });
    EXPECT_EQ(0.3f, read->module.inheritVelocity);
    EXPECT_EQ(77, read->module.maxNumParticles);

    // The current layout has no such field, and its reader does not look for one.
    StoredInitialModule* current = MakeAsset<StoredInitialModule>();
    current->module.inheritVelocity = 0.3f;
    TypeTree tree;
    GenerateTypeTree(*current, tree);
    EXPECT_TRUE(TypeTreeIterator(&tree, 0).FindChildByPath("m_Module.inheritVelocity").IsNull());
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*current, written));
    StoredInitialModule* reread = MakeAsset<StoredInitialModule>();
    ASSERT_TRUE(ReadObjectWithTypeTree(*reread, tree, written));
    EXPECT_EQ(0.0f, reread->module.inheritVelocity);
}

// ---- Start values, gravity and the per-step update ----

namespace {
const char* const kDefaultGravityWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
    "gravity. Disable stripping in Player Settings to fix this.";

// Answers a fixed gravity and counts how often it was asked.
class CountingPhysics : public PhysicsModuleInterface
{
public:
    PhysicsMeshHandle CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return 0; }
    void ReleasePhysicsObject(PhysicsMeshHandle) override {}
    PhysicsMeshHandle CreateMeshFromCookedData(bool, const void*, int) override { return 0; }
    void SetCapsuleColliderHeight(Component&, float) override {}
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override
    {
        ++gravityQueries;
        return gravity;
    }

    Vector3f gravity{0.0f, -9.81f, 0.0f};
    int gravityQueries = 0;
};

// Constants lo and hi picked between by the random factor.
void SetRandomBetween(MinMaxCurve& curve, float lo, float hi)
{
    const Keyframe<float> low[] = {Keyframe<float>(0.0f, lo)};
    const Keyframe<float> high[] = {Keyframe<float>(0.0f, hi)};
    curve.minCurve.AssignKeys(low, low + 1);
    curve.maxCurve.AssignKeys(high, high + 1);
    curve.scalar = 1.0f;
    curve.minMaxState = MinMaxCurveState::RandomBetweenScalars;
    curve.RebuildCubicForm();
}

void SetConstant(MinMaxCurve& curve, float value)
{
    curve.minMaxState = MinMaxCurveState::ScalarValue;
    curve.scalar = value;
    curve.RebuildCubicForm();
}

// The emitter turned 90 degrees about x (its z axis points down the world's -y) at position.
Quaternionf QuarterTurnAboutX()
{
    const float half = std::sqrt(0.5f);
    return Quaternionf(half, 0.0f, 0.0f, half);
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// What one new particle draws, in the module's order.
struct ExpectedDraws
{
    uint32_t colorFactor;
    float size;
    float lifetime;
    float rotation;
};

ExpectedDraws NextDraws(XorShiftRandom& random)
{
    ExpectedDraws draws;
    draws.colorFactor = (random.Next() >> 15) & 0xFFu;
    draws.size = random.GetFloat();
    draws.lifetime = random.GetFloat();
    draws.rotation = random.GetFloat();
    return draws;
}

float ExpectedSign(uint32_t seed, float randomize)
{
    return XorShiftRandom(seed - 13913692u).GetFloat() <= randomize ? -1.0f : 1.0f;
}
} // namespace

class InitialModuleStart : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousPhysics = GetPhysicsModuleInterface();
        SetPhysicsModuleInterface(&physics);
        module.random.SetSeed(4242);
    }
    void TearDown() override { SetPhysicsModuleInterface(m_PreviousPhysics); }

    // Particles moving at (1, 2, 3), with animated velocity and spin, so that clearing shows.
    static void AddMovingParticles(ParticleArrays& particles, uint32_t count)
    {
        const uint32_t first = particles.GetParticleCount();
        ASSERT_TRUE(particles.Resize(first + count));
        for (uint32_t n = first; n < first + count; ++n) {
            particles.velocity[n] = Vector3f(1, 2, 3);
            particles.animatedVelocity[n] = Vector3f(4, 5, 6);
            if (particles.HasAngularVelocity())
                particles.angularVelocity[n] = 7.0f;
            if (particles.HasAngularVelocity() && particles.Has3DRotation()) {
                particles.angularVelocityX[n] = 8.0f;
                particles.angularVelocityY[n] = 9.0f;
            }
        }
    }

    // Every optional channel, so that the start paths must write them all.
    static void EnableEveryChannel(ParticleArrays& particles)
    {
        ASSERT_TRUE(particles.EnableAngularVelocity());
        ASSERT_TRUE(particles.Enable3DRotation());
        ASSERT_TRUE(particles.EnableEmitterVelocity());
        ASSERT_TRUE(particles.EnableAxisOfRotation());
        ASSERT_TRUE(particles.SetEmitAccumulatorCount(2));
    }

    // The optional channels of particle n as the start paths leave them.
    void ExpectFreshOptionalChannels(const ParticleArrays& particles, uint32_t n) const
    {
        EXPECT_EQ(0.0f, particles.angularVelocity[n]);
        EXPECT_EQ(0.0f, particles.angularVelocityX[n]);
        EXPECT_EQ(0.0f, particles.angularVelocityY[n]);
        EXPECT_EQ(state.emitterVelocity, particles.emitterVelocity[n]);
        EXPECT_EQ(Vector3f(0, 0, 1), particles.axisOfRotation[n]);
        EXPECT_EQ(0.0f, particles.emitAccumulator[0][n]);
        EXPECT_EQ(0.0f, particles.emitAccumulator[1][n]);
        EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[n]);
    }

    // Random start values everywhere, so that every draw shows.
    void RandomizeStartValues()
    {
        SetRandomBetween(module.startSize, 1.0f, 3.0f);
        SetRandomBetween(module.startLifetime, 2.0f, 4.0f);
        SetRandomBetween(module.startRotation, 0.5f, 1.5f);
        SetRandomBetween(module.startRotationX, 10.0f, 20.0f);
        SetRandomBetween(module.startRotationY, 30.0f, 40.0f);
        module.startColor.minMaxState = MinMaxGradientState::RandomBetweenColors;
        module.startColor.minColor = PackedColor32(0, 0, 0, 0);
        module.startColor.maxColor = PackedColor32(255, 128, 64, 255);
    }

    CountingPhysics physics;
    InitialModule module;
    ParticleSystemSettings settings;
    ParticleRuntimeState state;

private:
    PhysicsModuleInterface* m_PreviousPhysics = nullptr;
};

TEST_F(InitialModuleStart, GravityStepsAddTheScaledSceneGravityInSimulationSpace)
{
    struct Case
    {
        const char* name;
        float modifier;
        Vector3f sceneGravity;
        bool localSimulation;
        bool turnedEmitter;
        float dt;
        Vector3f gained;
        int queries;
    };
    const std::vector<Case> cases = {
        {"modifier 2", 2.0f, Vector3f(0, -9.81f, 0), false, false, 0.01f, Vector3f(0, -0.1962f, 0), 1},
        {"modifier 0 asks nothing", 0.0f, Vector3f(0, -9.81f, 0), false, false, 0.01f, Vector3f(0, 0, 0), 0},
        {"the scene's own gravity", 1.0f, Vector3f(1, 2, -3), false, false, 0.5f, Vector3f(0.5f, 1, -1.5f), 1},
        {"local space turns it into the emitter's axes", 1.0f, Vector3f(0, -9.81f, 0), true, true, 1.0f,
         Vector3f(0, 0, 9.81f), 1},
        {"world space keeps world axes", 1.0f, Vector3f(0, -9.81f, 0), false, true, 1.0f, Vector3f(0, -9.81f, 0), 1},
        // (1e-6)^2 is below 1e-8: velocities stay exactly as they were.
        {"a negligible step", 1e-4f, Vector3f(0, -10.0f, 0), false, false, 0.001f, Vector3f(0, 0, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics.gravity = c.sceneGravity;
        physics.gravityQueries = 0;
        module.gravityModifier = c.modifier;
        settings.moveWithTransform = c.localSimulation;
        const Quaternionf turn = c.turnedEmitter ? QuarterTurnAboutX() : Quaternionf::Identity();
        state.localToWorld.SetTR(Vector3f(5, 6, 7), turn);
        state.worldToLocal.SetTRInverse(Vector3f(5, 6, 7), turn);
        ParticleArrays particles;
        AddMovingParticles(particles, 3);
        module.ReadSceneGravity(state);
        module.Update(settings, state, particles, 0, 3, c.dt, false);
        EXPECT_EQ(c.queries, physics.gravityQueries);
        for (uint32_t n = 0; n < 3; ++n) {
            if (c.gained == Vector3f(0, 0, 0))
                EXPECT_EQ(Vector3f(1, 2, 3), particles.velocity[n]);
            else
                ExpectNear(Vector3f(1, 2, 3) + c.gained, particles.velocity[n]);
            EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[n]);
        }
    }
}

TEST_F(InitialModuleStart, WithoutPhysicsTheDefaultGravityWarnsOncePerProcess)
{
    SetPhysicsModuleInterface(nullptr);
    ResetDefaultGravityWarningForTests();
    {
        ReportCapture capture;
        module.ReadSceneGravity(state);
        EXPECT_EQ(Vector3f(0, 0, 0), module.GetGravity(settings, state));
        EXPECT_EQ(0u, CountOccurrences(capture.Finish(), kDefaultGravityWarning));
    }
    InitialModule other;
    module.gravityModifier = 1.0f;
    other.gravityModifier = 2.0f;
    ParticleSystemSettings otherSettings;
    otherSettings.moveWithTransform = false;
    ReportCapture capture;
    for (int round = 0; round < 2; ++round) {
        module.ReadSceneGravity(state);
        EXPECT_EQ(Vector3f(0, -9.81f, 0), module.GetGravity(settings, state));
        ParticleRuntimeState otherState;
        other.ReadSceneGravity(otherState);
        EXPECT_EQ(Vector3f(0, -19.62f, 0), other.GetGravity(otherSettings, otherState));
    }
    EXPECT_EQ(1u, CountOccurrences(capture.Finish(), kDefaultGravityWarning));
    ResetDefaultGravityWarningForTests();
}

TEST_F(InitialModuleStart, UpdateClearsAngularVelocitiesOnlyWhenARotationModuleAddsThem)
{
    ParticleArrays particles;
    EnableEveryChannel(particles);
    AddMovingParticles(particles, 4);
    // Only [1, 3) is stepped.
    module.Update(settings, state, particles, 1, 3, 0.1f, false);
    EXPECT_EQ(7.0f, particles.angularVelocity[1]);
    EXPECT_EQ(8.0f, particles.angularVelocityX[2]);
    EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[2]);
    module.Update(settings, state, particles, 1, 3, 0.1f, true);
    for (uint32_t n : {1u, 2u}) {
        EXPECT_EQ(0.0f, particles.angularVelocity[n]);
        EXPECT_EQ(0.0f, particles.angularVelocityX[n]);
        EXPECT_EQ(0.0f, particles.angularVelocityY[n]);
    }
    for (uint32_t n : {0u, 3u}) {
        EXPECT_EQ(7.0f, particles.angularVelocity[n]);
        EXPECT_EQ(9.0f, particles.angularVelocityY[n]);
        EXPECT_EQ(Vector3f(4, 5, 6), particles.animatedVelocity[n]);
    }
}

TEST_F(InitialModuleStart, StartAtMatrixDrawsFourValuesAndASeedPerParticle)
{
    struct Case
    {
        const char* name;
        float randomize;
        bool rotation3D;
    };
    const std::vector<Case> cases = {{"every particle turns backwards", 1.0f, true},
                                     {"forwards, flat rotation", 0.0f, false},
                                     {"about half turn backwards", 0.5f, true}};
    constexpr uint32_t kAppended = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomizeStartValues();
        module.randomizeRotationDirection = c.randomize;
        module.rotation3D = c.rotation3D;
        settings.lengthInSec = 5.0f;
        state.emitterVelocity = Vector3f(4, 5, 6);
        ParticleArrays particles;
        EnableEveryChannel(particles);
        AddMovingParticles(particles, 1);
        particles.rotation[0] = 99.0f;
        // Particles appended by the caller, holding leftovers.
        AddMovingParticles(particles, kAppended);
        for (int k = 0; k < 2; ++k)
            for (uint32_t n = 1; n <= kAppended; ++n)
                particles.emitAccumulator[k][n] = 5.0f;
        Matrix4x4f emission;
        emission.SetTRS(Vector3f(1, 2, 3), QuarterTurnAboutX(), Vector3f(2, 2, 2));
        XorShiftRandom expected = module.random;

        module.StartAtMatrix(settings, state, particles, emission, 1, 1.25f);

        ASSERT_EQ(kAppended + 1, particles.GetParticleCount());
        EXPECT_EQ(99.0f, particles.rotation[0]);
        const float t = 0.25f;
        int backwards = 0;
        for (uint32_t n = 1; n <= kAppended; ++n) {
            const ExpectedDraws draws = NextDraws(expected);
            const uint32_t seed = expected.Next();
            const float sign = ExpectedSign(seed, c.randomize);
            backwards += sign < 0.0f;
            EXPECT_EQ(seed, particles.randomSeed[n]);
            ExpectNear(Vector3f(1, 2, 3), particles.position[n]);
            // The emitter's z axis, normalized whatever its scale.
            ExpectNear(Vector3f(0, -1, 0), particles.velocity[n]);
            EXPECT_EQ(0.0f, particles.lifetimePercent[n]);
            EXPECT_FLOAT_EQ(1.0f / (2.0f + 2.0f * draws.lifetime), particles.invStartLifetime[n]);
            EXPECT_FLOAT_EQ(1.0f + 2.0f * draws.size, particles.size[n]);
            EXPECT_EQ(module.startColor.ColorAt(t, draws.colorFactor), particles.color[n]);
            EXPECT_FLOAT_EQ(sign * (0.5f + draws.rotation), particles.rotation[n]);
            EXPECT_FLOAT_EQ(c.rotation3D ? sign * (10.0f + 10.0f * draws.rotation) : 0.0f, particles.rotationX[n]);
            EXPECT_FLOAT_EQ(c.rotation3D ? sign * (30.0f + 10.0f * draws.rotation) : 0.0f, particles.rotationY[n]);
            ExpectFreshOptionalChannels(particles, n);
        }
        if (c.randomize == 1.0f)
            EXPECT_EQ(int(kAppended), backwards);
        else if (c.randomize == 0.0f)
            EXPECT_EQ(0, backwards);
        else
            EXPECT_TRUE(backwards > 0 && backwards < int(kAppended)) << backwards;
        EXPECT_EQ(expected.Next(), module.random.Next());
    }
}

TEST_F(InitialModuleStart, StartAtMatrixFloorsADegenerateDirectionAndAVanishingLifetime)
{
    ParticleArrays particles;
    SetConstant(module.startLifetime, 0.0f);
    AddMovingParticles(particles, 1);
    Matrix4x4f emission;
    emission.SetTRS(Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 0));
    module.StartAtMatrix(settings, state, particles, emission, 0, 0.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), particles.velocity[0]);
    EXPECT_FLOAT_EQ(1e5f, particles.invStartLifetime[0]);
}

TEST_F(InitialModuleStart, ABatchParticleDeadAtBirthIsSkippedWithoutASeed)
{
    ParticleArrays particles;
    SetConstant(module.startLifetime, 1.0f);
    SetRandomBetween(module.startSize, 1.0f, 3.0f);
    // Ages at birth 0, 1 (as old as its lifetime: never created) and, past the spaced ones, 0.
    ProceduralEmission batch{0.0f, 0.0f, 0.0f, 1.0f, 3, 2};
    XorShiftRandom expected = module.random;
    module.StartBatch(settings, state, particles, batch, false);

    ASSERT_EQ(2u, particles.GetParticleCount());
    const ExpectedDraws first = NextDraws(expected);
    EXPECT_FLOAT_EQ(1.0f + 2.0f * first.size, particles.size[0]);
    EXPECT_EQ(expected.Next(), particles.randomSeed[0]);
    NextDraws(expected);
    const ExpectedDraws third = NextDraws(expected);
    EXPECT_FLOAT_EQ(1.0f + 2.0f * third.size, particles.size[1]);
    EXPECT_EQ(expected.Next(), particles.randomSeed[1]);
    EXPECT_EQ(expected.Next(), module.random.Next());
}

TEST_F(InitialModuleStart, BatchParticlesStartPartlyAgedAtTheUnnormalizedEmitterAxis)
{
    struct Case
    {
        const char* name;
        bool localSimulation;
        Vector3f position;
        Vector3f velocity;
    };
    const std::vector<Case> cases = {
        {"world space: at the emitter, its z scale kept", false, Vector3f(1, 2, 3), Vector3f(0, 0, 2)},
        {"local space: at the origin along z", true, Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.moveWithTransform = c.localSimulation;
        state.localToWorld.SetTRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(1, 1, 2));
        state.emitterVelocity = Vector3f(0, 1, 0);
        SetConstant(module.startLifetime, 2.0f);
        SetRandomBetween(module.startRotationX, 10.0f, 20.0f);
        module.randomizeRotationDirection = 1.0f;
        // rotation3D stays off: the storage's third axis still gets start values.
        ParticleArrays particles;
        EnableEveryChannel(particles);
        // Ages 0.25 + (k + 0.5) * 0.5 for the two spaced particles, 0.25 for the last.
        ProceduralEmission batch{1.0f, 0.25f, 0.5f, 0.5f, 3, 2};
        module.StartBatch(settings, state, particles, batch, false);
        ASSERT_EQ(3u, particles.GetParticleCount());
        const float ages[] = {0.5f, 1.0f, 0.25f};
        for (uint32_t n = 0; n < 3; ++n) {
            EXPECT_EQ(c.position, particles.position[n]);
            EXPECT_EQ(c.velocity, particles.velocity[n]);
            EXPECT_FLOAT_EQ(0.5f, particles.invStartLifetime[n]);
            EXPECT_FLOAT_EQ(ages[n] / 2.0f * 100.0f, particles.lifetimePercent[n]);
            EXPECT_EQ(-1.0f, particles.rotation[n]);
            EXPECT_LE(particles.rotationX[n], -10.0f);
            ExpectFreshOptionalChannels(particles, n);
        }
    }
}

TEST_F(InitialModuleStart, FillEmitRecordsFillsOneValueAfterAnotherOverAllRecords)
{
    ParticleArrays particles;
    RandomizeStartValues();
    Matrix4x4f emission;
    emission.SetTRS(Vector3f(1, 2, 3), Quaternionf::Identity(), Vector3f(1, 1, 3));
    ParticleSystemParticle records[2];
    XorShiftRandom expected = module.random;
    module.FillEmitRecords(emission, EmitOverrides(), records, 2, particles);

    float rotations[2], sizes[2], lifetimes[2];
    uint32_t colors[2], seeds[2];
    for (float& r : rotations)
        r = expected.GetFloat();
    for (float& r : sizes)
        r = expected.GetFloat();
    for (uint32_t& w : colors)
        w = (expected.Next() >> 15) & 0xFFu;
    for (uint32_t& w : seeds)
        w = expected.Next();
    for (float& r : lifetimes)
        r = expected.GetFloat();
    for (int n = 0; n < 2; ++n) {
        const ParticleSystemParticle& record = records[n];
        EXPECT_EQ(Vector3f(1, 2, 3), record.position);
        EXPECT_EQ(Vector3f(0, 0, 3), record.velocity);
        // No direction sign on this path; no axis channel, so the axis stays as given.
        EXPECT_FLOAT_EQ(0.5f + rotations[n], record.rotation);
        EXPECT_EQ(0.0f, record.rotationX);
        EXPECT_EQ(Vector3f(0, 0, 0), record.axisOfRotation);
        EXPECT_EQ(0.0f, record.angularVelocity);
        EXPECT_FLOAT_EQ(1.0f + 2.0f * sizes[n], record.size);
        EXPECT_EQ(module.startColor.ColorAt(0.0f, colors[n]), record.color);
        EXPECT_EQ(seeds[n], record.randomSeed);
        EXPECT_FLOAT_EQ(2.0f + 2.0f * lifetimes[n], record.startLifetime);
        EXPECT_EQ(record.startLifetime, record.remainingLifetime);
    }
    EXPECT_EQ(expected.Next(), module.random.Next());
}

TEST_F(InitialModuleStart, FillEmitRecordsKeepsWhatTheScriptSet)
{
    ParticleArrays particles;
    RandomizeStartValues();
    ASSERT_TRUE(particles.Enable3DRotation());
    ASSERT_TRUE(particles.EnableAxisOfRotation());
    Matrix4x4f emission;
    emission.SetIdentity();
    EmitOverrides all;
    all.position = all.velocity = all.axisOfRotation = all.rotation = all.angularVelocity = true;
    all.startSize = all.startColor = all.randomSeed = all.startLifetime = true;
    ParticleSystemParticle record;
    record.position = Vector3f(9, 9, 9);
    record.velocity = Vector3f(8, 8, 8);
    record.axisOfRotation = Vector3f(1, 0, 0);
    record.rotation = 7.0f;
    record.angularVelocity = 6.0f;
    record.size = 5.0f;
    record.color = PackedColor32(1, 2, 3, 4);
    record.randomSeed = 77;
    record.startLifetime = 3.0f;
    record.remainingLifetime = 0.5f;
    const XorShiftRandom before = module.random;
    module.FillEmitRecords(emission, all, &record, 1, particles);
    EXPECT_EQ(Vector3f(9, 9, 9), record.position);
    EXPECT_EQ(Vector3f(8, 8, 8), record.velocity);
    EXPECT_EQ(Vector3f(1, 0, 0), record.axisOfRotation);
    EXPECT_EQ(7.0f, record.rotation);
    EXPECT_EQ(6.0f, record.angularVelocity);
    EXPECT_EQ(5.0f, record.size);
    EXPECT_EQ(PackedColor32(1, 2, 3, 4), record.color);
    EXPECT_EQ(77u, record.randomSeed);
    // A given start lifetime is also the remaining one.
    EXPECT_EQ(3.0f, record.startLifetime);
    EXPECT_EQ(3.0f, record.remainingLifetime);
    XorShiftRandom untouched = before;
    EXPECT_EQ(untouched.Next(), module.random.Next());

    // With three axes, rotation takes four draws and the last gives z.
    EmitOverrides onlyRotation = all;
    onlyRotation.rotation = false;
    XorShiftRandom expected = module.random;
    module.FillEmitRecords(emission, onlyRotation, &record, 1, particles);
    expected.GetFloat();
    const float x = expected.GetFloat();
    const float y = expected.GetFloat();
    const float z = expected.GetFloat();
    EXPECT_FLOAT_EQ(10.0f + 10.0f * x, record.rotationX);
    EXPECT_FLOAT_EQ(30.0f + 10.0f * y, record.rotationY);
    EXPECT_FLOAT_EQ(0.5f + z, record.rotation);
    EXPECT_EQ(Vector3f(1, 0, 0), record.axisOfRotation);
}

TEST_F(InitialModuleStart, ResetSeedTakesTheSystemSeedOrTheNextAutomaticOne)
{
    settings.randomSeed = 77;
    module.ResetSeed(settings);
    EXPECT_EQ(XorShiftRandom(77).Next(), module.random.Next());
    settings.randomSeed = 0;
    module.ResetSeed(settings);
    const uint32_t next = NextAutomaticRandomSeed();
    EXPECT_EQ(XorShiftRandom(next - 1).Next(), module.random.Next());
}
