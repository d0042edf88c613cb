#include "Runtime/Particles/Tests/Support/MotionModuleCurves.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"

#include <cstring>
#include <vector>

namespace particleupdatethreadtests {

// Every particle's position and velocity of the systems, in order.
std::vector<Vector3f> Snapshot(const std::vector<ParticleSystem*>& systems)
{
    std::vector<Vector3f> values;
    for (const ParticleSystem* system : systems) {
        const ParticleArrays& particles = *system->GetParticleArrays();
        for (uint32_t i = 0; i < particles.GetParticleCount(); ++i) {
            values.push_back(particles.position[i]);
            values.push_back(particles.velocity[i]);
        }
    }
    return values;
}

class ParticleUpdateThreadTest : public ParticleUpdateTest
{
protected:
    // Eight systems of different seeds and rates, with gravity, stepped for twenty frames on a job system of the
    // given number of workers; then stopped and cleared. With motion, the velocity, force (drawn per frame in every
    // other system) and speed-limit modules are on. With children, each system fires a child of its own at every
    // death (a burst of two) and at every particle's birth (rate 30); the children's particles count too.
    std::vector<Vector3f> RunEightSystems(int workers, bool motion = false, bool children = false)
    {
        CreateJobSystem(workers);
        std::vector<ParticleSystem*> systems;
        std::vector<ParticleSystem*> subEmitters;
        for (uint32_t n = 0; n < 8; ++n) {
            ParticleSystem& system = MakeSystem(20.0f + 15.0f * static_cast<float>(n), 0.3f + 0.1f * float(n), 11 + n);
            system.SetGravityModifier(0.5f * static_cast<float>(n));
            if (motion) {
                motionmodulecurves::EnableMotionModules(system, true, n % 2 == 1);
                system.GetClampVelocityModule().separateAxis = n % 4 >= 2;
            }
            systems.push_back(&system);
        }
        for (uint32_t n = 0; children && n < 8; ++n) {
            ParticleSystem& death = MakeSystem(0.0f, 0.2f, 40 + n);
            EmissionModule& burst = death.GetEmissionModule();
            burst.m_BurstCount = 1;
            burst.time[0] = 0.0f;
            burst.cnt[0] = burst.cntmax[0] = 2;
            ParticleSystem& birth = MakeSystem(30.0f, 0.1f, 50 + n);
            birth.SetLoop(true);
            SubModule& sub = systems[n]->GetSubModule();
            sub.enabled = true;
            sub.subEmitterDeath.system = &death;
            sub.subEmitterBirth.system = &birth;
            subEmitters.push_back(&death);
            subEmitters.push_back(&birth);
        }
        for (int frame = 0; frame < 20; ++frame)
            RunFrame();
        systems.insert(systems.end(), subEmitters.begin(), subEmitters.end());
        std::vector<Vector3f> values = Snapshot(systems);
        for (ParticleSystem* system : systems) {
            system->Stop();
            system->Clear();
        }
        DestroyJobSystem();
        return values;
    }
};

TEST_F(ParticleUpdateThreadTest, SystemsSteppedOnWorkersEqualTheInlineRunBitForBit)
{
    const std::vector<Vector3f> inlineRun = RunEightSystems(0);
    const std::vector<Vector3f> workerRun = RunEightSystems(4);
    ASSERT_GT(inlineRun.size(), 100u);
    ASSERT_EQ(inlineRun.size(), workerRun.size());
    for (size_t i = 0; i < inlineRun.size(); ++i)
        ASSERT_EQ(std::memcmp(&inlineRun[i], &workerRun[i], sizeof(Vector3f)), 0) << i;
}

TEST_F(ParticleUpdateThreadTest, SystemsWithVelocityForceAndSpeedLimitOnWorkersEqualTheInlineRunBitForBit)
{
    const std::vector<Vector3f> inlineRun = RunEightSystems(0, true);
    const std::vector<Vector3f> workerRun = RunEightSystems(4, true);
    ASSERT_GT(inlineRun.size(), 100u);
    ASSERT_EQ(inlineRun.size(), workerRun.size());
    for (size_t i = 0; i < inlineRun.size(); ++i)
        ASSERT_EQ(std::memcmp(&inlineRun[i], &workerRun[i], sizeof(Vector3f)), 0) << i;
}

TEST_F(ParticleUpdateThreadTest, SystemsWithSubEmittersOnWorkersEqualTheInlineRunBitForBit)
{
    const std::vector<Vector3f> inlineRun = RunEightSystems(0, false, true);
    const std::vector<Vector3f> workerRun = RunEightSystems(4, false, true);
    ASSERT_GT(inlineRun.size(), 400u);
    ASSERT_EQ(inlineRun.size(), workerRun.size());
    for (size_t i = 0; i < inlineRun.size(); ++i)
        ASSERT_EQ(std::memcmp(&inlineRun[i], &workerRun[i], sizeof(Vector3f)), 0) << i;
}

} // namespace particleupdatethreadtests
