#include "Runtime/Particles/Modules/RotationModule.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Particles/Modules/AxisCurves.h"
#include "Runtime/Particles/Modules/CurvePath.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>

namespace {
constexpr uint32_t kRotationSeedOffset = 1793934638u;
constexpr uint32_t kRotationBySpeedSeedOffset = 0u - 557535583u;

// Adds signs[i - from] x the axis curve at timeOf (i) to each angular velocity the storage has (z only without 3D
// rotation) for particles [from, to); nothing without angular velocities.
template <typename TimeOf>
void AddAngularVelocities(RotationAxesModule& module, ParticleArrays& particles, const float* signs, uint32_t from,
                          uint32_t to, uint32_t seedOffset, TimeOf&& timeOf)
{
    to = std::min(to, particles.GetParticleCount());
    if (!particles.HasAngularVelocity() || from >= to)
        return;
    MinMaxCurve* curves[3] = {&module.curve, &module.x, &module.y};
    float* targets[3] = {particles.angularVelocity.data(), particles.angularVelocityX.data(),
                         particles.angularVelocityY.data()};
    const int axes = particles.Has3DRotation() ? 3 : 1;
    const uint32_t* seeds = particles.randomSeed.data();
    for (int axis = 0; axis < axes; ++axis) {
        MinMaxCurve& curve = module.separateAxes ? *curves[axis] : module.curve;
        float* target = targets[axis];
        ForEachCurveValue(
            ChooseCurvePath(curve), curve, from, to, timeOf, [&](uint32_t i) { return seeds[i] + seedOffset; },
            [&](uint32_t i, float value) { target[i] += signs[i - from] * value; });
    }
}

// The signs drawn here for a caller that has none: the pass over [from, to) as the driver runs it.
template <typename Pass>
void WithDrawnSigns(const ParticleArrays& particles, float randomizeRotationDirection, uint32_t from, uint32_t to,
                    Pass&& pass)
{
    to = std::min(to, particles.GetParticleCount());
    if (!particles.HasAngularVelocity() || from >= to)
        return;
    dynamic_array<float> signs(kMemTempAlloc);
    signs.resize_uninitialized(to - from);
    if (signs.size() != to - from)
        return;
    FillRotationDirectionSigns(particles, randomizeRotationDirection, from, to, signs.data());
    pass(signs.data(), to);
}

// rotation[i] += sign x the integral of curve over the particle's age, times its start lifetime.
template <typename Form>
void AddIntegrals(const Form& max, const Form& min, ParticleArrays& particles, float randomizeRotationDirection,
                  float* rotation)
{
    const uint32_t count = particles.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ClosedFormAge life = ClosedFormAgeOf(particles, i);
        const uint32_t seed = particles.randomSeed[i];
        const float r = SeededRandom01(seed + kRotationSeedOffset);
        const float angle = ((1.0f - r) * min.IntegralAt(life.age) + r * max.IntegralAt(life.age)) * life.lifetime;
        rotation[i] += RotationDirectionSign(seed, randomizeRotationDirection) * angle;
    }
}

void ApplyCurveSinceBirth(const MinMaxCurve& curve, ParticleArrays& particles, float randomizeRotationDirection,
                          float* rotation)
{
    if (curve.hasCubicForm) {
        TwoSegmentCubic max = curve.maxCubic;
        TwoSegmentCubic min = curve.minCubic;
        MinMaxCurve::IntegrateCubicForms(max, min);
        AddIntegrals(max, min, particles, randomizeRotationDirection, rotation);
        return;
    }
    SegmentedCubic max, min;
    curve.BuildSegmentedForms(max, min);
    MinMaxCurve::IntegrateSegmentedForms(max, min);
    AddIntegrals(max, min, particles, randomizeRotationDirection, rotation);
}
} // namespace

void FillRotationDirectionSigns(const ParticleArrays& particles, float randomizeRotationDirection, uint32_t from,
                                uint32_t to, float* signs)
{
    const uint32_t* seeds = particles.randomSeed.data();
    for (uint32_t i = from; i < to; ++i)
        signs[i - from] = RotationDirectionSign(seeds[i], randomizeRotationDirection);
}

void RotationModule::Update(ParticleArrays& particles, float randomizeRotationDirection, uint32_t from, uint32_t to)
{
    WithDrawnSigns(particles, randomizeRotationDirection, from, to,
                   [&](const float* signs, uint32_t end) { Update(particles, signs, from, end); });
}

void RotationModule::Update(ParticleArrays& particles, const float* signs, uint32_t from, uint32_t to)
{
    const float* percent = particles.lifetimePercent.data();
    AddAngularVelocities(*this, particles, signs, from, to, kRotationSeedOffset,
                         [percent](uint32_t i) { return percent[i] * 0.01f; });
}

void RotationModule::ApplySinceBirth(ParticleArrays& particles, float randomizeRotationDirection)
{
    ApplyCurveSinceBirth(curve, particles, randomizeRotationDirection, particles.rotation.data());
    // The x and y turns need their channels; the driver adds them whenever separateAxes is on.
    if (!separateAxes || !particles.Has3DRotation())
        return;
    ApplyCurveSinceBirth(x, particles, randomizeRotationDirection, particles.rotationX.data());
    ApplyCurveSinceBirth(y, particles, randomizeRotationDirection, particles.rotationY.data());
}

void RotationBySpeedModule::Update(ParticleArrays& particles, float randomizeRotationDirection, uint32_t from,
                                   uint32_t to)
{
    WithDrawnSigns(particles, randomizeRotationDirection, from, to,
                   [&](const float* signs, uint32_t end) { Update(particles, signs, from, end); });
}

void RotationBySpeedModule::Update(ParticleArrays& particles, const float* signs, uint32_t from, uint32_t to)
{
    AddAngularVelocities(*this, particles, signs, from, to, kRotationBySpeedSeedOffset, MappedSpeeds(particles, range));
}
