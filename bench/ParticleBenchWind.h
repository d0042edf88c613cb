#pragma once

// The particle benchmark's wind: the spray in world space under a directional and a spherical wind zone, its emitter
// swaying along x so that it inherits a changing current velocity (mode 1, constant fraction), and those two passes
// written plainly over the same samples for the plain loop.
#include "bench/ParticleBenchSpray.h"

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

namespace particlebench {
constexpr float kInheritedFraction = 0.8f;

// The emitter's x in frame n: a sway of 0.5 m over about 90 frames, a period of no whole number of frames, so
// that no count of timed frames brings the plain loop's particles back to where they were.
inline float SwayAt(uint64_t frame)
{
    return 0.5f * std::sin(float(frame) * 0.07f);
}

inline WindZone& MakeBenchWindZone(int mode, const Vector3f& position, float yawDegrees, float main, float radius)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
    Transform& transform = *gameObject->QueryTransform();
    transform.SetPosition(position);
    const float half = yawDegrees * 3.14159265f / 360.0f;
    transform.SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    WindZone& zone = *static_cast<WindZone*>(gameObject->FindComponentExactClass(WindZone::kClassID));
    zone.m_Mode = mode;
    zone.m_Radius = radius;
    zone.m_WindMain = main;
    zone.m_WindPulseMagnitude = 0.0f;
    return zone;
}

// A breeze along +x and a pull toward a point above the spray that reaches all of it; the system in world space with
// both modules on.
inline void EnableSprayWind(ParticleSystem& system)
{
    WindZoneList::Initialize();
    MakeBenchWindZone(WindZone::kDirectional, Vector3f(0, 0, 0), 90.0f, 0.5f, 20.0f);
    MakeBenchWindZone(WindZone::kSpherical, Vector3f(0, 3, 0), 0.0f, 2.0f, 50.0f);
    system.SetSimulationSpace(1);
    system.GetExternalForcesModule().enabled = true;
    InheritVelocityModule& inherit = system.GetInheritVelocityModule();
    inherit.enabled = true;
    inherit.m_Mode = 1;
    SetMotionCurve(inherit.m_Curve, MinMaxCurveState::ScalarValue, kInheritedFraction, 1.0f, 1.0f);
}

// The two passes for one particle, in their order (inherited velocity, then the wind), over the samples the system
// gathered: the current emitter velocity times the constant fraction onto the animated velocity, the breeze and the
// pull onto the velocity.
class PlainSprayWind
{
public:
    PlainSprayWind(const WindZoneSample& breeze, const WindZoneSample& pull)
        : m_Push(breeze.direction * (breeze.strength * kFrameTime)), m_Centre(pull.position),
          m_InverseRadius(1.0f / pull.radius), m_PullStep(pull.strength * kFrameTime)
    {
    }

    void SetEmitterVelocity(const Vector3f& velocity) { m_Inherited = velocity * kInheritedFraction; }

    void operator()(ParticleArrays& p, uint32_t i) const
    {
        p.animatedVelocity[i] += m_Inherited;
        p.velocity[i] += m_Push;
        const Vector3f d = m_Centre - p.position[i];
        const float distance = Magnitude(d);
        const Vector3f n = distance > 0.00001f ? d / distance : Vector3f(0.0f, 0.0f, 0.0f);
        const float f = std::clamp(distance * m_InverseRadius, 0.0f, 1.0f);
        p.velocity[i] += n * (m_PullStep * (1.0f - f * f));
    }

private:
    Vector3f m_Push;
    Vector3f m_Centre;
    float m_InverseRadius;
    float m_PullStep;
    Vector3f m_Inherited{0.0f, 0.0f, 0.0f};
};

// The mean x velocity: the breeze's push shows there (the sway averages out).
inline double MeanVelocityX(const ParticleArrays& p)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < p.GetParticleCount(); ++i)
        sum += p.velocity[i].x;
    return p.GetParticleCount() ? sum / p.GetParticleCount() : 0.0;
}
} // namespace particlebench
