// The external forces' and inherited velocity's steps over hand-made particles and wind samples.
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace windandinheritedvelocitysteptests {
using motionmodulecurves::ExpectNear;
using motionmodulecurves::SetKeys;
using motionmodulecurves::SetScalar;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

WindZoneSample Directional(const Vector3f& direction, float strength)
{
    return WindZoneSample{Vector3f(0, 0, 0), direction, 0, 20.0f, strength};
}

WindZoneSample Spherical(const Vector3f& centre, float radius, float strength)
{
    return WindZoneSample{centre, Vector3f(0, 0, 1), 1, radius, strength};
}

class WindAndInheritedVelocityStep : public testing::Test
{
protected:
    void SetUp() override
    {
        settings.moveWithTransform = false;
        state.boundsMin = Vector3f(-100, -100, -100);
        state.boundsMax = Vector3f(100, 100, 100);
    }
    void TearDown() override { state.windZones = nullptr; }

    void AddParticles(const std::vector<Vector3f>& positions, float lifetimePercent = 0.0f)
    {
        const uint32_t first = particles.GetParticleCount();
        ASSERT_TRUE(particles.Resize(first + uint32_t(positions.size())));
        for (uint32_t k = 0; k < positions.size(); ++k) {
            const uint32_t i = first + k;
            particles.position[i] = positions[k];
            particles.velocity[i] = Vector3f(0, 0, 0);
            particles.animatedVelocity[i] = Vector3f(0, 0, 0);
            particles.lifetimePercent[i] = lifetimePercent;
            particles.invStartLifetime[i] = 1.0f;
            particles.randomSeed[i] = 1000u + 7919u * i;
        }
    }

    // The samples live in the test; the fixture never frees them.
    void UseSamples(std::vector<WindZoneSample>& samples)
    {
        state.windZones = samples.data();
        state.windZoneCount = state.windZoneCapacity = int32_t(samples.size());
    }

    ParticleSystemSettings settings;
    ParticleRuntimeState state;
    ParticleArrays particles;
};

// ---- Wind ----

TEST_F(WindAndInheritedVelocityStep, DirectionalWindAddsStrengthTimesMultiplierAlongTheAxisToVelocityOnly)
{
    // Main 2, no pulse, multiplier 0.5, facing +x: (dt, 0, 0) a step.
    std::vector<WindZoneSample> samples{Directional(Vector3f(1, 0, 0), 2.0f)};
    UseSamples(samples);
    ExternalForcesModule module;
    module.multiplier = 0.5f;
    AddParticles({Vector3f(0, 0, 0), Vector3f(50, -3, 7), Vector3f(-90, 90, 1)});
    particles.velocity[1] = Vector3f(1, 2, 3);
    module.Update(settings, state, particles, 0, 3, 0.02f);
    module.Update(settings, state, particles, 0, 3, 0.03f);
    ExpectNear(Vector3f(0.05f, 0, 0), particles.velocity[0], 1e-6f, "at the origin");
    ExpectNear(Vector3f(1.05f, 2, 3), particles.velocity[1], 1e-6f, "added to what it had");
    ExpectNear(Vector3f(0.05f, 0, 0), particles.velocity[2], 1e-6f, "far off");
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[i]);

    // Only [first, end) is pushed; the axis is taken as it is, length included; other modes push nothing.
    samples = {Directional(Vector3f(0, 0, 3), 1.0f), WindZoneSample{Vector3f(0, 0, 0), Vector3f(1, 0, 0), 2, 20, 9},
               WindZoneSample{Vector3f(0, 0, 0), Vector3f(1, 0, 0), -1, 20, 9}};
    UseSamples(samples);
    module.multiplier = 1.0f;
    module.Update(settings, state, particles, 1, 2, 0.1f);
    ExpectNear(Vector3f(0.05f, 0, 0), particles.velocity[0], 1e-6f, "before first");
    ExpectNear(Vector3f(1.05f, 2, 3.3f), particles.velocity[1], 1e-5f, "scaled axis");
    ExpectNear(Vector3f(0.05f, 0, 0), particles.velocity[2], 1e-6f, "past end");
}

TEST_F(WindAndInheritedVelocityStep, SphericalWindPullsTowardTheCentreFallingToNothingAtTheRadius)
{
    const struct Case
    {
        const char* name;
        float radius;
        Vector3f position;
        Vector3f expected;
    } cases[] = {
        {"at the centre", 4.0f, Vector3f(10, 0, 0), Vector3f(0, 0, 0)},
        {"half the radius: 0.75 s dt", 4.0f, Vector3f(12, 0, 0), Vector3f(-0.75f * 0.1f, 0, 0)},
        {"a quarter: 15/16 s dt", 4.0f, Vector3f(10, 0, -1), Vector3f(0, 0, 0.9375f * 0.1f)},
        {"at the radius", 4.0f, Vector3f(10, 4, 0), Vector3f(0, 0, 0)},
        {"beyond it", 4.0f, Vector3f(10, 0, 9), Vector3f(0, 0, 0)},
        {"radius 0", 0.0f, Vector3f(10, 0, 0.5f), Vector3f(0, 0, 0)},
        {"radius NaN", kNaN, Vector3f(10, 0, 0.5f), Vector3f(0, 0, 0)},
        {"radius below 0", -4.0f, Vector3f(10, 0, 0.5f), Vector3f(0, 0, 0)},
    };
    ExternalForcesModule module;
    for (const Case& c : cases) {
        std::vector<WindZoneSample> samples{Spherical(Vector3f(10, 0, 0), c.radius, 1.0f)};
        UseSamples(samples);
        ASSERT_TRUE(particles.Resize(0));
        AddParticles({c.position});
        module.Update(settings, state, particles, 0, 1, 0.1f);
        ExpectNear(c.expected, particles.velocity[0], 1e-6f, c.name);
    }

    // A sphere that misses the particles' box pushes nothing, even a particle it would reach.
    std::vector<WindZoneSample> samples{Spherical(Vector3f(10, 0, 0), 4.0f, 1.0f)};
    UseSamples(samples);
    ASSERT_TRUE(particles.Resize(0));
    AddParticles({Vector3f(12, 0, 0)});
    state.boundsMin = Vector3f(-10, -10, -10);
    state.boundsMax = Vector3f(5.9f, 10, 10);
    module.Update(settings, state, particles, 0, 1, 0.1f);
    EXPECT_EQ(Vector3f(0, 0, 0), particles.velocity[0]);
    state.boundsMax = Vector3f(6.1f, 10, 10);
    module.Update(settings, state, particles, 0, 1, 0.1f);
    ExpectNear(Vector3f(-0.075f, 0, 0), particles.velocity[0], 1e-6f, "box reached");
}

TEST_F(WindAndInheritedVelocityStep, LocalSimulationTakesZonesIntoTheEmittersSpace)
{
    // The emitter turned a quarter about y and placed away from the origin: world +x is local +z.
    Matrix4x4f localToWorld;
    const float half = 3.14159265f / 4.0f;
    localToWorld.SetTRS(Vector3f(10, 20, 30), Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)),
                        Vector3f(1, 1, 1));
    settings.moveWithTransform = true;
    state.localToWorld = localToWorld;
    ASSERT_TRUE(InvertAffineMatrix(localToWorld, state.worldToLocal));
    const Vector3f localPushed = state.worldToLocal.MultiplyVector3(Vector3f(1, 0, 0));
    ASSERT_NEAR(1.0f, std::fabs(localPushed.z), 1e-5f);

    std::vector<WindZoneSample> samples{Directional(Vector3f(1, 0, 0), 1.0f),
                                        Spherical(Vector3f(10, 20, 30), 4.0f, 1.0f)};
    UseSamples(samples);
    ExternalForcesModule module;
    // Local (0, 0, 2) is half the radius from the sphere's centre, the emitter's origin.
    AddParticles({Vector3f(0, 0, 2)});
    module.Update(settings, state, particles, 0, 1, 0.1f);
    ExpectNear(localPushed * 0.1f + Vector3f(0, 0, -0.075f), particles.velocity[0], 1e-5f, "local");
}

// ---- Inherited velocity ----

TEST_F(WindAndInheritedVelocityStep, CurrentEmitterVelocityFeedsTheAnimatedVelocityByCurveState)
{
    state.emitterVelocity = Vector3f(3, 0, 0);
    InheritVelocityModule module;
    module.enabled = true;
    module.m_Mode = 1;
    AddParticles({Vector3f(0, 0, 0), Vector3f(1, 1, 1)}, 50.0f);
    module.Update(settings, state, particles, 0, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Vector3f(3, 0, 0), particles.animatedVelocity[i]);
        EXPECT_EQ(Vector3f(0, 0, 0), particles.velocity[i]);
    }

    // Each state's fraction at half the life, against the curve's own value for the particle's random.
    struct Case
    {
        const char* name;
        MinMaxCurveState state;
        std::vector<float> keys;
        std::vector<float> lower;
    };
    const Case cases[] = {
        {"scaled cubic", MinMaxCurveState::ScaledCurve, {1.0f, 0.0f}, {}},
        {"random between cubics", MinMaxCurveState::RandomBetweenCurves, {1.0f, 0.0f}, {0.0f, 2.0f}},
        {"random between scalars", MinMaxCurveState::RandomBetweenScalars, {0.5f, 0.5f}, {2.0f, 2.0f}},
        {"no cubic form", MinMaxCurveState::ScaledCurve, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKeys(module.m_Curve, c.keys, c.state, 2.0f, c.lower);
        for (uint32_t i = 0; i < 2; ++i) {
            particles.animatedVelocity[i] = Vector3f(0, 0, 0);
            particles.lifetimePercent[i] = 50.0f;
        }
        module.Update(settings, state, particles, 0, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            const float r = SeededRandom01(particles.randomSeed[i] + InheritVelocityModule::kSeedOffset);
            EXPECT_NEAR(3.0f * module.m_Curve.ValueAt(0.5f, r), particles.animatedVelocity[i].x, 1e-5f);
        }
        // The two particles draw different randoms, so the blended states differ between them.
        if (!c.lower.empty()) {
            EXPECT_NE(particles.animatedVelocity[0].x, particles.animatedVelocity[1].x);
        }
    }

    // Local simulation inherits nothing.
    settings.moveWithTransform = true;
    particles.animatedVelocity[0] = Vector3f(0, 0, 0);
    module.Update(settings, state, particles, 0, 2);
    EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[0]);
}

TEST_F(WindAndInheritedVelocityStep, BirthVelocityFollowsTheCurveOverTheLifeOnlyWhenItVaries)
{
    InheritVelocityModule module;
    module.enabled = true;
    module.m_Mode = 0;
    state.emitterVelocity = Vector3f(9, 9, 9);
    // Without the birth channel nothing is inherited per step.
    AddParticles({Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    SetKeys(module.m_Curve, {1.0f, 0.0f}, MinMaxCurveState::ScaledCurve);
    module.Update(settings, state, particles, 0, 3);
    EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[0]);

    ASSERT_TRUE(particles.EnableEmitterVelocity());
    const float ages[] = {0.0f, 50.0f, 100.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        particles.emitterVelocity[i] = Vector3f(0, -2, 4);
        particles.lifetimePercent[i] = ages[i];
    }
    module.Update(settings, state, particles, 0, 3);
    ExpectNear(Vector3f(0, -2, 4), particles.animatedVelocity[0], 1e-5f, "born");
    ExpectNear(Vector3f(0, -1, 2), particles.animatedVelocity[1], 1e-5f, "half way");
    ExpectNear(Vector3f(0, 0, 0), particles.animatedVelocity[2], 1e-5f, "at the end");

    // A constant was given at birth: the step adds nothing more.
    for (MinMaxCurveState constant : {MinMaxCurveState::ScalarValue, MinMaxCurveState::RandomBetweenScalars}) {
        SetKeys(module.m_Curve, {1.0f, 1.0f}, constant, 0.3f);
        particles.animatedVelocity[1] = Vector3f(0, 0, 0);
        module.Update(settings, state, particles, 0, 3);
        EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[1]);
    }
}

} // namespace windandinheritedvelocitysteptests
