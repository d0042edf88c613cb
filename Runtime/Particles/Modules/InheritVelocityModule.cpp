#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace {
// One loop per way of finding the fraction k, chosen before the particle loop; inherited(i) is the velocity.
template <typename Fraction, typename Inherited>
void AddInherited(ParticleArrays& particles, uint32_t first, uint32_t end, Fraction fraction, Inherited inherited)
{
    for (uint32_t i = first; i < end; ++i) {
        const float age = particles.lifetimePercent[i] * 0.01f;
        const float r = SeededRandom01(particles.randomSeed[i] + InheritVelocityModule::kSeedOffset);
        particles.animatedVelocity[i] += inherited(i) * fraction(age, r);
    }
}

template <typename Inherited>
void AddByCurveState(MinMaxCurve& curve, ParticleArrays& particles, uint32_t first, uint32_t end, Inherited inherited)
{
    if (curve.minMaxState == MinMaxCurveState::ScalarValue) {
        const float k = curve.scalar;
        for (uint32_t i = first; i < end; ++i)
            particles.animatedVelocity[i] += inherited(i) * k;
    } else if (curve.hasCubicForm && curve.UsesMinCurve()) {
        const TwoSegmentCubic& low = curve.minCubic;
        const TwoSegmentCubic& high = curve.maxCubic;
        AddInherited(
            particles, first, end,
            [&low, &high](float age, float r) { return (1.0f - r) * low.ValueAt(age) + r * high.ValueAt(age); },
            inherited);
    } else if (curve.hasCubicForm) {
        const TwoSegmentCubic& high = curve.maxCubic;
        AddInherited(
            particles, first, end, [&high](float age, float) { return high.ValueAt(age); }, inherited);
    } else {
        AddInherited(
            particles, first, end, [&curve](float age, float r) { return curve.CurveValueAt(age, r); }, inherited);
    }
}
} // namespace

void InheritVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                   ParticleArrays& particles, uint32_t first, uint32_t end)
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || settings.moveWithTransform)
        return;
    if (m_Mode == 1) {
        const Vector3f current = state.emitterVelocity;
        AddByCurveState(m_Curve, particles, first, end, [&current](uint32_t) { return current; });
        return;
    }
    // A constant birth fraction was added once at birth.
    if (m_Curve.minMaxState == MinMaxCurveState::ScalarValue ||
        m_Curve.minMaxState == MinMaxCurveState::RandomBetweenScalars || !particles.HasEmitterVelocity())
        return;
    const Vector3f* birth = particles.emitterVelocity.data();
    AddByCurveState(m_Curve, particles, first, end, [birth](uint32_t i) { return birth[i]; });
}
