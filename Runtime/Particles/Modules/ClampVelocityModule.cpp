#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace {
// The per-particle factors are drawn from the seed plus this (wrapping).
constexpr uint32_t kClampSeedOffset = 322376503u;
// Slower totals have no direction: they end at rest.
constexpr float kMinSpeed = 0.00001f;

// The speed a step leaves of s over the limit: the excess shrinks by the dampen factor.
inline float Dampened(float speed, float limit, float dampenFactor)
{
    return (1.0f - dampenFactor) * speed + dampenFactor * limit;
}
} // namespace

void ClampVelocityModule::CheckConsistency()
{
    ClampStoredValue(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
        RaiseScalarToZeroAndRebuild(*limit);
}

void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                 ParticleArrays& particles, uint32_t first, uint32_t end, float deltaTime)
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    // Normalized to 1/30 s so that the pull does not depend on the frame rate; a step of 0 pulls nothing.
    const float kept = std::pow(1.0f - dampen, 30.0f * deltaTime);
    const float dampenFactor = 1.0f - kept;
    // No dampen or no time: nothing changes, not even a resting particle's velocity.
    if (!(dampenFactor > 0.0f))
        return;
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();

    if (!separateAxis) {
        // One choice per call: a shared scalar, a blend or the max of the cubic forms, or the curves.
        const bool scalar = magnitude.minMaxState == MinMaxCurveState::ScalarValue;
        const bool blend = magnitude.hasCubicForm && magnitude.UsesMinCurve();
        const bool maxCubic = magnitude.hasCubicForm;
        for (uint32_t i = first; i < end; ++i) {
            const Vector3f total = velocity[i] + animated[i];
            const float speed = Magnitude(total);
            if (!(speed > kMinSpeed)) {
                // At rest, or a NaN that is left as it is rather than spread.
                if (!std::isnan(speed))
                    velocity[i] = -animated[i];
                continue;
            }
            float limit;
            if (scalar) {
                limit = magnitude.scalar;
            } else {
                const float age = particles.lifetimePercent[i] * 0.01f;
                const float r = SeededRandom01(particles.randomSeed[i] + kClampSeedOffset);
                if (blend)
                    limit = (1.0f - r) * magnitude.minCubic.ValueAt(age) + r * magnitude.maxCubic.ValueAt(age);
                else if (maxCubic)
                    limit = magnitude.maxCubic.ValueAt(age);
                else
                    limit = magnitude.CurveValueAt(age, r);
            }
            // Below the limit the velocity stays exactly; an infinite speed has no direction to keep.
            if (!(speed > limit) || !std::isfinite(speed))
                continue;
            velocity[i] = (total / speed) * Dampened(speed, limit, dampenFactor) - animated[i];
        }
        return;
    }

    // The limits are along the module's axes: the velocity is carried out of the simulation space into them (the
    // inverse of what carries a module's values into the simulation space) and back after clamping.
    Matrix4x4f into;
    Matrix4x4f back;
    const bool transform = SelectModuleSpaceMatrices(!settings.moveWithTransform, inWorldSpace, state.localToWorld,
                                                     state.worldToLocal, back, into);
    MinMaxCurve* limits[3] = {&x, &y, &z};
    for (uint32_t i = first; i < end; ++i) {
        const Vector3f r = SeededRandomVector3(particles.randomSeed[i] + kClampSeedOffset);
        const float age = particles.lifetimePercent[i] * 0.01f;
        Vector3f total = velocity[i] + animated[i];
        if (transform)
            total = into.MultiplyVector3(total);
        bool clamped = false;
        for (int axis = 0; axis < 3; ++axis) {
            const float limit = limits[axis]->ValueAt(age, r[axis]);
            const float speed = std::fabs(total[axis]);
            // An infinite component is left as it is: a full pull would turn it into NaN.
            if (speed > limit && std::isfinite(speed)) {
                total[axis] = (total[axis] < 0.0f ? -1.0f : 1.0f) * Dampened(speed, limit, dampenFactor);
                clamped = true;
            }
        }
        // A particle within every limit keeps its velocity exactly.
        if (!clamped)
            continue;
        Vector3f result = total - animated[i];
        if (transform)
            result = back.MultiplyVector3(result);
        velocity[i] = result;
    }
}
