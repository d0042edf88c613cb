#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cmath>
#include <cstdint>

class ParticleArrays;
struct ParticleRuntimeState;
struct ParticleSystemParticle;
struct ParticleSystemSettings;
struct ProceduralEmission;

// Which values of a script emission's record the script set itself; the module fills the others.
struct EmitOverrides
{
    bool position = false;
    bool velocity = false;
    bool axisOfRotation = false;
    bool rotation = false;
    bool angularVelocity = false;
    bool startSize = false;
    bool startColor = false;
    bool randomSeed = false;
    bool startLifetime = false;
};

// Per-particle seed offsets: the direction of rotation (shared with the rotation modules, so a particle keeps one
// direction for its start rotation and its spin) and the start speed, which the emission driver applies.
constexpr uint32_t kRotationDirectionSeedOffset = static_cast<uint32_t>(-13913692);
constexpr uint32_t kStartSpeedSeedOffset = static_cast<uint32_t>(-1767223837);

// -1 when the particle's direction value is at most randomizeRotationDirection, else +1.
inline float RotationDirectionSign(uint32_t particleSeed, float randomizeRotationDirection)
{
    return SeededRandom01(particleSeed + kRotationDirectionSeedOffset) <= randomizeRotationDirection ? -1.0f : 1.0f;
}

// A closed-form particle's place and velocity from its start place and start velocity under gravity g over its
// age; an age that is not finite counts as 0.
__attribute__((always_inline)) inline void MoveSinceBirth(const Vector3f& startPosition, const Vector3f& startVelocity,
                                                          const Vector3f& g, float age, Vector3f& position,
                                                          Vector3f& velocity)
{
    const float tau = std::isfinite(age) ? age : 0.0f;
    position = startPosition + (startVelocity * tau + g * (tau * tau * 0.5f));
    velocity = startVelocity + g * tau;
}

// The start values of new particles and the settings every particle keeps for life; always in use.
class InitialModule : public ParticleModule
{
public:
    static constexpr int kLayoutVersion = 2;
    static const char* GetTypeString() { return "InitialModule"; }

    InitialModule();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings stored values into range; run after every transfer.
    void CheckConsistency();

    // From the system's seed, or the next automatic seed when it is 0.
    void ResetSeed(const ParticleSystemSettings& settings);
    // Main thread, before an update or an emission: copies the scene gravity into the state (physics may change
    // it while update jobs run). Without the physics module a default gravity is used and a warning given once
    // per process. Nothing is asked while gravityModifier is 0.
    void ReadSceneGravity(ParticleRuntimeState& state) const;
    // The state's scene gravity times gravityModifier, in simulation space.
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleRuntimeState& state) const;
    // One step over [from, to): gravity into the velocities, animated velocities cleared, and the angular
    // velocities too when clearAngularVelocity (a rotation module adds them afresh every step).
    void Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, ParticleArrays& particles,
                uint32_t from, uint32_t to, float dt, bool clearAngularVelocity) const;
    // Start values of the particles [first, count) the caller appended, born at time (loop seconds) at the
    // emission matrix heading along its z axis.
    void StartAtMatrix(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                       ParticleArrays& particles, const Matrix4x4f& emissionMatrix, uint32_t first, float time);
    // Appends and starts the particles of one closed-form batch; particles already dead at their birth age are
    // not created. withMotion also gives them their start speed and gravity since birth (MoveSinceBirth), for a
    // batch no shape places.
    void StartBatch(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                    ParticleArrays& particles, const ProceduralEmission& batch, bool withMotion);
    // Fills the values of count script records that overrides leaves to the module, one value after another.
    void FillEmitRecords(const Matrix4x4f& emissionMatrix, const EmitOverrides& overrides,
                         ParticleSystemParticle* records, uint32_t count, const ParticleArrays& particles);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection;
    float gravityModifier;
    // Only older data (layout 1) stores it; the system turns it into the InheritVelocityModule after reading.
    float inheritVelocity;
    int32_t maxNumParticles;
    bool rotation3D;
    // Sequential generator for start values; not stored.
    XorShiftRandom random;
};

template <typename TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kLayoutVersion);
    // The module is always in use: data without the flag reads as on and writing always stores on.
    enabled = true;
    TransferEnabled(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(gravityModifier, "gravityModifier");
    if (transfer.IsStoredVersionAtMost(1))
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
}
