#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Particles/Tests/Support/WindParticleFixture.h"

namespace windzonethreadtests {

using WindZoneThreadTest = WindParticleTest;

// The jobs read only what was gathered before they started: a zone destroyed while they run (as a LateUpdate
// script may) still pushes this frame and is never touched by them.
TEST_F(WindZoneThreadTest, AZoneDestroyedWhileTheJobsRunNeverReachesThem)
{
    CreateJobSystem(4);
    WindZone& breeze = MakeWindZone(WindZone::kDirectional, Vector3f(0, 0, 0), 90.0f, 1.0f, 0.0f);
    WindZone& pull = MakeWindZone(WindZone::kSpherical, Vector3f(0, 0, 0), 0.0f, 1.0f, 0.0f, 0.0f, 50.0f);
    std::vector<ParticleSystem*> systems;
    for (int n = 0; n < 6; ++n) {
        ParticleSystem& system = MakeWindBlownSystem(1.0f);
        system.GetInitialModule().maxNumParticles = 3000;
        system.Emit(3000);
        systems.push_back(&system);
    }
    m_Time->Update();
    Manager().UpdateAll();
    DestroyObjectWithChecks(breeze.GetGameObjectPtr());
    DestroyObjectWithChecks(pull.GetGameObjectPtr());
    Manager().FinishFrame();
    for (ParticleSystem* system : systems) {
        const ParticleArrays& particles = *system->GetParticleArrays();
        ASSERT_EQ(3000u, particles.GetParticleCount());
        EXPECT_NEAR(FrameDeltaTime(), particles.velocity[0].x, 1e-5f);
    }
    RunFrame();
    for (ParticleSystem* system : systems)
        EXPECT_NEAR(FrameDeltaTime(), system->GetParticleArrays()->velocity[0].x, 1e-5f);
    for (ParticleSystem* system : systems) {
        system->Stop();
        system->Clear();
    }
    DestroyJobSystem();
}

} // namespace windzonethreadtests
