#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

// Base of the modules of a particle system: the enabled flag, stored first in every module, and a virtual
// destructor so that the system can own its modules through the base.
class ParticleModule
{
public:
    explicit ParticleModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleModule() = default;

    // "enabled" (one byte), then the stream aligned to 4. Data without the field keeps the module's default.
    template <typename TransferFunction> void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

// Per-particle random values: the first outputs of a generator seeded with the particle's seed plus the module's
// own offset, so a particle keeps its value for life and modules (and axes) draw independently.

// The first output of a generator seeded with seed, without stepping one: the fourth seed word is
// seed * 1812433253^3 + (1812433253^2 + 1812433253 + 1).
// Both always inlined: they sit in the per-particle loops of every module.
__attribute__((always_inline)) inline uint32_t SeededRandomFirstOutput(uint32_t seed)
{
    const uint32_t w = seed * 1790253981u + 1900727103u;
    const uint32_t t = seed ^ (seed << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

// In [0, 1], both ends reachable: the low 23 bits over 8388607.
__attribute__((always_inline)) inline float SeededRandom01(uint32_t seed)
{
    return static_cast<float>(SeededRandomFirstOutput(seed) & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// Bits 15 to 22 of the first output.
inline uint8_t SeededRandomByte(uint32_t seed)
{
    return static_cast<uint8_t>(SeededRandomFirstOutput(seed) >> 15);
}

// Three successive outputs scaled as SeededRandom01; x equals SeededRandom01 (seed).
Vector3f SeededRandomVector3(uint32_t seed);

// The matrix that carries a module's values into the simulation space; false (and the identity) when the module
// and the simulation share a space.
bool SelectModuleSpaceMatrix(bool simulationInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                             const Matrix4x4f& worldToLocal, Matrix4x4f& matrix);
// Into the simulation space first, back second: (localToWorld, worldToLocal) for a world-space simulation,
// (worldToLocal, localToWorld) for a local one; false with identities when the spaces agree.
bool SelectModuleSpaceMatrices(bool simulationInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& localToWorld,
                               const Matrix4x4f& worldToLocal, Matrix4x4f& first, Matrix4x4f& second);

// value * scale + offset maps min to 0 and max to 1; min equal to max gives an infinite scale.
struct ScaleOffset
{
    float scale;
    float offset;
};
ScaleOffset RangeToScaleOffset(float min, float max);

// The seed of a system or module whose configured seed is 0: a process-wide counter, 4920 on the first call.
// Main thread only.
uint32_t NextAutomaticRandomSeed();

// The configured seed, or the next automatic one when it is 0.
inline uint32_t ConfiguredOrAutomaticSeed(uint32_t seed)
{
    return seed != 0 ? seed : NextAutomaticRandomSeed();
}
