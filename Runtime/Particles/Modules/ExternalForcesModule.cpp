#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Terrain/Wind/WindZone.h"

#include <algorithm>
#include <cmath>

namespace {
// Below this distance from a spherical zone's centre a particle has no direction to it.
constexpr float kMinCentreDistance = 0.00001f;

float SqrDistanceToBox(const Vector3f& point, const Vector3f& lo, const Vector3f& hi)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float below = lo[axis] - point[axis];
        const float above = point[axis] - hi[axis];
        const float outside = std::max(std::max(below, above), 0.0f);
        sum += outside * outside;
    }
    return sum;
}

void AddSphericalWind(const Vector3f& centre, float radius, float strengthStep, ParticleArrays& particles,
                      uint32_t first, uint32_t end)
{
    const float inverseRadius = 1.0f / radius;
    for (uint32_t i = first; i < end; ++i) {
        const Vector3f d = centre - particles.position[i];
        const float distance = Magnitude(d);
        const Vector3f n = distance > kMinCentreDistance ? d / distance : Vector3f(0.0f, 0.0f, 0.0f);
        const float f = std::clamp(distance * inverseRadius, 0.0f, 1.0f);
        particles.velocity[i] += n * (strengthStep * (1.0f - f * f));
    }
}
} // namespace

void ExternalForcesModule::AllocateWindZones(ParticleRuntimeState& state)
{
    FreeWindZones(state);
    const WindZoneList* list = WindZoneList::Get();
    const int32_t count = list ? list->GetCount() : 0;
    if (count <= 0)
        return;
    void* block = AllocateWithOptions(sizeof(WindZoneSample) * static_cast<size_t>(count), 16, kMemTempAlloc,
                                      kMemoryOptionsReturnNullOnFailure, __FILE__, __LINE__);
    if (!block)
        return;
    state.windZones = static_cast<WindZoneSample*>(block);
    state.windZoneCapacity = count;
}

void ExternalForcesModule::GatherWindZones(ParticleRuntimeState& state, float timeSinceLevelLoad)
{
    state.windZoneCount = 0;
    const WindZoneList* list = WindZoneList::Get();
    if (!list || !state.windZones)
        return;
    const float t = timeSinceLevelLoad * kPi;
    // Never past the samples counted at allocation.
    list->ForEach([&state, t](const WindZone& zone) {
        if (state.windZoneCount >= state.windZoneCapacity)
            return false;
        const GameObject* gameObject = zone.GetGameObjectPtr();
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        if (!transform)
            return true;
        WindZoneSample& sample = state.windZones[state.windZoneCount++];
        sample.position = transform->GetPosition();
        sample.direction = transform->GetLocalToWorldMatrix().GetAxisZ();
        sample.mode = zone.m_Mode;
        sample.radius = zone.m_Radius;
        const float phase = zone.m_WindPulseFrequency * t;
        const float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f;
        sample.strength = zone.m_WindMain * (1.0f + pulse * zone.m_WindPulseMagnitude);
        return true;
    });
}

void ExternalForcesModule::FreeWindZones(ParticleRuntimeState& state)
{
    if (state.windZones)
        FreeWithLabel(state.windZones, kMemTempAlloc);
    state.windZones = nullptr;
    state.windZoneCount = 0;
    state.windZoneCapacity = 0;
}

void ExternalForcesModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                  ParticleArrays& particles, uint32_t first, uint32_t end, float deltaTime) const
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || !state.windZones)
        return;
    const bool local = settings.moveWithTransform;
    const Vector3f& lo = state.boundsMin;
    const Vector3f& hi = state.boundsMax;
    const int32_t count = std::min(state.windZoneCount, state.windZoneCapacity);
    for (int32_t zone = 0; zone < count; ++zone) {
        const WindZoneSample& sample = state.windZones[zone];
        const Vector3f position = local ? state.worldToLocal.MultiplyPoint3(sample.position) : sample.position;
        const Vector3f direction = local ? state.worldToLocal.MultiplyVector3(sample.direction) : sample.direction;
        const float strengthStep = sample.strength * multiplier * deltaTime;
        if (sample.mode == 0) {
            const Vector3f push = direction * strengthStep;
            for (uint32_t i = first; i < end; ++i)
                particles.velocity[i] += push;
        } else if (sample.mode == 1) {
            // A radius of 0, below 0 or NaN reaches nothing, and is never divided by.
            if (!(sample.radius > 0.0f))
                continue;
            if (!(SqrDistanceToBox(position, lo, hi) < sample.radius * sample.radius))
                continue;
            AddSphericalWind(position, sample.radius, strengthStep, particles, first, end);
        }
    }
}
