#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Particles/Modules/InitialModuleInternal.h"
#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {
// Set from whichever update job first falls back to the default gravity.
std::atomic<bool> g_DefaultGravityWarned{false};

const Vector3f kZero(0.0f, 0.0f, 0.0f);
const Vector3f kForward(0.0f, 0.0f, 1.0f);

// The four sequential draws every new particle takes, in their fixed order.
struct StartDraws
{
    uint32_t colorFactor;
    float size;
    float lifetime;
    float rotation;
};

// A generator's state copied out for a run of draws: a batch keeps it in registers and stores it back once. Next
// is XorShiftRandom::Next's step, so the sequence is the generator's own.
class LocalRandom
{
public:
    explicit LocalRandom(XorShiftRandom& random) : m_Random(random), m_State(random.GetState()) {}
    ~LocalRandom() { m_Random.SetState(m_State); }
    LocalRandom(const LocalRandom&) = delete;
    LocalRandom& operator=(const LocalRandom&) = delete;

    __attribute__((always_inline)) uint32_t Next()
    {
        const uint32_t t = m_State.x ^ (m_State.x << 11);
        m_State.x = m_State.y;
        m_State.y = m_State.z;
        m_State.z = m_State.w;
        m_State.w = m_State.w ^ (m_State.w >> 19) ^ t ^ (t >> 8);
        return m_State.w;
    }
    // XorShiftRandom::GetFloat's value.
    __attribute__((always_inline)) float GetFloat()
    {
        return static_cast<float>(static_cast<float>(Next() & 0x7FFFFFu) * 1.1920930376163597e-7);
    }

private:
    XorShiftRandom& m_Random;
    XorShiftRandom::State m_State;
};

__attribute__((always_inline)) inline StartDraws DrawStartValues(LocalRandom& random)
{
    StartDraws draws;
    draws.colorFactor = (random.Next() >> 15) & 0xFFu;
    draws.size = random.GetFloat();
    draws.lifetime = random.GetFloat();
    draws.rotation = random.GetFloat();
    return draws;
}

// A start value within one batch: its normalized time is the batch's, so only a value blended by the particle's
// draw varies; any other is worked out once. The scalar state alone is taken as fixed: it returns the scalar
// exactly, where a curve read through a blend of equal forms can round differently per draw.
class BatchValue
{
public:
    BatchValue(MinMaxCurve& curve, float time)
        : m_Curve(curve), m_Time(time), m_Fixed(curve.minMaxState == MinMaxCurveState::ScalarValue),
          m_Value(curve.scalar)
    {
    }
    __attribute__((always_inline)) float At(float draw) const
    {
        return m_Fixed ? m_Value : m_Curve.ValueAt(m_Time, draw);
    }

private:
    MinMaxCurve& m_Curve;
    float m_Time;
    bool m_Fixed;
    float m_Value;
};

// A value not above floor (NaN included) becomes floor.
float RaisedTo(float value, float floor)
{
    return value > floor ? value : floor;
}

float NotBelowZero(float value)
{
    return RaisedTo(value, 0.0f);
}

// What both start paths write for one particle besides its rotation.
struct BirthValues
{
    Vector3f position;
    Vector3f velocity;
    float lifetimePercent;
    float invStartLifetime;
    float size;
    PackedColor32 color;
};

__attribute__((always_inline)) inline void WriteBirth(ParticleArrays& particles, uint32_t n, const BirthValues& birth,
                                                      const Vector3f& emitterVelocity)
{
    particles.position[n] = birth.position;
    particles.velocity[n] = birth.velocity;
    particles.animatedVelocity[n] = kZero;
    particles.invStartLifetime[n] = birth.invStartLifetime;
    particles.lifetimePercent[n] = birth.lifetimePercent;
    particles.size[n] = birth.size;
    if (particles.HasAngularVelocity()) {
        particles.angularVelocity[n] = 0.0f;
        if (particles.Has3DRotation()) {
            particles.angularVelocityX[n] = 0.0f;
            particles.angularVelocityY[n] = 0.0f;
        }
    }
    if (particles.HasEmitterVelocity())
        particles.emitterVelocity[n] = emitterVelocity;
    particles.color[n] = birth.color;
    if (particles.HasAxisOfRotation())
        particles.axisOfRotation[n] = kForward;
    for (int k = 0; k < particles.GetEmitAccumulatorCount(); ++k)
        particles.emitAccumulator[k][n] = 0.0f;
}
} // namespace

void ResetDefaultGravityWarningForTests()
{
    g_DefaultGravityWarned.store(false);
}

InitialModule::InitialModule()
    : ParticleModule(true), randomizeRotationDirection(0.0f), gravityModifier(0.0f), inheritVelocity(0.0f),
      maxNumParticles(1000), rotation3D(false), random(0)
{
}

void InitialModule::CheckConsistency()
{
    ClampStoredValue(startLifetime.scalar, 0.05f, 100000.0f);
    startLifetime.RebuildCubicForm();
    RaiseScalarToZeroAndRebuild(startSize);
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    ClampStoredValue(randomizeRotationDirection, 0.0f, 1.0f);
}

void InitialModule::ResetSeed(const ParticleSystemSettings& settings)
{
    random.SetSeed(ConfiguredOrAutomaticSeed(settings.randomSeed));
}

void InitialModule::ReadSceneGravity(ParticleRuntimeState& state) const
{
    if (gravityModifier == 0.0f)
        return;
    if (PhysicsModuleInterface* physics = GetPhysicsModuleInterface()) {
        state.sceneGravity = physics->GetGravity();
        return;
    }
    state.sceneGravity = Vector3f(0.0f, -9.81f, 0.0f);
    if (!g_DefaultGravityWarned.exchange(true))
        ORBEL_WARNING("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value for gravity. Disable stripping in Player Settings to fix this.");
}

Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings, const ParticleRuntimeState& state) const
{
    if (gravityModifier == 0.0f)
        return kZero;
    Vector3f gravity = state.sceneGravity * gravityModifier;
    if (settings.moveWithTransform)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

void InitialModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                           ParticleArrays& particles, uint32_t from, uint32_t to, float dt,
                           bool clearAngularVelocity) const
{
    to = std::min(to, particles.GetParticleCount());
    const Vector3f gravityStep = GetGravity(settings, state) * dt;
    if (SqrMagnitude(gravityStep) > 1e-8f)
        for (uint32_t n = from; n < to; ++n)
            particles.velocity[n] += gravityStep;
    for (uint32_t n = from; n < to; ++n)
        particles.animatedVelocity[n] = kZero;
    if (!clearAngularVelocity || !particles.HasAngularVelocity())
        return;
    for (uint32_t n = from; n < to; ++n)
        particles.angularVelocity[n] = 0.0f;
    if (particles.Has3DRotation())
        for (uint32_t n = from; n < to; ++n) {
            particles.angularVelocityX[n] = 0.0f;
            particles.angularVelocityY[n] = 0.0f;
        }
}

void InitialModule::StartAtMatrix(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                  ParticleArrays& particles, const Matrix4x4f& emissionMatrix, uint32_t first,
                                  float time)
{
    const float t = time / settings.lengthInSec;
    BirthValues birth;
    birth.position = emissionMatrix.GetPosition();
    const Vector3f axis = emissionMatrix.MultiplyVector3(kForward);
    const float axisLength = Magnitude(axis);
    birth.velocity = axisLength > 1e-5f ? axis / axisLength : kZero;
    birth.lifetimePercent = 0.0f;
    const uint32_t count = particles.GetParticleCount();
    LocalRandom local(random);
    for (uint32_t n = first; n < count; ++n) {
        const StartDraws draws = DrawStartValues(local);
        birth.color = startColor.ColorAt(t, draws.colorFactor);
        birth.size = NotBelowZero(startSize.ValueAt(t, draws.size));
        const float lifetime = RaisedTo(startLifetime.ValueAt(t, draws.lifetime), 1e-5f);
        birth.invStartLifetime = 1.0f / lifetime;
        particles.randomSeed[n] = local.Next();
        const float sign = RotationDirectionSign(particles.randomSeed[n], randomizeRotationDirection);
        WriteBirth(particles, n, birth, state.emitterVelocity);
        particles.rotation[n] = startRotation.ValueAt(t, draws.rotation) * sign;
        if (particles.Has3DRotation()) {
            particles.rotationX[n] = rotation3D ? startRotationX.ValueAt(t, draws.rotation) * sign : 0.0f;
            particles.rotationY[n] = rotation3D ? startRotationY.ValueAt(t, draws.rotation) * sign : 0.0f;
        }
    }
}

void InitialModule::StartBatch(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                               ParticleArrays& particles, const ProceduralEmission& batch, bool withMotion)
{
    const float t = batch.emissionTime / settings.lengthInSec;
    Matrix4x4f emissionMatrix;
    emissionMatrix.SetIdentity();
    if (!settings.moveWithTransform)
        emissionMatrix = state.localToWorld;
    const Vector3f startPosition = emissionMatrix.GetPosition();
    // Not normalized: the emitter's z scale carries into the start speed.
    const Vector3f startDirection = emissionMatrix.MultiplyVector3(kForward);
    const Vector3f g = withMotion ? GetGravity(settings, state) : kZero;

    // Reserve clamps to the largest block; the sum is taken wide so a huge batch cannot wrap it.
    const uint64_t wanted = uint64_t(particles.GetParticleCount()) + batch.count;
    const uint64_t rounded = (wanted + kReserveGranule - 1) / kReserveGranule * kReserveGranule;
    particles.Reserve(static_cast<uint32_t>(std::min<uint64_t>(rounded, ParticleArrays::kMaxParticleCount)));

    // The whole batch's room at once (every channel resized per particle would cost more than the particle), cut
    // back to the living ones after; a refused resize starts none.
    const uint32_t first = particles.GetParticleCount();
    const uint64_t room = std::min<uint64_t>(batch.count, ParticleArrays::kMaxParticleCount - first);
    if (!particles.Resize(first + static_cast<uint32_t>(room)))
        return;
    const bool colorVaries = startColor.minMaxState == MinMaxGradientState::RandomBetweenColors ||
                             startColor.minMaxState == MinMaxGradientState::RandomBetweenGradients;
    const PackedColor32 fixedColor = startColor.ColorAt(t, 0);
    const BatchValue size(startSize, t);
    const BatchValue lifetimeValue(startLifetime, t);
    const BatchValue speed(startSpeed, t);
    // Whatever rotation3D says: the storage may hold three axes for a rotation module's sake.
    const bool threeAxes = particles.Has3DRotation();
    const BatchValue rotationZ(startRotation, t);
    const BatchValue rotationX(startRotationX, t);
    const BatchValue rotationY(startRotationY, t);
    LocalRandom local(random);
    uint32_t n = first;
    for (uint32_t k = 0; k < room; ++k) {
        const StartDraws draws = DrawStartValues(local);
        const float ageAtBirth =
            k < batch.spacedCount ? batch.age + (float(k) + batch.emitRemainder) * batch.emitSpacing : batch.age;
        const float lifetime = NotBelowZero(lifetimeValue.At(draws.lifetime));
        const float remaining = lifetime - ageAtBirth;
        // Already dead at its birth: its draws stay taken, but it gets no seed.
        if (!(remaining > 0.0f))
            continue;
        const uint32_t seed = local.Next();
        particles.randomSeed[n] = seed;
        // Made afresh for each particle, so that it lives in registers.
        BirthValues birth;
        birth.position = startPosition;
        birth.velocity = startDirection;
        birth.color = colorVaries ? startColor.ColorAt(t, draws.colorFactor) : fixedColor;
        birth.size = NotBelowZero(size.At(draws.size));
        birth.invStartLifetime = 1.0f / lifetime;
        birth.lifetimePercent = (1.0f - birth.invStartLifetime * remaining) * 100.0f;
        if (withMotion)
            MoveSinceBirth(startPosition, startDirection * speed.At(SeededRandom01(seed + kStartSpeedSeedOffset)), g,
                           ageAtBirth, birth.position, birth.velocity);
        WriteBirth(particles, n, birth, state.emitterVelocity);
        const float z = rotationZ.At(draws.rotation);
        const float x = threeAxes ? rotationX.At(draws.rotation) : 0.0f;
        const float y = threeAxes ? rotationY.At(draws.rotation) : 0.0f;
        // No turn has no way to point: the seeded direction is drawn only for a rotation.
        const float sign =
            z != 0.0f || x != 0.0f || y != 0.0f ? RotationDirectionSign(seed, randomizeRotationDirection) : 1.0f;
        particles.rotation[n] = z * sign;
        if (threeAxes) {
            particles.rotationX[n] = x * sign;
            particles.rotationY[n] = y * sign;
        }
        ++n;
    }
    // Shrinking needs no memory.
    static_cast<void>(particles.Resize(n));
}

void InitialModule::FillEmitRecords(const Matrix4x4f& emissionMatrix, const EmitOverrides& overrides,
                                    ParticleSystemParticle* records, uint32_t count, const ParticleArrays& particles)
{
    if (records == nullptr)
        return;
    ParticleSystemParticle* const end = records + count;
    // One value at a time over every record, so the draws come in a fixed order whatever the count.
    auto forEach = [records, end](auto&& fill) {
        for (ParticleSystemParticle* record = records; record != end; ++record)
            fill(*record);
    };
    if (!overrides.position)
        forEach([&](ParticleSystemParticle& r) { r.position = emissionMatrix.GetPosition(); });
    if (!overrides.velocity)
        forEach([&](ParticleSystemParticle& r) { r.velocity = emissionMatrix.MultiplyVector3(kForward); });
    if (!overrides.axisOfRotation && particles.HasAxisOfRotation())
        forEach([](ParticleSystemParticle& r) { r.axisOfRotation = kForward; });
    if (!overrides.rotation)
        forEach([&](ParticleSystemParticle& r) {
            const float z = startRotation.ValueAt(0.0f, random.GetFloat());
            r.rotationX = 0.0f;
            r.rotationY = 0.0f;
            r.rotation = z;
            // With 3D rotation the first draw's z is replaced by a fourth draw; the first still advances the
            // sequence, which later values depend on.
            if (particles.Has3DRotation()) {
                r.rotationX = startRotationX.ValueAt(0.0f, random.GetFloat());
                r.rotationY = startRotationY.ValueAt(0.0f, random.GetFloat());
                r.rotation = startRotation.ValueAt(0.0f, random.GetFloat());
            }
        });
    if (!overrides.angularVelocity)
        forEach([](ParticleSystemParticle& r) {
            r.angularVelocityX = 0.0f;
            r.angularVelocityY = 0.0f;
            r.angularVelocity = 0.0f;
        });
    if (!overrides.startSize)
        forEach([&](ParticleSystemParticle& r) { r.size = NotBelowZero(startSize.ValueAt(0.0f, random.GetFloat())); });
    if (!overrides.startColor)
        forEach([&](ParticleSystemParticle& r) { r.color = startColor.ColorAt(0.0f, (random.Next() >> 15) & 0xFFu); });
    if (!overrides.randomSeed)
        forEach([&](ParticleSystemParticle& r) { r.randomSeed = random.Next(); });
    if (!overrides.startLifetime)
        forEach([&](ParticleSystemParticle& r) {
            r.startLifetime = RaisedTo(startLifetime.ValueAt(0.0f, random.GetFloat()), 1e-5f);
            r.remainingLifetime = r.startLifetime;
        });
    else
        forEach([](ParticleSystemParticle& r) { r.remainingLifetime = r.startLifetime; });
}
