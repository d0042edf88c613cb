#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemSettings;

// One wind zone as a system's update sees it, in world space: the zone's forward axis as its matrix carries it
// (scale included, not normalized), its mode and radius, and its pulsed strength.
struct WindZoneSample
{
    Vector3f position;
    Vector3f direction;
    int32_t mode;
    float radius;
    float strength;
};

// Lets the scene's wind zones push the particles.
class ExternalForcesModule : public ParticleModule
{
public:
    static const char* GetTypeString() { return "ExternalForcesModule"; }

    ExternalForcesModule() : ParticleModule(false), multiplier(1.0f) {}

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
    // Every stored value is usable as it is.
    void CheckConsistency() {}

    // Main thread, before the update job: one sample per listed wind zone is allocated, then filled in list order
    // at timeSinceLevelLoad. The job reads only the samples: scripts may move or destroy zones while it runs.
    static void AllocateWindZones(ParticleRuntimeState& state);
    static void GatherWindZones(ParticleRuntimeState& state, float timeSinceLevelLoad);
    // After the job, always.
    static void FreeWindZones(ParticleRuntimeState& state);
    // Adds each sample's wind x deltaTime to the velocities of particles [first, end).
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, float deltaTime) const;

    // Factor on every wind zone's strength.
    float multiplier;
};
