#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <cmath>
#include <limits>
#include <map>

namespace particlesimulationtests {

bool SameState(const XorShiftRandom& a, const XorShiftRandom& b)
{
    return DrawsBetween(a, b, 0) == 0;
}

float AgeOf(const ParticleArrays& particles, uint32_t i)
{
    return particles.lifetimePercent[i] * 0.01f / particles.invStartLifetime[i];
}

class ParticleSimulationTest : public ParticleUpdateTest
{
protected:
    // Game time as the engine reads it.
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        SetTimeManagerView(m_Time);
    }

    void TearDown() override
    {
        SetTimeManagerView(nullptr);
        ParticleUpdateTest::TearDown();
    }

    // A stopped looping system of length 5 whose particles live 3 s, prewarmed when it plays.
    ParticleSystem& MakePrewarmed(float rate = 10.0f)
    {
        ParticleSystem& system = MakeSystem(rate, 3.0f);
        system.Stop();
        system.Clear();
        system.GetSettings().lengthInSec = 5.0f;
        system.GetSettings().prewarm = true;
        return system;
    }

    // Time of the game passing without particle updates (an unseen system is out of the list).
    void PassSeconds(float seconds)
    {
        for (int frame = 0; frame < static_cast<int>(std::lround(seconds * kFrameRate)); ++frame)
            m_Time->Update();
    }

    // The system's renderer in the process's renderer scene, as a drawn system's is.
    ParticleSystemRenderer& PutRendererInScene(ParticleSystem& system)
    {
        if (!GetRendererNodeScene())
            CreateProcessRendererNodeScene();
        auto* renderer = FindComponentOf<ParticleSystemRenderer>(*system.GetGameObjectPtr());
        EXPECT_NE(renderer, nullptr);
        system.UpdateBounds();
        system.EndUpdate();
        Renderer::ProcessPendingRegistrations(true);
        EXPECT_TRUE(renderer->IsInScene());
        return *renderer;
    }
};

// ---- Prewarm and the simulation window ----

TEST_F(ParticleSimulationTest, PrewarmStartsALoopAtTwoWarmsTheCarryAndSimulatesALifetime)
{
    ParticleSystem& system = MakePrewarmed();
    EmissionModule reseeded = system.GetEmissionModule();
    reseeded.ReseedRandom(system.GetSettings());
    system.Simulate(0.0f, true);
    // 150 steps of 0.02 warm the carry over [2, 5], 150 more simulate 3 s; the loop runs from 2 to 5.
    EXPECT_NEAR(DrawsBetween(reseeded.random, system.GetEmissionModule().random), 300, 1);
    const float loopTime = std::fmod(system.GetTime(), 5.0f);
    EXPECT_LT(std::min(loopTime, 5.0f - loopTime), 0.03f) << system.GetTime();
    EXPECT_NEAR(system.GetParticleCount(), 30u, 1u);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsInManager());
    float oldest = 0.0f;
    for (uint32_t i = 0; i < system.GetParticleCount(); ++i)
        oldest = std::max(oldest, AgeOf(*system.GetParticleArrays(), i));
    // One particle every 0.1 s.
    EXPECT_NEAR(oldest, 3.0f, 0.11f);

    // Play prewarms, then starts the loop over with the prewarmed particles: time and carry back to 0.
    system.Stop();
    system.Clear();
    system.Play();
    EXPECT_EQ(system.GetTime(), 0.0f);
    EXPECT_EQ(system.GetState().emitRemainder, 0.0f);
    EXPECT_NEAR(system.GetParticleCount(), 30u, 1u);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.IsInManager());
}

// A burst at 2.5 s of the loop shows where the simulated time began: from 2 it fires 0.5 s in and is 2.5 s old at
// the end; from 0 it would be 0.5 s old.
TEST_F(ParticleSimulationTest, TheWindowStartsTheLoopOneLifetimeBeforeTheRequestedTime)
{
    ParticleSystem& system = MakePrewarmed(0.0f);
    EmissionModule& emission = system.GetEmissionModule();
    emission.m_BurstCount = 1;
    emission.time[0] = 2.5f;
    emission.cnt[0] = 20;
    emission.cntmax[0] = 20;
    system.Simulate(0.0f, true);
    int burst = 0;
    for (uint32_t i = 0; i < system.GetParticleCount(); ++i)
        burst += std::fabs(AgeOf(*system.GetParticleArrays(), i) - 2.5f) < 0.03f ? 1 : 0;
    EXPECT_EQ(burst, 20);
}

TEST_F(ParticleSimulationTest, AWindowBeyondFloatPrecisionReportsAndLeavesTheSystemStoppedAndEmpty)
{
    struct Case
    {
        const char* name;
        float lifetime;
        float length;
        float fixedDeltaTime;
    };
    const Case cases[] = {{"huge lifetime", 1e7f, 5.0f, 0.02f}, {"huge length", 3.0f, 100000.0f, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Time->SetFixedDeltaTime(c.fixedDeltaTime);
        ParticleSystem& system = MakePrewarmed();
        system.SetStartLifetime(c.lifetime);
        system.GetSettings().lengthInSec = c.length;
        system.Emit(5);
        ReportCapture capture;
        system.Simulate(0.0f, true);
        EXPECT_TRUE(capture.Contains("Precision issue while prewarming particle system - 'Duration' or 'Start "
                                     "Lifetime' is likely a too large value."))
            << capture.Finish();
        EXPECT_TRUE(system.IsStopped());
        EXPECT_EQ(system.GetParticleCount(), 0u);
        EXPECT_FALSE(system.IsInManager());
    }
}

// Sub-emitters lengthen the window by their own lifetimes; a pair naming each other must not recurse for ever.
TEST_F(ParticleSimulationTest, AChainOfChildrenThatNameEachOtherEndsTheWindow)
{
    ParticleSystem& parent = MakePrewarmed();
    ParticleSystem& child = MakeSystem(0.0f, 2.0f, 2);
    child.GetSubModule().enabled = true;
    child.GetSubModule().subEmitterDeath.system = &parent;
    parent.GetSubModule().enabled = true;
    parent.GetSubModule().subEmitterDeath.system = &child;
    EmissionModule reseeded = parent.GetEmissionModule();
    reseeded.ReseedRandom(parent.GetSettings());
    parent.Simulate(0.0f, true);
    // Window max(3, 2 + 3) = 5: the warm-up and the simulation take 250 steps each.
    EXPECT_NEAR(DrawsBetween(reseeded.random, parent.GetEmissionModule().random), 500, 2);
}

TEST_F(ParticleSimulationTest, BadTimesChangeNothing)
{
    ParticleSystem& system = MakeSystem();
    system.Emit(5);
    const float age = system.GetParticleArrays()->lifetimePercent[0];
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
        system.Simulate(time, true);
        system.Simulate(time, false);
    }
    EXPECT_EQ(system.GetParticleCount(), 5u);
    EXPECT_EQ(system.GetParticleArrays()->lifetimePercent[0], age);
    EXPECT_TRUE(system.IsPlaying());
}

// ---- Simulate ----

TEST_F(ParticleSimulationTest, WithoutRestartAStoppedSystemAdvancesAndIsLeftPaused)
{
    ParticleSystem& system = MakeSystem(0.0f, 2.0f);
    system.Emit(4);
    system.Stop();
    system.RemoveFromManager();
    const float before = system.GetParticleArrays()->lifetimePercent[0];
    system.Simulate(0.5f, false);
    // 0.5 s of a 2 s life, less the step a float sum may leave pending.
    EXPECT_NEAR(system.GetParticleArrays()->lifetimePercent[0] - before, 25.0f, 1.1f);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsInManager());
}

// The generators are reseeded initial, emission, shape: from the system's seed, or each from the next automatic
// seed when it is 0. Emission off keeps the simulation from drawing.
TEST_F(ParticleSimulationTest, RestartReseedsTheGeneratorsInOrder)
{
    for (const uint32_t seed : {0u, 77u}) {
        SCOPED_TRACE(seed);
        ParticleSystem& system = MakeSystem(10.0f, 1.0f, seed);
        system.Emit(5);
        system.SetEnableEmission(false);
        const uint32_t next = NextAutomaticRandomSeed() + 1;
        system.Simulate(1.0f, true);
        const XorShiftRandom initial(seed != 0 ? seed : next);
        const XorShiftRandom emission(seed != 0 ? seed : next + 1);
        EXPECT_TRUE(SameState(initial, system.GetInitialModule().random));
        EXPECT_TRUE(SameState(emission, system.GetEmissionModule().random));
        EXPECT_EQ(system.GetParticleCount(), 0u);
        EXPECT_TRUE(SameState(XorShiftRandom(seed != 0 ? seed : next + 2), system.GetShapeModule().random));
    }
}

// ---- Closed-form playback ----

TEST_F(ParticleSimulationTest, AnUnseenCapableSystemLeavesTheListAndOthersStay)
{
    struct Case
    {
        const char* name;
        bool externalForces;
        uint16_t renderMode;
        bool procedural;
    };
    const Case cases[] = {{"capable", false, ParticleRendererSettings::kBillboard, true},
                          {"external forces", true, ParticleRendererSettings::kBillboard, false},
                          {"stretched", false, ParticleRendererSettings::kStretched, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem();
        system.GetExternalForcesModule().enabled = c.externalForces;
        system.Stop();
        system.Clear();
        system.Play();
        ParticleSystemRenderer& renderer = PutRendererInScene(system);
        renderer.GetSettings().renderMode = c.renderMode;
        PassSeconds(1.0f);
        renderer.BecameInvisible();
        EXPECT_EQ(system.GetState().proceduralPlayback, c.procedural);
        EXPECT_EQ(system.IsInManager(), !c.procedural);
        if (c.procedural) {
            EXPECT_DOUBLE_EQ(system.GetState().invisibleSince, m_Time->GetCurTime());
        }
    }
}

TEST_F(ParticleSimulationTest, SeenAgainASystemCatchesUpOrEnds)
{
    struct Case
    {
        const char* name;
        bool looping;
        float length;
        float away;
        float expectedTime;
        bool playsOn;
    };
    // Looping: 2 s away on a 5 s loop. Not looping: a 1 s run with 1 s lives is over 3 s later.
    const Case cases[] = {{"looping", true, 5.0f, 2.0f, 2.0f, true}, {"past its end", false, 1.0f, 3.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem(10.0f, 1.0f);
        system.GetSettings().looping = c.looping;
        system.GetSettings().lengthInSec = c.length;
        ParticleSystemRenderer& renderer = PutRendererInScene(system);
        renderer.BecameInvisible();
        ASSERT_TRUE(system.GetState().proceduralPlayback);
        PassSeconds(c.away);
        renderer.BecameVisible();
        EXPECT_FALSE(system.GetState().proceduralPlayback);
        EXPECT_EQ(system.IsPlaying(), c.playsOn);
        EXPECT_EQ(system.IsInManager(), c.playsOn);
        EXPECT_NEAR(system.GetTime(), c.expectedTime, 0.03f);
        if (c.playsOn) {
            EXPECT_NEAR(system.GetParticleCount(), 10u, 1u);
        } else {
            EXPECT_EQ(system.GetParticleCount(), 0u);
        }
    }
}

// The closed form gives what stepping gives: the same particles (by seed) where Euler steps of gravity put them,
// within g x step x lifetime; under a fixed start speed and one drawn per particle from its seed.
TEST_F(ParticleSimulationTest, TheRebuildMatchesASteppedRunUnderGravity)
{
    for (const bool drawnSpeed : {false, true}) {
        SCOPED_TRACE(drawnSpeed ? "speed between 1 and 3" : "speed 2");
        std::map<uint32_t, Vector3f> stepped;
        std::map<uint32_t, Vector3f> rebuilt;
        for (const bool procedural : {false, true}) {
            ParticleSystem& system = MakeSystem(50.0f, 1.0f, 9);
            system.SetGravityModifier(1.0f);
            system.SetStartSpeed(2.0f);
            if (drawnSpeed) {
                MinMaxCurve& speed = system.GetInitialModule().startSpeed;
                const Keyframe<float> low[] = {Keyframe<float>(0.0f, 1.0f)};
                const Keyframe<float> high[] = {Keyframe<float>(0.0f, 3.0f)};
                speed.minCurve.AssignKeys(low, low + 1);
                speed.maxCurve.AssignKeys(high, high + 1);
                speed.scalar = 1.0f;
                speed.minMaxState = MinMaxCurveState::RandomBetweenScalars;
                speed.RebuildCubicForm();
            }
            system.Stop();
            system.Clear();
            system.Play();
            ASSERT_TRUE(system.CanPlayProcedurally());
            system.BeginUpdate(0.8f, true);
            system.Update(*system.GetParticleArrays(), 0.8f, true, procedural, 0);
            system.EndUpdate();
            const ParticleArrays& particles = *system.GetParticleArrays();
            auto& into = procedural ? rebuilt : stepped;
            for (uint32_t i = 0; i < particles.GetParticleCount(); ++i)
                into[particles.randomSeed[i]] = particles.position[i];
            if (procedural) {
                EXPECT_FALSE(system.GetState().proceduralEmissions.empty());
            }
        }
        ASSERT_GT(stepped.size(), 30u);
        ASSERT_EQ(rebuilt.size(), stepped.size());
        // Within g x step x lifetime.
        const float tolerance = 9.81f * 0.02f * 1.0f;
        for (const auto& [seed, position] : stepped) {
            ASSERT_EQ(rebuilt.count(seed), 1u) << seed;
            EXPECT_LE(Magnitude(rebuilt[seed] - position), tolerance) << seed;
        }
    }
}

// The cap keeps the batches' total within maxParticles (batches are only dropped when all their particles have
// expired, so a capped system runs dry); expired batches go.
TEST_F(ParticleSimulationTest, TheBatchesStayWithinTheLimitAndExpiredOnesGo)
{
    ParticleSystem& system = MakeSystem(100.0f, 0.5f);
    system.SetMaxParticles(20);
    system.Stop();
    system.Clear();
    system.Play();
    const auto run = [&system](float seconds) {
        system.BeginUpdate(seconds, true);
        system.Update(*system.GetParticleArrays(), seconds, true, true, 0);
    };
    run(0.3f);
    uint64_t recorded = 0;
    for (const ProceduralEmission& batch : system.GetState().proceduralEmissions)
        recorded += batch.count;
    EXPECT_EQ(recorded, 20u);
    EXPECT_EQ(system.GetParticleCount(), 20u);
    for (uint32_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_LE(AgeOf(*system.GetParticleArrays(), i), 0.5f);
    run(1.0f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.GetState().proceduralEmissions.empty());
}

} // namespace particlesimulationtests
