#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Particles/Tests/Support/ParticleUpdateFixture.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

// Particle systems beside wind zones: the zone class and the process-wide list exist for each test.
class WindParticleTest : public ParticleUpdateTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        ParticleUpdateTest::RegisterMoreClassCallbacks();
        RegisterWindZoneClassCallbacks();
    }
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        WindZoneList::Initialize();
    }
    void TearDown() override
    {
        ParticleUpdateTest::TearDown();
        WindZoneList::Cleanup();
    }

    // A zone at position turned yawDegrees about y (90 faces +x), with its strength and pulse.
    WindZone& MakeWindZone(int mode, const Vector3f& position, float yawDegrees, float main, float pulseMagnitude,
                           float pulseFrequency = 0.01f, float radius = 20.0f)
    {
        GameObject& gameObject = MakePlacedGameObject("Wind", position, "WindZone");
        const float half = yawDegrees * 3.14159265f / 360.0f;
        gameObject.QueryTransform()->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        WindZone& zone = *FindComponentOf<WindZone>(gameObject);
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        zone.m_WindMain = main;
        zone.m_WindPulseMagnitude = pulseMagnitude;
        zone.m_WindPulseFrequency = pulseFrequency;
        return zone;
    }

    // A world-space system that emits only when told, its wind on at multiplier.
    ParticleSystem& MakeWindBlownSystem(float multiplier)
    {
        ParticleSystem& system = MakeSystem(0.0f, 5.0f);
        system.SetSimulationSpace(1);
        system.GetExternalForcesModule().enabled = true;
        system.GetExternalForcesModule().multiplier = multiplier;
        return system;
    }
};
