// The rotation modules' steps and closed form over hand-made particles, and their place in a system's step.
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace rotationmoduletests {
using motionmodulecurves::SetKeys;
using motionmodulecurves::SetScalar;

constexpr float kPi = 3.14159265f;

// count particles with the given speed along x, age (percent) and start lifetime; angular velocities cleared.
void AddTo(ParticleArrays& particles, uint32_t count, float speed = 0.0f, float lifetimePercent = 0.0f,
           float lifetime = 1.0f)
{
    const uint32_t first = particles.GetParticleCount();
    ASSERT_TRUE(particles.Resize(first + count));
    for (uint32_t i = first; i < first + count; ++i) {
        particles.velocity[i] = Vector3f(speed, 0, 0);
        particles.animatedVelocity[i] = Vector3f(0, 0, 0);
        particles.lifetimePercent[i] = lifetimePercent;
        particles.invStartLifetime[i] = 1.0f / lifetime;
        particles.randomSeed[i] = 1000u + 7919u * i;
        particles.rotation[i] = 0.0f;
        if (particles.HasAngularVelocity())
            particles.angularVelocity[i] = 0.0f;
        if (particles.Has3DRotation()) {
            particles.rotationX[i] = particles.rotationY[i] = 0.0f;
            if (particles.HasAngularVelocity())
                particles.angularVelocityX[i] = particles.angularVelocityY[i] = 0.0f;
        }
    }
}

class RotationModuleStep : public testing::Test
{
protected:
    void AddParticles(uint32_t count, float speed = 0.0f, float lifetimePercent = 0.0f, float lifetime = 1.0f)
    {
        AddTo(particles, count, speed, lifetimePercent, lifetime);
    }

    ParticleArrays particles;
};

TEST_F(RotationModuleStep, AConstantSpinGoesEachParticlesWayAndAboutHalfTurnBackUnderHalfRandomDirection)
{
    ASSERT_TRUE(particles.EnableAngularVelocity());
    AddParticles(400);
    RotationModule rotation;
    SetScalar(rotation.curve, kPi);
    rotation.Update(particles, 0.0f, 0, 400);
    for (uint32_t i = 0; i < 400; ++i)
        ASSERT_EQ(kPi, particles.angularVelocity[i]) << i;
    // Another step adds afresh: the initial module clears the channel first in a system.
    rotation.Update(particles, 0.0f, 0, 400);
    EXPECT_EQ(2.0f * kPi, particles.angularVelocity[7]);

    for (uint32_t i = 0; i < 400; ++i)
        particles.angularVelocity[i] = 0.0f;
    rotation.Update(particles, 0.5f, 0, 400);
    int negative = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        ASSERT_EQ(kPi, std::fabs(particles.angularVelocity[i])) << i;
        ASSERT_EQ(RotationDirectionSign(particles.randomSeed[i], 0.5f) * kPi, particles.angularVelocity[i]) << i;
        negative += particles.angularVelocity[i] < 0.0f;
    }
    EXPECT_GT(negative, 160);
    EXPECT_LT(negative, 240);
}

TEST_F(RotationModuleStep, AxesFollowTheirOwnCurvesOnlyWithSeparateAxesAndOnlyWhenStored)
{
    RotationModule rotation;
    SetScalar(rotation.x, 2.0f);
    SetScalar(rotation.y, 3.0f);
    SetScalar(rotation.curve, 5.0f);
    const struct
    {
        bool threeD;
        bool separate;
        float x, y, z;
    } cases[] = {
        {true, false, 5.0f, 5.0f, 5.0f},
        {true, true, 2.0f, 3.0f, 5.0f},
        {false, true, 0.0f, 0.0f, 5.0f},
    };
    for (const auto& c : cases) {
        ParticleArrays local;
        ASSERT_TRUE(local.EnableAngularVelocity());
        ASSERT_TRUE(!c.threeD || local.Enable3DRotation());
        AddTo(local, 3);
        rotation.separateAxes = c.separate;
        rotation.Update(local, 0.0f, 0, 3);
        EXPECT_EQ(c.z, local.angularVelocity[1]) << c.threeD << c.separate;
        if (c.threeD) {
            EXPECT_EQ(c.x, local.angularVelocityX[1]) << c.separate;
            EXPECT_EQ(c.y, local.angularVelocityY[1]) << c.separate;
        }
    }
    // Without angular velocity channels there is nothing to write (and nothing to fault on); a range past the
    // particles is cut to them.
    AddParticles(2);
    rotation.Update(particles, 0.0f, 0, 9);
    EXPECT_EQ(0.0f, particles.rotation[0]);
}

TEST_F(RotationModuleStep, TheLifetimeCurveIsTakenAtEachParticlesAgeOnEveryPath)
{
    ASSERT_TRUE(particles.EnableAngularVelocity());
    AddParticles(1, 0.0f, 25.0f);
    AddParticles(1, 0.0f, 75.0f);
    RotationModule rotation;
    const struct
    {
        const char* name;
        std::vector<float> keys;
        MinMaxCurveState state;
        std::vector<float> lower;
    } cases[] = {
        {"one cubic", {0.0f, 4.0f}, MinMaxCurveState::ScaledCurve, {}},
        {"two cubics at one end", {0.0f, 4.0f}, MinMaxCurveState::RandomBetweenCurves, {0.0f, 4.0f}},
        // Five keys have no cubic form: the curve itself answers.
        {"full curve", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, MinMaxCurveState::ScaledCurve, {}},
    };
    for (const auto& c : cases) {
        SetKeys(rotation.curve, c.keys, c.state, 1.0f, c.lower);
        particles.angularVelocity[0] = particles.angularVelocity[1] = 0.0f;
        rotation.Update(particles, 0.0f, 0, 2);
        const float expected0 = rotation.curve.CurveValueAt(0.25f, 0.0f);
        EXPECT_NEAR(expected0, particles.angularVelocity[0], 1e-4f) << c.name;
        EXPECT_NEAR(rotation.curve.CurveValueAt(0.75f, 0.0f), particles.angularVelocity[1], 1e-4f) << c.name;
        // Flat-tangent keys: below the straight line at a quarter, above it at three quarters.
        EXPECT_LT(particles.angularVelocity[0], particles.angularVelocity[1]) << c.name;
    }
}

TEST_F(RotationModuleStep, BySpeedMapsTheRangeOntoTheCurveAndHoldsSpeedsOutsideIt)
{
    ASSERT_TRUE(particles.EnableAngularVelocity());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float speeds[] = {0.0f, 5.0f, 20.0f, -1.0f, nan};
    for (float speed : speeds)
        AddParticles(1, speed);
    RotationBySpeedModule bySpeed;
    bySpeed.range = Vector2f(0.0f, 10.0f);
    // A straight line from 0 to 1 (tangents 1), times 2.
    Keyframe<float> keys[] = {Keyframe<float>(0.0f, 0.0f), Keyframe<float>(1.0f, 1.0f)};
    for (Keyframe<float>& key : keys)
        key.inSlope = key.outSlope = 1.0f;
    bySpeed.curve.maxCurve.AssignKeys(keys, keys + 2);
    bySpeed.curve.maxCurve.InvalidateCache();
    bySpeed.curve.scalar = 2.0f;
    bySpeed.curve.minMaxState = MinMaxCurveState::ScaledCurve;
    ASSERT_TRUE(bySpeed.curve.RebuildCubicForm());
    bySpeed.Update(particles, 0.0f, 0, 5);
    EXPECT_NEAR(0.0f, particles.angularVelocity[0], 1e-6f);
    EXPECT_NEAR(1.0f, particles.angularVelocity[1], 1e-5f);
    EXPECT_NEAR(2.0f, particles.angularVelocity[2], 1e-5f);
    // A speed is a length: -1 along x is 1 along the range.
    EXPECT_NEAR(0.2f, particles.angularVelocity[3], 1e-5f);
    // A speed that is not a number takes the curve's start instead of spreading.
    EXPECT_EQ(0.0f, particles.angularVelocity[4]);

    // A range a script stored empty gives no NaN.
    bySpeed.range = Vector2f(3.0f, 3.0f);
    for (uint32_t i = 0; i < 5; ++i)
        particles.angularVelocity[i] = 0.0f;
    bySpeed.Update(particles, 0.0f, 0, 5);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FALSE(std::isnan(particles.angularVelocity[i])) << i;
}

TEST_F(RotationModuleStep, SinceBirthAddsTheAngleTurnedOverTheLifeSoFar)
{
    ASSERT_TRUE(particles.Enable3DRotation());
    AddParticles(50, 0.0f, 25.0f, 2.0f);
    RotationModule rotation;
    SetScalar(rotation.curve, 3.0f);
    rotation.ApplySinceBirth(particles, 0.5f);
    for (uint32_t i = 0; i < 50; ++i) {
        const float sign = RotationDirectionSign(particles.randomSeed[i], 0.5f);
        ASSERT_NEAR(0.5f * 3.0f * sign, particles.rotation[i], 1e-5f) << i;
        // Without separateAxes only the z turn moves, whatever the storage holds.
        ASSERT_EQ(0.0f, particles.rotationX[i]);
    }

    // A rising line over life (no cubic form: six keys) integrates to half its end value over a whole life.
    rotation.separateAxes = true;
    SetKeys(rotation.x, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}, MinMaxCurveState::ScaledCurve, 4.0f);
    SetScalar(rotation.y, 0.0f);
    SetScalar(rotation.curve, 0.0f);
    particles.lifetimePercent[3] = 100.0f;
    rotation.ApplySinceBirth(particles, 0.0f);
    EXPECT_NEAR(4.0f * 0.5f * 2.0f * RotationDirectionSign(particles.randomSeed[3], 0.0f), particles.rotationX[3],
                0.05f);
}

// In a system: the spin joins each step and keeps the direction of the particle's start rotation.
TEST_F(ParticleUpdateTest, TheSpinKeepsTheDirectionOfTheStartRotation)
{
    ParticleSystem& system = MakeSystem(200.0f, 5.0f);
    InitialModule& initial = system.GetInitialModule();
    SetScalar(initial.startRotation, 0.5f);
    initial.randomizeRotationDirection = 0.5f;
    RotationModule& rotation = system.GetRotationModule();
    rotation.enabled = true;
    SetScalar(rotation.curve, 2.0f);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    const ParticleArrays& particles = *system.GetParticleArrays();
    const uint32_t count = particles.GetParticleCount();
    ASSERT_GT(count, 30u);
    ASSERT_TRUE(particles.HasAngularVelocity());
    int negative = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(2.0f, std::fabs(particles.angularVelocity[i])) << i;
        ASSERT_EQ(particles.angularVelocity[i] < 0.0f, particles.rotation[i] < 0.0f) << i;
        ASSERT_GT(std::fabs(particles.rotation[i]), 0.5f) << i;
        negative += particles.rotation[i] < 0.0f;
    }
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, int(count));
}
} // namespace rotationmoduletests
