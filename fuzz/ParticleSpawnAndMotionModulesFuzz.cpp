// Particle modules come from game data: read the stored forms of the spawn and motion modules from the bytes, in
// the order a particle system stores them, in either byte order (first byte), run each module's consistency
// check as the system does, hold the clamped values to the ranges the simulation relies on, then count and start
// particles from them as the update does.
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
struct SpawnAndMotionModules
{
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
};

template <typename Module, typename Reader> void ReadModule(Reader& reader, Module& module, const char* name)
{
    reader.Transfer(module, name);
    module.CheckConsistency();
}

template <typename Reader> void ReadAll(Reader& reader, SpawnAndMotionModules& modules)
{
    ReadModule(reader, modules.initial, "InitialModule");
    ReadModule(reader, modules.shape, "ShapeModule");
    ReadModule(reader, modules.emission, "EmissionModule");
    ReadModule(reader, modules.velocity, "VelocityModule");
    ReadModule(reader, modules.inheritVelocity, "InheritVelocityModule");
    ReadModule(reader, modules.force, "ForceModule");
    ReadModule(reader, modules.externalForces, "ExternalForcesModule");
    ReadModule(reader, modules.clampVelocity, "ClampVelocityModule");
    modules.inheritVelocity.AdoptOlderInheritVelocity(modules.initial.inheritVelocity);
}

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// What later code divides by or indexes with.
void CheckRanges(SpawnAndMotionModules& modules)
{
    const ShapeModule& shape = modules.shape;
    Require(shape.type >= 0 && shape.type <= ShapeModule::kLastShapeType);
    Require(shape.placementMode >= 0 && shape.placementMode <= ShapeModule::kLastPlacementMode);
    Require(shape.radius >= 0.01f && shape.angle >= 0.0f && shape.angle <= 90.0f);
    Require(shape.arc >= 0.0f && shape.arc <= 360.0f);
    Require(shape.length >= 0.0f && shape.boxX >= 0.0f && shape.boxY >= 0.0f && shape.boxZ >= 0.0f);
    EmissionModule& emission = modules.emission;
    Require(emission.m_BurstCount <= EmissionModule::kMaxBursts);
    for (int index = 0; index < emission.m_BurstCount; ++index)
        Require(emission.time[index] >= 0.0f && emission.cntmax[index] >= emission.cnt[index]);
    Require(emission.rate.scalar >= 0.0f);
    const InitialModule& initial = modules.initial;
    Require(initial.startLifetime.scalar >= 0.05f && initial.startLifetime.scalar <= 100000.0f);
    Require(initial.startSize.scalar >= 0.0f && initial.maxNumParticles >= 0);
    Require(initial.randomizeRotationDirection >= 0.0f && initial.randomizeRotationDirection <= 1.0f);
    Require(modules.clampVelocity.dampen >= 0.0f && modules.clampVelocity.dampen <= 1.0f);

    // The curves the update evaluates per particle.
    float sink = 0.0f;
    for (MinMaxCurve* curve :
         {&modules.initial.startLifetime, &modules.initial.startSpeed, &modules.emission.rate, &modules.velocity.x,
          &modules.force.y, &modules.inheritVelocity.m_Curve, &modules.clampVelocity.magnitude})
        for (float time : {0.0f, 0.5f, 1.0f})
            sink += curve->ValueAt(time, 0.25f);
    volatile float keep = sink;
    (void)keep;
}

// Counts stay within what a block can hold plus the bursts of two windows, and the start paths write only the
// particles of the block, whatever the stored values.
void CountAndStart(SpawnAndMotionModules& modules, bool localSimulation)
{
    ParticleSystemSettings settings;
    settings.moveWithTransform = localSimulation;
    ParticleRuntimeState state;
    state.emitterVelocity = Vector3f(1.0f, 2.0f, 2.0f);
    EmissionModule& emission = modules.emission;
    constexpr uint32_t kMostBurstParticles = 2u * EmissionModule::kMaxBursts * 65535u;
    const float windows[][2] = {{0.0f, 0.1f}, {4.9f, 0.1f}, {1.0f, 1.0f}, {-1.0f, 5.0f}};
    float spacing = 0.0f;
    float remainder = 0.0f;
    for (const auto& window : windows) {
        const EmissionCounts counts = emission.CountParticlesToEmit(
            spacing, remainder, emission.random, state.emitterVelocity, window[0], window[1], 0.1f, settings.lengthInSec);
        Require(counts.rateCount <= ParticleArrays::kMaxParticleCount);
        Require(counts.total - counts.rateCount <= kMostBurstParticles);
        Require(remainder >= 0.0f && remainder < 1.0f);
    }

    ParticleArrays particles;
    Require(particles.EnableAngularVelocity() && particles.Enable3DRotation() && particles.EnableEmitterVelocity() &&
            particles.EnableAxisOfRotation() && particles.SetEmitAccumulatorCount(2));
    Require(particles.Resize(8));
    Matrix4x4f emissionMatrix;
    emissionMatrix.SetIdentity();
    // The first two zeroed, the other six started.
    for (uint32_t n = 0; n < 2; ++n) {
        particles.position[n] = particles.velocity[n] = particles.animatedVelocity[n] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.angularVelocity[n] = particles.angularVelocityX[n] = particles.angularVelocityY[n] = 0.0f;
    }
    modules.initial.StartAtMatrix(settings, state, particles, emissionMatrix, 2, 0.5f);
    const ProceduralEmission batch{0.5f, 0.1f, 0.5f, 0.05f, 16, 8};
    modules.initial.StartBatch(settings, state, particles, batch, false);
    Require(particles.GetParticleCount() <= 8 + batch.count && particles.HasConsistentChannels());
    modules.initial.Update(settings, state, particles, 0, particles.GetParticleCount(), 0.02f, true);
    ParticleSystemParticle records[4];
    modules.initial.FillEmitRecords(emissionMatrix, EmitOverrides(), records, 4, particles);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    dynamic_array<uint8_t> buffer;
    buffer.assign(data + 1, data + size);
    MemoryCacheReader cache(buffer);
    SpawnAndMotionModules modules;
    if (swapped) {
        SwappedBinaryStreamReader reader(0);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        ReadAll(reader, modules);
        reader.GetCache().End();
    } else {
        BinaryStreamReader reader(0);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        ReadAll(reader, modules);
        reader.GetCache().End();
    }
    CheckRanges(modules);
    CountAndStart(modules, (data[0] & 2) != 0);
    return 0;
}
