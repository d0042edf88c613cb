// Wind zones and the emitter's velocity acting on systems stepped by the manager, frame by frame.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"
#include "Runtime/Particles/Tests/Support/WindParticleFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace windandinheritedvelocitytests {

using WindAndInheritedVelocity = WindParticleTest;

float Pulse(float frequency, float time)
{
    const float phase = frequency * (time * 3.14159265f);
    return (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f;
}

TEST_F(WindAndInheritedVelocity, GatheringSamplesEveryZoneInListOrderWithItsPulsedStrength)
{
    WindZone& still = MakeWindZone(WindZone::kDirectional, Vector3f(1, 2, 3), 90.0f, 2.0f, 0.5f, 0.0f);
    WindZone& pulsing = MakeWindZone(WindZone::kSpherical, Vector3f(-4, 0, 8), 0.0f, 1.0f, 0.5f, 0.01f, 6.0f);
    pulsing.GetGameObjectPtr()->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    ParticleRuntimeState state;
    ExternalForcesModule::AllocateWindZones(state);
    ASSERT_EQ(2, state.windZoneCapacity);
    for (float t : {0.0f, 37.0f, 100.0f}) {
        SCOPED_TRACE(t);
        ExternalForcesModule::GatherWindZones(state, t);
        ASSERT_EQ(2, state.windZoneCount);
        const WindZoneSample& a = state.windZones[0];
        EXPECT_EQ(Vector3f(1, 2, 3), a.position);
        EXPECT_NEAR(1.0f, a.direction.x, 1e-6f);
        EXPECT_NEAR(0.0f, a.direction.z, 1e-6f);
        EXPECT_EQ(0, a.mode);
        // Frequency 0: pulse 0.999 at every time.
        EXPECT_FLOAT_EQ(2.0f * (1.0f + 0.999f * 0.5f), a.strength);
        const WindZoneSample& b = state.windZones[1];
        EXPECT_EQ(1, b.mode);
        EXPECT_EQ(6.0f, b.radius);
        // The axis as the matrix carries it: the scale stays in.
        EXPECT_NEAR(2.0f, b.direction.z, 1e-6f);
        EXPECT_NEAR(1.0f + 0.5f * Pulse(0.01f, t), b.strength, 1e-6f);
    }
    // At t = 100 the phase is pi: the pulse has left 0.999.
    EXPECT_LT(state.windZones[1].strength, 1.1f);

    // Zones that arrive after the count are not gathered; a disabled one is skipped.
    MakeWindZone(WindZone::kDirectional, Vector3f(0, 0, 0), 0.0f, 1.0f, 0.0f);
    ExternalForcesModule::GatherWindZones(state, 0.0f);
    EXPECT_EQ(2, state.windZoneCount);
    still.SetEnabled(false);
    ExternalForcesModule::GatherWindZones(state, 0.0f);
    ASSERT_EQ(2, state.windZoneCount);
    EXPECT_EQ(1, state.windZones[0].mode);
    ExternalForcesModule::FreeWindZones(state);
    EXPECT_EQ(nullptr, state.windZones);
    EXPECT_EQ(0, state.windZoneCount);
}

TEST_F(WindAndInheritedVelocity, ABreezeAddsItsStepsToEveryVelocityAndLeavesOnceFreed)
{
    // Main 2, no pulse, multiplier 0.5, facing +x: (dt, 0, 0) a step.
    WindZone& breeze = MakeWindZone(WindZone::kDirectional, Vector3f(50, 0, 0), 90.0f, 2.0f, 0.0f);
    ParticleSystem& system = MakeWindBlownSystem(0.5f);
    system.Emit(6);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    const ParticleArrays& particles = *system.GetParticleArrays();
    ASSERT_EQ(6u, particles.GetParticleCount());
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(10 * FrameDeltaTime(), particles.velocity[i].x, 1e-5f);
        EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[i]);
    }
    EXPECT_EQ(nullptr, system.GetState().windZones);

    // A disabled module or zone pushes no more.
    breeze.SetEnabled(false);
    RunFrame();
    EXPECT_NEAR(10 * FrameDeltaTime(), particles.velocity[0].x, 1e-5f);
    breeze.SetEnabled(true);
    system.GetExternalForcesModule().enabled = false;
    RunFrame();
    EXPECT_NEAR(10 * FrameDeltaTime(), particles.velocity[0].x, 1e-5f);
}

TEST_F(WindAndInheritedVelocity, TheCurrentEmitterVelocityIsInheritedWhileTheEmitterMoves)
{
    ParticleSystem& system = MakeSystem(50.0f, 2.0f);
    system.SetSimulationSpace(1);
    InheritVelocityModule& inherit = system.GetInheritVelocityModule();
    inherit.enabled = true;
    inherit.m_Mode = 1;
    motionmodulecurves::SetScalar(inherit.m_Curve, 1.0f);
    Transform& transform = *system.GetGameObjectPtr()->QueryTransform();
    for (int frame = 1; frame <= 10; ++frame) {
        transform.SetPosition(Vector3f(3.0f * FrameDeltaTime() * float(frame), 0, 0));
        RunFrame();
    }
    const ParticleArrays& particles = *system.GetParticleArrays();
    ASSERT_GT(particles.GetParticleCount(), 5u);
    for (uint32_t i = 0; i < particles.GetParticleCount(); ++i)
        EXPECT_NEAR(3.0f, particles.animatedVelocity[i].x, 1e-3f);
    RunFrame();
    for (uint32_t i = 0; i < particles.GetParticleCount(); ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[i]);
}

TEST_F(WindAndInheritedVelocity, BirthVelocityIsKeptWhenConstantAndFadesAlongAFallingCurve)
{
    struct Case
    {
        const char* name;
        bool olderConstant;
    };
    for (const Case& c : {Case{"older stored 0.3", true}, Case{"falling curve", false}}) {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem(50.0f, 1.0f);
        system.SetSimulationSpace(1);
        InheritVelocityModule& inherit = system.GetInheritVelocityModule();
        if (c.olderConstant) {
            inherit.AdoptOlderInheritVelocity(0.3f);
        } else {
            inherit.enabled = true;
            motionmodulecurves::SetKeys(inherit.m_Curve, {1.0f, 0.0f}, MinMaxCurveState::ScaledCurve);
        }
        Transform& transform = *system.GetGameObjectPtr()->QueryTransform();
        for (int frame = 1; frame <= 10; ++frame) {
            transform.SetPosition(Vector3f(3.0f * FrameDeltaTime() * float(frame), 0, 0));
            RunFrame();
        }
        // The emitter stops; what the particles keep is their birth velocity's part.
        for (int frame = 0; frame < 10; ++frame)
            RunFrame();
        const ParticleArrays& particles = *system.GetParticleArrays();
        uint32_t bornMoving = 0;
        for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
            const float age = particles.lifetimePercent[i] * 0.01f;
            // Born while the emitter moved: after its first frame (which sets no speed), before it stopped.
            if (!(age > 0.205f && age < 0.375f))
                continue;
            ++bornMoving;
            if (c.olderConstant) {
                EXPECT_NEAR(0.9f, particles.velocity[i].x, 1e-3f);
                EXPECT_EQ(Vector3f(0, 0, 0), particles.animatedVelocity[i]);
            } else {
                EXPECT_EQ(0.0f, particles.velocity[i].x);
                // Taken at the step's start age, one step younger than now; the curve falls from 1 to 0.
                const float fraction = inherit.m_Curve.ValueAt(age - FrameDeltaTime(), 0.0f);
                EXPECT_NEAR(3.0f * fraction, particles.animatedVelocity[i].x, 2e-3f);
                EXPECT_LT(fraction, 0.95f);
            }
        }
        EXPECT_GT(bornMoving, 5u);
        DestroyObjectWithChecks(system.GetGameObjectPtr());
    }
}

} // namespace windandinheritedvelocitytests
