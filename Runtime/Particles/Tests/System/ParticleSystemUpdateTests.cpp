#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <cmath>
#include <limits>

namespace particleupdatetests {

// ---- Steps ----

// The emission generator draws once per step, so its draws count the steps.
TEST_F(ParticleUpdateTest, FrameTimeIsCutIntoStepsOfAtMostThreeHundredths)
{
    struct Case
    {
        float deltaTime;
        int steps;
        float tolerance;
    };
    // 0.1 s: four steps of 0.025. 6 s: catch-up steps of 0.2 while more than 5 s is pending (six, as the sums land
    // just above 5), then 159 steps of 6 / 200 (3 s each would have been 200 steps). 11 s: one step of 1 to 10 s
    // pending, the step of 1 carries on down to 5 s, then 166 steps of 11 / 367.
    const Case cases[] = {{0.1f, 4, 0}, {0.02f, 1, 0}, {6.0f, 6 + 159, 1}, {11.0f, 6 + 166, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltaTime);
        ParticleSystem& system = MakeSystem(10.0f, 100.0f);
        system.GetSettings().lengthInSec = 1000.0f;
        const XorShiftRandom before = system.GetEmissionModule().random;
        system.BeginUpdate(c.deltaTime, false);
        system.Update(*system.GetParticleArrays(), c.deltaTime, false, false, 0);
        EXPECT_NEAR(DrawsBetween(before, system.GetEmissionModule().random), c.steps, c.tolerance);
        // At most a step's worth stays pending for the next frame.
        EXPECT_NEAR(system.GetTime(), c.deltaTime, 0.031f);
    }
}

TEST_F(ParticleUpdateTest, WithoutPlaybackSpeedNoTimePassesAndTheBoundsStay)
{
    for (const float speed : {0.0f, -1.0f}) {
        SCOPED_TRACE(speed);
        ParticleSystem& system = MakeSystem();
        system.Emit(5);
        system.UpdateBounds();
        const Vector3f lo = system.GetState().boundsMin;
        const Vector3f hi = system.GetState().boundsMax;
        const Vector3f position = system.GetParticleArrays()->position[0];
        const float age = system.GetParticleArrays()->lifetimePercent[0];
        system.SetPlaybackSpeed(speed);
        system.Update(*system.GetParticleArrays(), 0.1f, false, false, 0);
        EXPECT_EQ(system.GetTime(), 0.0f);
        EXPECT_EQ(system.GetParticleCount(), 5u);
        EXPECT_EQ(system.GetParticleArrays()->position[0], position);
        EXPECT_EQ(system.GetParticleArrays()->lifetimePercent[0], age);
        EXPECT_EQ(system.GetState().boundsMin, lo);
        EXPECT_EQ(system.GetState().boundsMax, hi);
    }
}

// Scripts may set any finite speed: a pending time no step can reduce is dropped instead of stepped forever.
TEST_F(ParticleUpdateTest, AHugePlaybackSpeedStillEndsTheFrame)
{
    ParticleSystem& system = MakeSystem(10.0f, 1.0f);
    system.SetPlaybackSpeed(1e30f);
    system.Update(*system.GetParticleArrays(), 0.02f, false, false, 0);
    EXPECT_EQ(system.GetState().accumulatedTime, 0.0f);
    EXPECT_LE(system.GetTime(), system.GetDuration());
    system.SetPlaybackSpeed(1.0f);
    system.Update(*system.GetParticleArrays(), 0.1f, false, false, 0);
    EXPECT_GT(system.GetParticleCount(), 0u);
    // Large enough to step (ten million catch-up steps of a second): a frame runs at most 1,000 steps, and
    // nothing stays pending for the next one. Simulate's fixed steps are not held to it.
    ParticleSystem& fast = MakeSystem(10.0f, 100.0f);
    fast.GetSettings().lengthInSec = 100000.0f;
    const XorShiftRandom before = fast.GetEmissionModule().random;
    fast.SetPlaybackSpeed(5e8f);
    fast.BeginUpdate(0.02f, false);
    fast.Update(*fast.GetParticleArrays(), 0.02f, false, false, 0);
    EXPECT_EQ(DrawsBetween(before, fast.GetEmissionModule().random), 1000);
    EXPECT_EQ(fast.GetState().accumulatedTime, 0.0f);
    EXPECT_NEAR(fast.GetTime(), 1000.0f, 1.0f);
}

TEST_F(ParticleUpdateTest, AFrameWithoutTimePreparesAndRunsNothing)
{
    ParticleSystem& system = MakeSystem();
    const XorShiftRandom before = system.GetEmissionModule().random;
    m_Time->SetTimeScale(0.0f);
    m_Time->Update();
    ASSERT_EQ(FrameDeltaTime(), 0.0f);
    Manager().UpdateAll();
    EXPECT_FALSE(Manager().jobsPending);
    EXPECT_TRUE(Manager().updateJobs.IsEmpty());
    EXPECT_FALSE(system.GetState().frameUpdate);
    Manager().FinishFrame();
    EXPECT_EQ(DrawsBetween(before, system.GetEmissionModule().random), 0);
    EXPECT_EQ(system.GetTime(), 0.0f);
    EXPECT_TRUE(system.IsInManager());
}

TEST_F(ParticleUpdateTest, TheFrameHooksAndSceneIntegrationRunBothHalves)
{
    ParticleSystem& system = MakeSystem(100.0f, 5.0f);
    m_Time->Update();
    const PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    ASSERT_NE(hooks.ParticlesPreLateUpdate, nullptr);
    ASSERT_NE(hooks.ParticlesPreRender, nullptr);
    hooks.ParticlesPreLateUpdate();
    EXPECT_TRUE(Manager().jobsPending);
    hooks.ParticlesPreRender();
    EXPECT_FALSE(Manager().jobsPending);
    EXPECT_EQ(system.GetParticleCount(), 2u);
    // A loaded scene's integration runs both back to back.
    EngineEventCallbacks::Get().levelObjectsIntegrated.Invoke();
    EXPECT_FALSE(Manager().jobsPending);
    EXPECT_EQ(system.GetParticleCount(), 4u);

    ParticleSystemManager::Cleanup();
    EXPECT_EQ(hooks.ParticlesPreLateUpdate, nullptr);
    EXPECT_EQ(hooks.ParticlesPreRender, nullptr);
    EngineEventCallbacks::Get().levelObjectsIntegrated.Invoke();
    EXPECT_EQ(system.GetParticleCount(), 4u);
}

// ---- Emission through the frame ----

TEST_F(ParticleUpdateTest, TheRateEmitsOverFramesWithTheFractionCarriedOver)
{
    ParticleSystem& system = MakeSystem(10.0f, 5.0f);
    for (int frame = 0; frame < 51; ++frame)
        RunFrame();
    // 1.02 s at 10 per second; the carried fraction never loses or gains a particle.
    EXPECT_EQ(system.GetParticleCount(), 10u);
    EXPECT_NEAR(system.GetTime(), 1.02f, 1e-4f);
    // Born at the emitter heading along z at speed 1, each has travelled its age.
    const ParticleArrays& particles = *system.GetParticleArrays();
    for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
        const float age = particles.lifetimePercent[i] * 0.01f * 5.0f;
        EXPECT_NEAR(particles.position[i].z, age, 1e-3f);
        EXPECT_NEAR(particles.position[i].x, 0.0f, 1e-6f);
    }
}

TEST_F(ParticleUpdateTest, BurstsFireOncePerLoop)
{
    ParticleSystem& system = MakeSystem(0.0f, 10.0f);
    EmissionModule& emission = system.GetEmissionModule();
    emission.m_BurstCount = 1;
    emission.time[0] = 0.5f;
    emission.cnt[0] = emission.cntmax[0] = 30;
    system.GetSettings().lengthInSec = 1.0f;
    for (int frame = 0; frame < 130; ++frame)
        RunFrame();
    EXPECT_EQ(system.GetParticleCount(), 90u); // at 0.5, 1.5 and 2.5 s
}

TEST_F(ParticleUpdateTest, ParticlesBornAlreadyDeadAreRemovedInTheirBirthStep)
{
    ParticleSystem& system = MakeSystem(0.0f, 0.045f);
    ParticleRuntimeState& state = system.GetState();
    // Ten particles spread over a step of 0.1 s: ages 0, 0.01, ..., 0.09.
    state.emitRemainder = 0.0f;
    state.emitSpacing = 0.1f;
    system.EmitParticles(*system.GetParticleArrays(), 0.0f, 0.1f, 0.1f, 10, 10, 0.0f);
    EXPECT_EQ(system.GetParticleCount(), 5u);
    for (uint32_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_LE(system.GetParticleArrays()->lifetimePercent[i], 100.0f);
}

TEST_F(ParticleUpdateTest, ALoweredLimitTruncatesAtTheNextEmission)
{
    ParticleSystem& system = MakeSystem(100.0f, 5.0f);
    for (int frame = 0; frame < 11; ++frame)
        RunFrame();
    ASSERT_GE(system.GetParticleCount(), 20u);
    system.SetMaxParticles(5);
    RunFrame();
    EXPECT_EQ(system.GetParticleCount(), 5u);
}

TEST_F(ParticleUpdateTest, ScriptEmissionStaysWithinTheLimitWhateverTheCounts)
{
    ParticleSystem& system = MakeSystem(0.0f, 5.0f);
    for (const int count : {0, -3})
        system.Emit(count);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    system.SetMaxParticles(std::numeric_limits<int32_t>::max());
    system.Emit(100);
    EXPECT_EQ(system.GetParticleCount(), 100u);
    system.Clear();
    system.SetMaxParticles(-7);
    system.Emit(10);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

// ---- Life of a system ----

TEST_F(ParticleUpdateTest, ANonLoopingSystemStopsAtItsEndAndLeavesTheListAfterItsLastParticle)
{
    ParticleSystem& system = MakeSystem(50.0f, 0.5f);
    system.GetSettings().lengthInSec = 1.0f;
    system.SetLoop(false);
    int frame = 0;
    for (; frame < 60 && !system.GetState().stopping; ++frame)
        RunFrame();
    // Fifty frames of 0.02 s, give or take the rounding of their sum.
    EXPECT_NEAR(frame, 50, 1);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_EQ(system.GetTime(), 1.0f);
    const uint32_t last = system.GetParticleCount();
    EXPECT_GT(last, 0u);
    EXPECT_TRUE(system.IsInManager());
    // Nothing more is born; the last particles were born within the last frame and live half a second.
    for (frame = 0; frame < 30 && system.IsInManager(); ++frame) {
        EXPECT_LE(system.GetParticleCount(), last);
        RunFrame();
    }
    EXPECT_NEAR(frame, 25, 1);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.managerIndex, -1);
    EXPECT_FALSE(system.IsPlaying());
}

TEST_F(ParticleUpdateTest, TheStartDelayUsesTheFrameTimeBeforeAnyEmission)
{
    ParticleSystem& system = MakeSystem(100.0f, 5.0f);
    system.Stop();
    system.Clear();
    system.SetStartDelay(0.1f);
    system.Play();
    for (int frame = 0; frame < 5; ++frame)
        RunFrame();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetTime(), 0.0f);
    RunFrame();
    EXPECT_EQ(system.GetParticleCount(), 2u);
}

TEST_F(ParticleUpdateTest, SystemsOnInactiveObjectsLeaveTheListAndTheOthersAreStillPrepared)
{
    ParticleSystem& first = MakeSystem();
    ParticleSystem& second = MakeSystem();
    ParticleSystem& third = MakeSystem();
    // Listed while inactive (deactivation itself takes a system out): each removal moves the last system into
    // the freed place, which the walk must examine again.
    first.GetGameObjectPtr()->SetActive(false);
    second.GetGameObjectPtr()->SetActive(false);
    first.AddToManager();
    second.AddToManager();
    ParticleSystem& fourth = MakeSystem();
    ASSERT_EQ(Manager().GetActiveSystems().size(), 4u);
    RunFrame();
    EXPECT_EQ(first.managerIndex, -1);
    EXPECT_EQ(second.managerIndex, -1);
    EXPECT_EQ(Manager().GetActiveSystems().size(), 2u);
    EXPECT_GT(third.GetTime(), 0.0f);
    EXPECT_GT(fourth.GetTime(), 0.0f);
    EXPECT_EQ(first.GetTime(), 0.0f);
}

// ---- Gravity and space ----

TEST_F(ParticleUpdateTest, GravityFallsInTheSimulationSpace)
{
    ParticleSystem& system = MakeSystem(0.0f, 5.0f);
    system.SetGravityModifier(1.0f);
    Transform& transform = *system.GetGameObjectPtr()->QueryTransform();
    transform.SetRotation(Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))); // 90 degrees about x
    system.Emit(1);
    system.GetParticleArrays()->velocity[0] = Vector3f(0, 0, 0);
    system.BeginUpdate(0.02f, false);
    system.Update(*system.GetParticleArrays(), 0.02f, false, false, 0);
    // World down is the emitter's local +z after the turn.
    const Vector3f velocity = system.GetParticleArrays()->velocity[0];
    EXPECT_NEAR(velocity.z, 9.81f * 0.02f, 1e-4f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-4f);
}

TEST_F(ParticleUpdateTest, WorldSpaceParticlesStayWhereTheyWereBornWhenTheEmitterMoves)
{
    ParticleSystem& system = MakeSystem(0.0f, 5.0f);
    system.SetSimulationSpace(1);
    system.SetStartSpeed(0.0f);
    Transform& transform = *system.GetGameObjectPtr()->QueryTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    system.Emit(1);
    EXPECT_EQ(system.GetParticleArrays()->position[0], Vector3f(1, 2, 3));
    transform.SetPosition(Vector3f(10, 0, 0));
    RunFrame();
    EXPECT_EQ(system.GetParticleArrays()->position[0], Vector3f(1, 2, 3));
    const AABB bounds = system.GetWorldBounds();
    EXPECT_NEAR(bounds.m_Center.x, 1.0f, 1e-5f);
}

TEST_F(ParticleUpdateTest, LocalSpaceBoundsFollowTheEmitter)
{
    ParticleSystem& system = MakeSystem(0.0f, 5.0f);
    system.SetStartSpeed(0.0f);
    system.Emit(3);
    // A script change leaves the closed-form prediction (start speed above): the bounds cover the particles,
    // grown by the size margin.
    system.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 5, 0));
    RunFrame();
    const AABB bounds = system.GetWorldBounds();
    EXPECT_NEAR(bounds.m_Center.y, 5.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.x, 0.71f, 1e-5f);
}

TEST_F(ParticleUpdateTest, EmissionStartsParticlesOnTheShapeThroughTheScaledEmitter)
{
    ParticleSystem& system = MakeSystem(0.0f, 5.0f);
    system.SetSimulationSpace(1);
    system.GetShapeModule().enabled = true;
    system.GetShapeModule().type = ShapeModule::kSphereShell;
    Transform& transform = *system.GetGameObjectPtr()->QueryTransform();
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    system.SetStartSpeed(1.0f);
    system.Emit(50);
    const ParticleArrays& particles = *system.GetParticleArrays();
    ASSERT_EQ(particles.GetParticleCount(), 50u);
    for (uint32_t i = 0; i < 50; ++i) {
        // A unit direction through the scale 2 matrix, before a start speed of 1; the unit sphere scaled by 2.
        EXPECT_NEAR(Magnitude(particles.velocity[i]), 2.0f, 1e-4f);
        const Vector3f offset = particles.position[i] - Vector3f(1, 2, 3);
        EXPECT_NEAR(Magnitude(offset), 2.0f, 1e-4f);
        EXPECT_NEAR(Dot(offset, particles.velocity[i]), 4.0f, 1e-3f);
    }
}

TEST_F(ParticleUpdateTest, PredictedBoundsCoverTheShape)
{
    ParticleSystem& system = MakeSystem(100.0f, 1.0f);
    system.GetShapeModule().enabled = true;
    system.GetShapeModule().type = ShapeModule::kBox;
    system.GetShapeModule().boxX = 6.0f;
    RunFrame();
    ASSERT_GT(system.GetParticleCount(), 0u);
    // Half the box's width beyond the size margin on either side; without the shape only the margin.
    EXPECT_LE(system.GetState().boundsMin.x, -3.0f);
    EXPECT_GE(system.GetState().boundsMax.x, 3.0f);
    system.GetShapeModule().enabled = false;
    RunFrame();
    EXPECT_GT(system.GetState().boundsMin.x, -1.0f);
}

// ---- Velocity, force and speed limit ----

// The velocity adds to the animated part first, the force then to the velocity, and the limit last sees both: the
// total a particle moves with is held to the limit, and the limit leaves the animated part alone.
TEST_F(ParticleUpdateTest, TheSpeedLimitHoldsTheTotalThatVelocityAndForceMake)
{
    ParticleSystem& system = MakeSystem(50.0f, 5.0f);
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    motionmodulecurves::SetScalar(velocity.x, 3.0f);
    motionmodulecurves::SetScalar(velocity.y, 0.0f);
    motionmodulecurves::SetScalar(velocity.z, 0.0f);
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    motionmodulecurves::SetScalar(force.x, 0.0f);
    motionmodulecurves::SetScalar(force.y, 50.0f);
    motionmodulecurves::SetScalar(force.z, 0.0f);
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.enabled = true;
    motionmodulecurves::SetScalar(clamp.magnitude, 2.0f);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    const ParticleArrays& particles = *system.GetParticleArrays();
    ASSERT_GT(particles.GetParticleCount(), 5u);
    for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
        EXPECT_EQ(Vector3f(3, 0, 0), particles.animatedVelocity[i]) << i;
        EXPECT_NEAR(2.0f, Magnitude(particles.velocity[i] + particles.animatedVelocity[i]), 1e-4f) << i;
    }
}

// Over 600 frames every particle stays inside the box: predicted from the settings with the velocity's and the
// force's shares while those two are on, taken from the particles once the limit (which no prediction covers) is
// on too. The velocity carries particles well past the size margin, so the prediction needs its share.
TEST_F(ParticleUpdateTest, TheSprayWithTheMotionModulesStaysInsideItsBoundsOver600Frames)
{
    for (bool limited : {false, true}) {
        ParticleSystem& system = MakeSystem(50.0f, 1.5f, limited ? 5u : 3u);
        system.GetShapeModule().enabled = true; // the default cone
        motionmodulecurves::EnableMotionModules(system, limited);
        system.Stop();
        system.Play();
        ASSERT_EQ(!limited, system.GetState().proceduralCapable);
        float farthest = 0.0f;
        uint32_t outside = 0;
        for (int frame = 0; frame < 600; ++frame) {
            RunFrame();
            const ParticleRuntimeState& state = system.GetState();
            const ParticleArrays& particles = *system.GetParticleArrays();
            for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
                const Vector3f& p = particles.position[i];
                farthest = std::max(farthest, std::fabs(p.x));
                for (int axis = 0; axis < 3; ++axis)
                    if (!(state.boundsMin[axis] <= p[axis] && p[axis] <= state.boundsMax[axis]))
                        ++outside;
            }
        }
        EXPECT_EQ(0u, outside) << (limited ? "limited" : "predicted");
        EXPECT_GT(farthest, 2.0f) << (limited ? "limited" : "predicted");
        system.Stop();
        system.Clear();
    }
}

} // namespace particleupdatetests
