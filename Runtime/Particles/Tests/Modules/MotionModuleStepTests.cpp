// The velocity, force and clamp modules' steps, closed forms and bounds over hand-made particles.
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace motionmodulesteptests {
using motionmodulecurves::ExpectNear;
using motionmodulecurves::SetKeys;
using motionmodulecurves::SetScalar;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}

// A turn about the vertical axis, placed away from the origin so that any translation applied would show.
Matrix4x4f TurnedAboutY(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)), Vector3f(1, 1, 1));
    return m;
}

class MotionModuleStep : public testing::Test
{
protected:
    // Particles with the given velocities, ages (percent) and start lifetime; animated velocity cleared.
    void AddParticles(std::vector<Vector3f> velocities, float lifetimePercent = 0.0f, float lifetime = 1.0f)
    {
        const uint32_t first = particles.GetParticleCount();
        ASSERT_TRUE(particles.Resize(first + uint32_t(velocities.size())));
        for (uint32_t k = 0; k < velocities.size(); ++k) {
            const uint32_t i = first + k;
            particles.position[i] = Vector3f(0, 0, 0);
            particles.velocity[i] = velocities[k];
            particles.animatedVelocity[i] = Vector3f(0, 0, 0);
            particles.lifetimePercent[i] = lifetimePercent;
            particles.invStartLifetime[i] = lifetime == 0.0f ? 0.0f : 1.0f / lifetime;
            particles.randomSeed[i] = 1000u + 7919u * i;
        }
    }

    // The system under transform, simulating in local space (true) or world space.
    void Place(const Matrix4x4f& localToWorld, bool localSimulation)
    {
        settings.moveWithTransform = localSimulation;
        state.localToWorld = localToWorld;
        ASSERT_TRUE(InvertAffineMatrix(localToWorld, state.worldToLocal));
    }

    ParticleSystemSettings settings;
    ParticleRuntimeState state;
    ParticleArrays particles;
};

// ---- Clamp ----

TEST_F(MotionModuleStep, TheMagnitudeLimitPullsTheExcessBackAtAFrameRateFreePace)
{
    const struct Case
    {
        const char* name;
        float limit;
        float dampen;
        float step;
        Vector3f velocity;
        Vector3f animated;
        Vector3f expected;
    } cases[] = {
        {"hard clamp keeps the direction", 5.0f, 1.0f, 0.02f, Vector3f(0, 4.8f, 6.4f), Vector3f(0, 0, 0),
         Vector3f(0, 3, 4)},
        {"half the excess per 1/30 s", 5.0f, 0.5f, 1.0f / 30.0f, Vector3f(0, 4.8f, 6.4f), Vector3f(0, 0, 0),
         Vector3f(0, 3.9f, 5.2f)},
        {"a quarter left after 2/30 s", 5.0f, 0.5f, 2.0f / 30.0f, Vector3f(8, 0, 0), Vector3f(0, 0, 0),
         Vector3f(5.75f, 0, 0)},
        {"the animated part is not written", 4.0f, 1.0f, 0.02f, Vector3f(5, 0, 0), Vector3f(3, 0, 0),
         Vector3f(1, 0, 0)},
        {"a step of 0 pulls nothing", 5.0f, 1.0f, 0.0f, Vector3f(8, 0, 0), Vector3f(0, 0, 0), Vector3f(8, 0, 0)},
        {"no dampen pulls nothing", 5.0f, 0.0f, 0.02f, Vector3f(8, 0, 0), Vector3f(0, 0, 0), Vector3f(8, 0, 0)},
    };
    for (const Case& c : cases) {
        ClampVelocityModule clamp;
        SetScalar(clamp.magnitude, c.limit);
        clamp.dampen = c.dampen;
        ASSERT_TRUE(particles.Resize(0));
        AddParticles({c.velocity});
        particles.animatedVelocity[0] = c.animated;
        clamp.Update(settings, state, particles, 0, 1, c.step);
        ExpectNear(c.expected, particles.velocity[0], 1e-4f, c.name);
    }
}

TEST_F(MotionModuleStep, ClampLeavesSlowParticlesExactlyAndStopsAlmostResting)
{
    ClampVelocityModule clamp;
    SetScalar(clamp.magnitude, 5.0f);
    const Vector3f slow(0.3f, 2.4f, -3.2f); // speed about 4
    AddParticles(
        {slow, Vector3f(0, 0, 0), Vector3f(kNaN, 1, 2), Vector3f(std::numeric_limits<float>::infinity(), 0, 0)});
    particles.animatedVelocity[1] = Vector3f(0, 0, 0.000001f);
    particles.animatedVelocity[2] = Vector3f(1, 1, 1);
    const Vector3f nan = particles.velocity[2];
    const Vector3f infinite = particles.velocity[3];
    // A step of 0 changes nothing, not even the resting particle.
    clamp.Update(settings, state, particles, 0, 4, 0.0f);
    EXPECT_TRUE(SameBits(Vector3f(0, 0, 0), particles.velocity[1]));
    clamp.Update(settings, state, particles, 0, 4, 0.02f);
    EXPECT_TRUE(SameBits(slow, particles.velocity[0]));
    // Too slow for a direction: the total ends exactly at rest.
    EXPECT_EQ(Vector3f(0, 0, 0), particles.velocity[1] + particles.animatedVelocity[1]);
    // Neither a NaN nor an infinite speed is spread over the other axes.
    EXPECT_TRUE(SameBits(nan, particles.velocity[2]));
    EXPECT_TRUE(SameBits(infinite, particles.velocity[3]));
}

TEST_F(MotionModuleStep, ClampLimitsFollowTheMagnitudeCurveByAgeAndSeed)
{
    ClampVelocityModule clamp;
    // A limit falling from 6 to 2 over life, and a random blend of that with half of it.
    SetKeys(clamp.magnitude, {6.0f, 2.0f}, MinMaxCurveState::ScaledCurve);
    AddParticles({Vector3f(10, 0, 0), Vector3f(10, 0, 0)}, 50.0f);
    particles.lifetimePercent[1] = 100.0f;
    clamp.Update(settings, state, particles, 0, 2, 0.02f);
    EXPECT_NEAR(4.0f, particles.velocity[0].x, 1e-4f);
    EXPECT_NEAR(2.0f, particles.velocity[1].x, 1e-4f);

    SetKeys(clamp.magnitude, {6.0f, 2.0f}, MinMaxCurveState::RandomBetweenCurves, 1.0f, {3.0f, 1.0f});
    particles.velocity[0] = Vector3f(10, 0, 0);
    clamp.Update(settings, state, particles, 0, 1, 0.02f);
    const float r = SeededRandom01(particles.randomSeed[0] + 322376503u);
    EXPECT_NEAR((1.0f - r) * 2.0f + r * 4.0f, particles.velocity[0].x, 1e-4f);
    // A curve without a cubic form gives the same limits through its keys.
    SetKeys(clamp.magnitude, {6.0f, 4.0f, 4.0f, 2.0f, 2.0f}, MinMaxCurveState::ScaledCurve);
    ASSERT_FALSE(clamp.magnitude.hasCubicForm);
    particles.velocity[0] = Vector3f(10, 0, 0);
    clamp.Update(settings, state, particles, 0, 1, 0.02f);
    EXPECT_NEAR(clamp.magnitude.maxCurve.Evaluate(0.5f), particles.velocity[0].x, 1e-4f);
}

TEST_F(MotionModuleStep, PerAxisLimitsClampEachComponentBeforeTheAnimatedPartIsTakenOff)
{
    ClampVelocityModule clamp;
    clamp.separateAxis = true;
    for (MinMaxCurve* limit : {&clamp.x, &clamp.y, &clamp.z})
        SetScalar(*limit, 1.0f);
    AddParticles({Vector3f(-3, 0.5f, 2), Vector3f(-4, 0.5f, 2), Vector3f(0.5f, -0.25f, 1)});
    particles.animatedVelocity[1] = Vector3f(1, 0, 0);
    const Vector3f within = particles.velocity[2];
    clamp.Update(settings, state, particles, 0, 3, 0.02f);
    ExpectNear(Vector3f(-1, 0.5f, 1), particles.velocity[0], 1e-6f, "no animated part");
    ExpectNear(Vector3f(-2, 0.5f, 1), particles.velocity[1], 1e-6f, "animated (1, 0, 0)");
    EXPECT_TRUE(SameBits(within, particles.velocity[2]));
}

// Limits along the emitter's own axes on a world-space system: the world velocity is carried into the emitter's
// axes, clamped there and carried back. Turned 45 degrees, carrying it by the wrong matrix would measure a velocity
// along the emitter's x against the z limit.
TEST_F(MotionModuleStep, PerAxisLimitsInTheEmittersAxesApplyAlongThoseAxes)
{
    ClampVelocityModule clamp;
    clamp.separateAxis = true;
    SetScalar(clamp.x, 1.0f);
    SetScalar(clamp.y, 100.0f);
    SetScalar(clamp.z, 100.0f);
    Place(TurnedAboutY(45.0f), false);
    const Vector3f alongX = state.localToWorld.MultiplyVector3(Vector3f(3, 0, 0));
    const Vector3f alongZ = state.localToWorld.MultiplyVector3(Vector3f(0, 0, 3));
    AddParticles({alongX, alongZ});
    clamp.Update(settings, state, particles, 0, 2, 0.02f);
    ExpectNear(alongX / 3.0f, particles.velocity[0], 1e-5f, "clamped along the emitter's x");
    ExpectNear(alongZ, particles.velocity[1], 1e-5f, "within the z limit");
}

// ---- Force ----

TEST_F(MotionModuleStep, ConstantForcesAddForceTimesStepInTheSimulationSpace)
{
    ForceModule force;
    SetScalar(force.x, 0.0f);
    SetScalar(force.y, -9.81f);
    SetScalar(force.z, 0.0f);
    AddParticles({Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(-1, 0, 5)}, 30.0f);
    particles.lifetimePercent[1] = 90.0f;
    force.Update(settings, state, particles, 0, 3, 0.5f);
    ExpectNear(Vector3f(1, 2 - 4.905f, 3), particles.velocity[0], 1e-5f, "first");
    ExpectNear(Vector3f(0, -4.905f, 0), particles.velocity[1], 1e-5f, "second");
    ExpectNear(Vector3f(-1, -4.905f, 5), particles.velocity[2], 1e-5f, "third");

    // World axes on a local system turned a quarter about the vertical: world +x.
    SetScalar(force.x, 1.0f);
    SetScalar(force.y, 0.0f);
    force.inWorldSpace = true;
    Place(TurnedAboutY(90.0f), true);
    particles.velocity[0] = Vector3f(0, 0, 0);
    force.Update(settings, state, particles, 0, 1, 0.5f);
    ExpectNear(Vector3f(0.5f, 0, 0), state.localToWorld.MultiplyVector3(particles.velocity[0]), 1e-5f, "world +x");
    ExpectNear(Vector3f(0, 0, 0.5f), particles.velocity[0], 1e-5f, "local +z");
}

// Each path of the choice made once per call, against the value it must give at a particle's age and factor.
TEST_F(MotionModuleStep, ForceCurvesTakeThePathTheirStatesAndFormsChoose)
{
    const float age = 0.4f;
    AddParticles({Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, age * 100.0f);
    ForceModule force;
    const auto run = [&] {
        for (uint32_t i = 0; i < 2; ++i)
            particles.velocity[i] = Vector3f(0, 0, 0);
        force.Update(settings, state, particles, 0, 2, 1.0f);
    };
    const auto factors = [&](uint32_t i) { return SeededRandomVector3(particles.randomSeed[i] + 306581307u); };

    // x random between curves, y and z constants, all cubic: x follows its max curve, with no factor.
    SetKeys(force.x, {1.0f, 3.0f}, MinMaxCurveState::RandomBetweenCurves, 2.0f, {-1.0f, -1.0f});
    SetScalar(force.y, 4.0f);
    SetScalar(force.z, -2.0f);
    ASSERT_EQ(AxisCurvePath::kMaxCubics, ChooseAxisCurvePath(force.x, force.y, force.z));
    run();
    for (uint32_t i = 0; i < 2; ++i)
        ExpectNear(Vector3f(2.0f * force.x.maxCurve.Evaluate(age), 4, -2), particles.velocity[i], 1e-4f, "max");

    // All random and cubic: each axis blends its cubic forms by the particle's own factor.
    SetKeys(force.y, {4.0f, 4.0f}, MinMaxCurveState::RandomBetweenScalars, 1.0f, {0.0f, 0.0f});
    SetKeys(force.z, {1.0f, 1.0f}, MinMaxCurveState::RandomBetweenCurves, 1.0f, {-1.0f, -1.0f});
    ASSERT_EQ(AxisCurvePath::kRandomCubics, ChooseAxisCurvePath(force.x, force.y, force.z));
    run();
    for (uint32_t i = 0; i < 2; ++i) {
        const Vector3f r = factors(i);
        const float high = 2.0f * force.x.maxCurve.Evaluate(age);
        ExpectNear(Vector3f((1 - r.x) * -2.0f + r.x * high, 4.0f * r.y, 2.0f * r.z - 1.0f), particles.velocity[i],
                   1e-4f, "blend");
    }

    // One curve without a cubic form: every axis from its curves, a scalar state from its max curve times scalar.
    SetKeys(force.x, {0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, MinMaxCurveState::ScaledCurve);
    SetKeys(force.y, {3.0f, 3.0f}, MinMaxCurveState::ScalarValue, 2.0f);
    ASSERT_EQ(AxisCurvePath::kCurves, ChooseAxisCurvePath(force.x, force.y, force.z));
    run();
    for (uint32_t i = 0; i < 2; ++i) {
        const Vector3f r = factors(i);
        ExpectNear(Vector3f(force.x.maxCurve.Evaluate(age), 6.0f, 2.0f * r.z - 1.0f), particles.velocity[i], 1e-4f,
                   "curves");
    }
}

TEST_F(MotionModuleStep, ForcesDrawnPerFrameTakeThreeDrawsPerParticleFromTheModulesGenerator)
{
    ForceModule force;
    force.randomizePerFrame = true;
    SetKeys(force.x, {10.0f, 10.0f}, MinMaxCurveState::RandomBetweenScalars, 1.0f, {0.0f, 0.0f});
    SetScalar(force.y, 0.0f);
    SetScalar(force.z, 0.0f);
    AddParticles({Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    XorShiftRandom expected; // seeded with 0, as the module's generator
    std::vector<float> changes;
    for (int step = 0; step < 2; ++step) {
        const float before = particles.velocity[0].x;
        force.Update(settings, state, particles, 0, 2, 1.0f);
        const float draw = expected.GetFloat();
        expected.GetFloat();
        expected.GetFloat();
        EXPECT_NEAR(10.0f * draw, particles.velocity[0].x - before, 1e-4f) << step;
        changes.push_back(particles.velocity[0].x - before);
        for (int secondParticle = 0; secondParticle < 3; ++secondParticle)
            expected.GetFloat();
    }
    EXPECT_NE(changes[0], changes[1]);
    // Two steps of two particles: twelve draws.
    const XorShiftRandom::State a = expected.GetState();
    const XorShiftRandom::State b = force.random.GetState();
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
}

TEST_F(MotionModuleStep, ForceSinceBirthAddsVelocityAndDisplacementInClosedForm)
{
    const Vector3f f(1, 2, -3);
    for (bool cubic : {true, false}) {
        ForceModule force;
        MinMaxCurve* axes[] = {&force.x, &force.y, &force.z};
        for (int axis = 0; axis < 3; ++axis) {
            if (cubic)
                SetScalar(*axes[axis], f[axis]);
            else // five keys of one value: no cubic form, but the segmented form fits
                SetKeys(*axes[axis], std::vector<float>(5, f[axis]), MinMaxCurveState::ScaledCurve);
            ASSERT_EQ(cubic, axes[axis]->hasCubicForm);
            ASSERT_TRUE(axes[axis]->FitsSegmentedForm());
        }
        ASSERT_TRUE(particles.Resize(0));
        AddParticles({Vector3f(0, 0, 1)}, 50.0f, 2.0f); // 1 s of a 2 s life
        AddParticles({Vector3f(0, 0, 1)}, 0.0f, 0.0f);  // an infinite life
        force.ApplySinceBirth(settings, state, particles);
        ExpectNear(Vector3f(1, 2, -2), particles.velocity[0], 1e-4f, cubic ? "cubic velocity" : "segmented velocity");
        ExpectNear(f * 0.5f, particles.position[0], 1e-4f, cubic ? "cubic position" : "segmented position");
        EXPECT_TRUE(SameBits(Vector3f(0, 0, 1), particles.velocity[1]));
        EXPECT_TRUE(SameBits(Vector3f(0, 0, 0), particles.position[1]));
    }
}

TEST_F(MotionModuleStep, ForceDisplacementBoundsHoldTheOriginAndDropTheTranslation)
{
    ForceModule force;
    SetScalar(force.x, 1.0f);
    SetScalar(force.y, 0.0f);
    SetScalar(force.z, -2.0f);
    const MinMaxBounds local = force.DisplacementBounds(TurnedAboutY(90.0f), 2.0f);
    ExpectNear(Vector3f(0, 0, -4), local.m_Min, 1e-4f, "min");
    ExpectNear(Vector3f(2, 0, 0), local.m_Max, 1e-4f, "max");
    // World axes: the box turned a quarter (x to -z, z to x) about the origin.
    force.inWorldSpace = true;
    const MinMaxBounds turned = force.DisplacementBounds(TurnedAboutY(90.0f), 2.0f);
    ExpectNear(Vector3f(-4, 0, -2), turned.m_Min, 1e-4f, "turned min");
    ExpectNear(Vector3f(0, 0, 0), turned.m_Max, 1e-4f, "turned max");
}

// ---- Velocity ----

TEST_F(MotionModuleStep, ConstantVelocityIsAddedToTheAnimatedPartInTheRightSpace)
{
    const struct Case
    {
        const char* name;
        bool localSimulation;
        bool moduleInWorld;
        bool byLocalToWorld; // else by worldToLocal, or not at all when the spaces agree
    } cases[] = {
        {"local module, local system", true, false, false},
        {"world module, world system", false, true, false},
        {"local module, world system", false, false, true},
        {"world module, local system", true, true, false},
    };
    for (const Case& c : cases) {
        VelocityModule velocity;
        SetScalar(velocity.x, 5.0f);
        SetScalar(velocity.y, 0.0f);
        SetScalar(velocity.z, 0.0f);
        velocity.inWorldSpace = c.moduleInWorld;
        Place(TurnedAboutY(90.0f), c.localSimulation);
        ASSERT_TRUE(particles.Resize(0));
        AddParticles({Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)}, 0.0f);
        particles.lifetimePercent[1] = 50.0f;
        particles.lifetimePercent[2] = 99.0f;
        velocity.Step(settings, state, particles, 0, 3);
        Vector3f expected(5, 0, 0);
        if (!c.localSimulation != c.moduleInWorld)
            expected = c.byLocalToWorld ? state.localToWorld.MultiplyVector3(expected)
                                        : state.worldToLocal.MultiplyVector3(expected);
        for (uint32_t i = 0; i < 3; ++i) {
            ExpectNear(expected, particles.animatedVelocity[i], 1e-5f, c.name);
            EXPECT_TRUE(SameBits(Vector3f(1, 1, 1), particles.velocity[i])) << c.name;
        }
    }
    // A quarter turn: world +x is the emitter's +z, and the emitter's +x is world -z.
    ExpectNear(Vector3f(0, 0, 5), state.worldToLocal.MultiplyVector3(Vector3f(5, 0, 0)), 1e-5f, "turn");
}

TEST_F(MotionModuleStep, AVelocityAxisInARandomStateGivesItsMaxWhenTheOthersAreNotRandom)
{
    VelocityModule velocity;
    SetKeys(velocity.x, {0.0f, 2.0f}, MinMaxCurveState::ScaledCurve, 3.0f);
    SetKeys(velocity.y, {3.0f, 3.0f}, MinMaxCurveState::RandomBetweenScalars, 1.0f, {1.0f, 1.0f});
    SetScalar(velocity.z, -1.0f);
    AddParticles({Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, 25.0f);
    velocity.Step(settings, state, particles, 0, 3);
    const float x = 3.0f * velocity.x.maxCurve.Evaluate(0.25f);
    for (uint32_t i = 0; i < 3; ++i)
        ExpectNear(Vector3f(x, 3.0f, -1.0f), particles.animatedVelocity[i], 1e-5f, "max of y");
    // A range past the particles stops at the last one.
    velocity.Step(settings, state, particles, 2, 100);
    ExpectNear(Vector3f(2.0f * x, 6.0f, -2.0f), particles.animatedVelocity[2], 1e-5f, "clipped range");
}

TEST_F(MotionModuleStep, VelocityInClosedFormMovesByTheIntegralTimesTheLifetime)
{
    for (bool cubic : {true, false}) {
        VelocityModule velocity;
        if (cubic)
            SetScalar(velocity.x, 1.0f);
        else
            SetKeys(velocity.x, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, MinMaxCurveState::ScaledCurve);
        ASSERT_EQ(cubic, velocity.x.hasCubicForm);
        SetScalar(velocity.y, 0.0f);
        SetScalar(velocity.z, 0.0f);
        ASSERT_TRUE(particles.Resize(0));
        AddParticles({Vector3f(0, 0, 0)}, 50.0f, 2.0f);
        AddParticles({Vector3f(0, 0, 0)}, 0.0f, 0.0f);
        velocity.ApplyProcedural(settings, state, particles);
        ExpectNear(Vector3f(1, 0, 0), particles.position[0], 1e-5f, cubic ? "cubic" : "segmented");
        ExpectNear(Vector3f(1, 0, 0), particles.animatedVelocity[0], 1e-5f, "velocity of its age");
        EXPECT_TRUE(SameBits(Vector3f(0, 0, 0), particles.position[1])) << "an infinite life has age 0";
    }
}

TEST_F(MotionModuleStep, VelocityBoundsSpanTheIntegralOverTheTime)
{
    VelocityModule velocity;
    SetScalar(velocity.x, 2.0f);
    // Its integral falls to -0.3125 at half life and is back at 0 at the end.
    SetKeys(velocity.y, {-1.0f, 1.0f}, MinMaxCurveState::ScaledCurve);
    SetScalar(velocity.z, 0.0f);
    const MinMaxBounds box = velocity.GetBoundsContribution(TurnedAboutY(90.0f), 3.0f);
    EXPECT_NEAR(0.0f, box.m_Min.x, 1e-5f);
    EXPECT_NEAR(6.0f, box.m_Max.x, 1e-5f);
    EXPECT_NEAR(-0.9375f, box.m_Min.y, 1e-4f);
    EXPECT_NEAR(0.0f, box.m_Max.y, 1e-5f);
    velocity.inWorldSpace = true;
    const MinMaxBounds turned = velocity.GetBoundsContribution(TurnedAboutY(90.0f), 3.0f);
    ExpectNear(Vector3f(0, -0.9375f, -6), turned.m_Min, 1e-4f, "turned min");
    ExpectNear(Vector3f(0, 0, 0), turned.m_Max, 1e-3f, "turned max");
}

} // namespace motionmodulesteptests
