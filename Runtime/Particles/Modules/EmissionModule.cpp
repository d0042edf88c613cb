#include "Runtime/Particles/Modules/EmissionModule.h"

#include "Runtime/Particles/Modules/StoredValueClamps.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace {
// A rate the curve gives as negative (or NaN, from stored keys) emits nothing.
float NonNegativeRate(MinMaxCurve& rate, float normalizedTime, float random)
{
    const float value = rate.ValueAt(normalizedTime, random);
    return value > 0.0f ? value : 0.0f;
}

// Adds the step's amount to the carry and takes out the whole particles. The count is capped where no particle
// block could hold more, so an absurd stored rate cannot overflow the conversion.
uint32_t TakeWholeParticles(float amount, float& spacing, float& remainder)
{
    constexpr float kMaxCount = static_cast<float>(ParticleArrays::kMaxParticleCount);
    // An infinite rate times a zero window is not a number: nothing is owed.
    if (!std::isfinite(amount))
        amount = std::isnan(amount) ? 0.0f : kMaxCount;
    spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    remainder += amount;
    uint32_t count = 0;
    if (remainder >= 1.0f)
        count = remainder < kMaxCount ? static_cast<uint32_t>(remainder) : ParticleArrays::kMaxParticleCount;
    remainder -= static_cast<float>(count);
    // What the cap left over is not carried: a rate set back to a sane value emits by it at once.
    if (!(remainder < 1.0f))
        remainder = 0.0f;
    return count;
}
} // namespace

EmissionModule::EmissionModule()
    : ParticleModule(true), m_Type(0), time{0.0f, 0.0f, 0.0f, 0.0f}, cnt{30, 30, 30, 30}, cntmax{30, 30, 30, 30},
      m_BurstCount(0), random(0)
{
}

void EmissionModule::CheckConsistency()
{
    RaiseScalarToZeroAndRebuild(rate);
    // The burst arrays hold four entries and the count indexes them.
    if (m_BurstCount > kMaxBursts)
        m_BurstCount = kMaxBursts;
    for (int index = 0; index < m_BurstCount; ++index) {
        RaiseToAtLeast(time[index], 0.0f);
        cntmax[index] = std::max(cntmax[index], cnt[index]);
    }
}

EmissionCounts EmissionModule::CountParticlesToEmit(float& spacing, float& remainder, XorShiftRandom& generator,
                                                    const Vector3f& emitterVelocity, float fromTime, float toTime,
                                                    float deltaTime, float duration)
{
    MinMaxCurve& rateCurve = rate;
    const float random01 = generator.GetFloat();
    EmissionCounts counts;
    if (m_Type != 0) {
        const float rateNow = NonNegativeRate(rateCurve, toTime / duration, random01);
        counts.total = counts.rateCount =
            TakeWholeParticles(Magnitude(emitterVelocity) * (rateNow * deltaTime), spacing, remainder);
        return counts;
    }

    // Times not above 0 (NaN included) count from the loop's start.
    const float from = fromTime > 0.0f ? fromTime : 0.0f;
    const float to = toTime > 0.0f ? toTime : 0.0f;
    float end = to;
    float extra = 0.0f;
    if (from > to) {
        // The step crossed the loop's end: the new loop's part at the rate of the step's end, the old loop's part
        // (up to duration) below at the rate of normalized time 1.
        extra = NonNegativeRate(rateCurve, to / duration, random01) * to;
        end = duration;
    }
    const float amount = (end - from) * NonNegativeRate(rateCurve, end / duration, random01) + extra;
    counts.total = counts.rateCount = TakeWholeParticles(amount, spacing, remainder);

    if (from > to) {
        counts.total += CountBursts(generator, 0.0f, to);
        counts.total += CountBursts(generator, from, duration + 0.0001f);
    } else {
        counts.total += CountBursts(generator, from, to);
    }
    return counts;
}

uint32_t EmissionModule::CountBursts(XorShiftRandom& generator, float from, float to) const
{
    uint32_t total = 0;
    const int bursts = std::min<int>(m_BurstCount, kMaxBursts);
    for (int index = 0; index < bursts; ++index)
        if (from <= time[index] && time[index] < to)
            total += static_cast<uint32_t>(generator.RangeInt(cnt[index], cntmax[index]));
    return total;
}

void EmissionModule::ReseedRandom(const ParticleSystemSettings& settings)
{
    random.SetSeed(ConfiguredOrAutomaticSeed(settings.randomSeed));
}
