#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <cmath>

namespace subemittertests {

class SubEmitterTest : public ParticleUpdateTest
{
protected:
    // A stopped child with nothing of its own to emit, long-lived particles and start speed 1.
    ParticleSystem& MakeChild(float lifetime = 10.0f)
    {
        ParticleSystem& child = MakeSystem(0.0f, lifetime, 7);
        child.Stop();
        child.Clear();
        child.SetStartSpeed(1.0f);
        return child;
    }

    static void SetBurst(ParticleSystem& system, uint16_t count)
    {
        EmissionModule& emission = system.GetEmissionModule();
        emission.m_BurstCount = 1;
        emission.time[0] = 0.0f;
        emission.cnt[0] = count;
        emission.cntmax[0] = count;
    }

    // A parent that emits nothing by itself.
    ParticleSystem& MakeParent(float lifetime)
    {
        ParticleSystem& parent = MakeSystem(0.0f, lifetime, 3);
        parent.GetSubModule().enabled = true;
        return parent;
    }

    static float AgeOf(const ParticleArrays& particles, uint32_t i)
    {
        return particles.lifetimePercent[i] * 0.01f / particles.invStartLifetime[i];
    }
};

// ---- References ----

TEST_F(SubEmitterTest, OnlyResolvableChildrenAreListedInFieldOrder)
{
    ParticleSystem& parent = MakeParent(1.0f);
    ParticleSystem& birth = MakeChild();
    ParticleSystem& death = MakeChild();
    ParticleSystem& gone = MakeChild();
    const int goneID = gone.GetInstanceID();
    DestroyObjectWithChecks(&gone);
    SubModule& sub = parent.GetSubModule();
    sub.subEmitterBirth1.system = &birth;
    sub.subEmitterCollision.system.SetInstanceID(goneID);
    // A reference to an object of another class is no child either.
    sub.subEmitterCollision1.system.SetInstanceID(parent.GetGameObjectPtr()->GetInstanceID());
    sub.subEmitterDeath1.system = &death;

    ParticleSystem* all[6] = {};
    ASSERT_EQ(2, sub.GetAllSubEmitters(all));
    EXPECT_EQ(&birth, all[0]);
    EXPECT_EQ(&death, all[1]);
    EXPECT_EQ(1, sub.CountSubEmitters(SubModule::kBirth));
    EXPECT_EQ(0, sub.CountSubEmitters(SubModule::kCollision));
    EXPECT_EQ(1, sub.CountSubEmitters(SubModule::kDeath));

    parent.GetState().frameUpdate = true;
    parent.BeginUpdate(FrameDeltaTime(), false);
    const ParticleRuntimeState& state = parent.GetState();
    EXPECT_EQ(1, state.birthSubEmitterCount);
    EXPECT_EQ(0, state.collisionSubEmitterCount);
    EXPECT_EQ(1, state.deathSubEmitterCount);
    EXPECT_EQ(&birth, state.birthSubEmitters[0].system);
    // The one birth child gives one accumulator channel in both blocks.
    EXPECT_EQ(1, parent.GetParticleArrays()->GetEmitAccumulatorCount());
    EXPECT_EQ(1, parent.GetIncomingParticles().GetEmitAccumulatorCount());
    EXPECT_GT(state.subEmitterRequestCapacity, 0);
    EXPECT_LE(state.subEmitterRequestCapacity, 1024);
    EXPECT_TRUE(birth.GetState().isSubEmitter);
    EXPECT_TRUE(birth.GetState().stopping);
    parent.EndUpdate();
    EXPECT_EQ(nullptr, parent.GetState().birthSubEmitters);
    EXPECT_EQ(0, parent.GetState().subEmitterRequestCapacity);
}

// ---- Birth ----

TEST_F(SubEmitterTest, BirthChildrenEmitOverTheirWindowOfTheParentParticlesAge)
{
    struct Case
    {
        const char* name;
        float delay;
        bool looping;
        float rate;
        float parentLifetime;
        float firstAge; // the ages at which the child may gain particles
        float lastAge;
        int expected;
        int tolerance; // a step of 0.02 s at each end of the window may be cut short
    };
    const Case cases[] = {
        {"delayed, one second", 0.5f, false, 100.0f, 3.0f, 0.5f, 1.5f, 100, 4},
        {"looping, the whole life", 0.0f, true, 10.0f, 1.0f, 0.0f, 1.0f, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& parent = MakeParent(c.parentLifetime);
        ParticleSystem& child = MakeChild();
        child.SetStartDelay(c.delay);
        child.GetSettings().lengthInSec = 1.0f;
        child.SetLoop(c.looping);
        child.SetEmissionRate(c.rate);
        parent.GetSubModule().subEmitterBirth.system = &child;
        parent.Emit(1);
        float firstGain = -1.0f;
        float lastGain = -1.0f;
        for (int frame = 0; frame < 250 && parent.GetParticleCount() > 0; ++frame) {
            const float age = AgeOf(*parent.GetParticleArrays(), 0);
            const uint32_t before = child.GetParticleCount();
            RunFrame();
            if (child.GetParticleCount() > before) {
                if (firstGain < 0.0f)
                    firstGain = age;
                lastGain = age + FrameDeltaTime();
            }
        }
        EXPECT_EQ(0u, parent.GetParticleCount());
        EXPECT_GE(firstGain, c.firstAge - 0.0001f);
        EXPECT_LE(lastGain, c.lastAge + 0.0001f);
        EXPECT_NEAR(static_cast<int>(child.GetParticleCount()), c.expected, c.tolerance);
        parent.Stop();
        parent.Clear();
        child.Stop();
        child.Clear();
    }
}

// ---- Death ----

TEST_F(SubEmitterTest, DeathFiresTheBurstWhereTheParticleDiedHeadingItsWayAfterTheJobs)
{
    ParticleSystem& parent = MakeParent(0.1f);
    ParticleSystem& child = MakeChild();
    SetBurst(child, 1);
    parent.GetSubModule().subEmitterDeath.system = &child;
    parent.Emit(2);
    ParticleArrays& particles = *parent.GetParticleArrays();
    particles.position[0] = Vector3f(1.0f, 0.0f, 0.0f);
    particles.position[1] = Vector3f(-2.0f, 0.0f, 0.0f);
    particles.velocity[0] = Vector3f(3.0f, 0.0f, 0.0f);
    particles.velocity[1] = Vector3f(0.0f, -4.0f, 0.0f);
    Vector3f lastPositions[2];
    for (int frame = 0; frame < 20 && parent.GetParticleCount() == 2; ++frame) {
        lastPositions[0] = particles.position[0];
        lastPositions[1] = particles.position[1];
        m_Time->Update();
        Manager().UpdateAll();
        // Nothing reaches the child before every job of the frame is done.
        EXPECT_EQ(0u, child.GetParticleCount());
        Manager().FinishFrame();
    }
    ASSERT_EQ(0u, parent.GetParticleCount());
    ASSERT_EQ(2u, child.GetParticleCount());
    const ParticleArrays& born = *child.GetParticleArrays();
    // In queue order: the first particle's death first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(born.position[i].x, lastPositions[i].x, 1e-4f) << i;
        EXPECT_NEAR(born.position[i].y, lastPositions[i].y, 1e-4f) << i;
    }
    EXPECT_NEAR(born.velocity[0].x, 1.0f, 1e-4f);
    EXPECT_NEAR(born.velocity[1].y, -1.0f, 1e-4f);
    // The empty child started playing as under script emission.
    EXPECT_TRUE(child.IsPlaying());
    EXPECT_TRUE(child.IsInManager());
}

TEST_F(SubEmitterTest, RequestsPastTheQueuesCapacityAreDropped)
{
    ParticleSystem& parent = MakeParent(0.001f);
    parent.GetInitialModule().maxNumParticles = 3000;
    ParticleSystem& child = MakeChild();
    child.GetInitialModule().maxNumParticles = 5000;
    SetBurst(child, 1);
    parent.GetSubModule().subEmitterDeath.system = &child;
    parent.Emit(2000);
    ASSERT_EQ(2000u, parent.GetParticleCount());
    RunFrame();
    EXPECT_EQ(0u, parent.GetParticleCount());
    EXPECT_EQ(1024u, child.GetParticleCount());
}

TEST_F(SubEmitterTest, ARequestOfNoParticlesDoesNothing)
{
    ParticleSystem& child = MakeChild();
    for (const int count : {0, -3}) {
        SubEmitterRequest request = {};
        request.particleCount = count;
        ParticleSystem::TriggerSubEmitter(child, request, false);
        EXPECT_EQ(0u, child.GetParticleCount());
        EXPECT_FALSE(child.IsPlaying());
    }
}

// ---- Safety ----

TEST_F(SubEmitterTest, SystemsNamingEachOtherAsDeathChildrenStayBounded)
{
    ParticleSystem& a = MakeParent(0.05f);
    ParticleSystem& b = MakeParent(0.07f);
    for (ParticleSystem* system : {&a, &b}) {
        SetBurst(*system, 2);
        system->GetInitialModule().maxNumParticles = 500;
    }
    a.GetSubModule().subEmitterDeath.system = &b;
    b.GetSubModule().subEmitterDeath.system = &a;
    a.Emit(5);
    uint32_t most = 0;
    for (int frame = 0; frame < 600; ++frame) {
        RunFrame();
        ASSERT_LE(a.GetParticleCount(), 500u);
        ASSERT_LE(b.GetParticleCount(), 500u);
        most = std::max(most, a.GetParticleCount() + b.GetParticleCount());
    }
    // The chain went on firing (two for each death) rather than dying out at once.
    EXPECT_GT(most, 5u);
}

TEST_F(SubEmitterTest, AChildDestroyedBeforeTheEndOfTheUpdateIsSkipped)
{
    ParticleSystem& parent = MakeParent(0.001f);
    ParticleSystem& kept = MakeChild();
    ParticleSystem& gone = MakeChild();
    SetBurst(kept, 1);
    SetBurst(gone, 1);
    parent.GetSubModule().subEmitterDeath.system = &gone;
    parent.GetSubModule().subEmitterDeath1.system = &kept;
    parent.Emit(3);
    m_Time->Update();
    Manager().UpdateAll();
    DestroyObjectWithChecks(&gone);
    Manager().FinishFrame();
    EXPECT_EQ(0u, parent.GetParticleCount());
    // The destroyed child's requests are skipped; the other child keeps its own.
    EXPECT_EQ(3u, kept.GetParticleCount());
}

} // namespace subemittertests
