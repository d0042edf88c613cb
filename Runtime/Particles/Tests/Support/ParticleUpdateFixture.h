#pragma once

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/Support/PlacedGameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"

// The number of draws that took the generator from before to after; -1 when none of the first limit does.
inline int DrawsBetween(XorShiftRandom before, const XorShiftRandom& after, int limit = 10000)
{
    for (int draws = 0; draws <= limit; ++draws) {
        const XorShiftRandom::State a = before.GetState();
        const XorShiftRandom::State b = after.GetState();
        if (a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
            return draws;
        before.Next();
    }
    return -1;
}

// Particle systems on active game objects, the player's time manager stepping a fixed frame time, and the
// active list's manager. No physics module: gravity falls back to its default.
class ParticleUpdateTest : public PlayerObjectTest
{
protected:
    static constexpr int kFrameRate = 50;

    void RegisterMoreClassCallbacks() override { RegisterParticlesClassCallbacks(); }

    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        ParticleSystemManager::Initialize();
        m_Time = Produce<TimeManager>();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, m_Time);
        m_Time->SetCaptureFramerate(kFrameRate);
    }

    void TearDown() override
    {
        ParticleSystemManager::Cleanup();
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
        PlayerObjectTest::TearDown();
        if (IsJobSystemCreated())
            DestroyJobSystem();
    }

    ParticleSystemManager& Manager() { return *GetParticleSystemManager(); }

    // A playing system at the origin, emitting at rate along +z at speed 1 for lifetime seconds; no gravity. Its
    // shape is off, so particles start at the emitter; tests of the shape turn it on.
    ParticleSystem& MakeSystem(float rate = 10.0f, float lifetime = 1.0f, uint32_t seed = 1)
    {
        GameObject& gameObject = MakePlacedGameObject("Spray", Vector3f(0, 0, 0), "ParticleSystem");
        ParticleSystem& system = *FindComponentOf<ParticleSystem>(gameObject);
        system.Stop();
        system.Clear();
        system.GetShapeModule().enabled = false;
        system.SetRandomSeed(seed);
        system.SetEmissionRate(rate);
        system.SetStartLifetime(lifetime);
        system.GetInitialModule().ResetSeed(system.GetSettings());
        system.GetEmissionModule().ReseedRandom(system.GetSettings());
        system.Play();
        return system;
    }

    // One frame of the player's loop for the particles: time moves, the late-update half, then the pre-render half.
    void RunFrame()
    {
        m_Time->Update();
        Manager().UpdateAll();
        Manager().FinishFrame();
    }

    float FrameDeltaTime() const { return m_Time->GetDeltaTime(); }

    TimeManager* m_Time = nullptr;
};
