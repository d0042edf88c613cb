#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModule.h"

#include <cstdint>

// How one MinMaxCurve is evaluated over many particles, decided once per call so that the loops need no state
// test and cubic curves no key search.
enum class CurvePath
{
    kScalar,
    // Cubic forms in a random state: (1 - r) min(t) + r max(t).
    kRandomCubics,
    // Cubic forms otherwise: max(t).
    kMaxCubic,
    // No cubic form: the curves themselves (their evaluation cache makes this one thread's work at a time).
    kCurves,
};

inline CurvePath ChooseCurvePath(const MinMaxCurve& curve)
{
    if (curve.minMaxState == MinMaxCurveState::ScalarValue)
        return CurvePath::kScalar;
    if (curve.hasCubicForm)
        return curve.UsesMinCurve() ? CurvePath::kRandomCubics : CurvePath::kMaxCubic;
    return CurvePath::kCurves;
}

// Calls apply (i, value) for i in [first, end), the curve taken at timeOf (i) with the random factor
// SeededRandom01 (seedOf (i)) where the path needs one.
template <typename TimeOf, typename SeedOf, typename Apply>
void ForEachCurveValue(CurvePath path, MinMaxCurve& curve, uint32_t first, uint32_t end, TimeOf&& timeOf,
                       SeedOf&& seedOf, Apply&& apply)
{
    switch (path) {
    case CurvePath::kScalar:
        for (uint32_t i = first; i < end; ++i)
            apply(i, curve.scalar);
        return;
    case CurvePath::kRandomCubics: {
        // Local copies: the stores through apply could otherwise alias the forms and reload them every particle.
        const TwoSegmentCubic low = curve.minCubic;
        const TwoSegmentCubic high = curve.maxCubic;
        for (uint32_t i = first; i < end; ++i) {
            const float t = timeOf(i);
            const float r = SeededRandom01(seedOf(i));
            apply(i, (1.0f - r) * low.ValueAt(t) + r * high.ValueAt(t));
        }
        return;
    }
    case CurvePath::kMaxCubic: {
        const TwoSegmentCubic high = curve.maxCubic;
        for (uint32_t i = first; i < end; ++i)
            apply(i, high.ValueAt(timeOf(i)));
        return;
    }
    case CurvePath::kCurves:
        for (uint32_t i = first; i < end; ++i)
            apply(i, curve.CurveValueAt(timeOf(i), SeededRandom01(seedOf(i))));
        return;
    }
}

// The same value for one particle without touching the curves' evaluation caches, so a script may ask while a
// geometry job evaluates the same module.
inline float CurveValueUncached(const MinMaxCurve& curve, float t, float r)
{
    switch (ChooseCurvePath(curve)) {
    case CurvePath::kScalar:
        return curve.scalar;
    case CurvePath::kRandomCubics:
        return (1.0f - r) * curve.minCubic.ValueAt(t) + r * curve.maxCubic.ValueAt(t);
    case CurvePath::kMaxCubic:
        return curve.maxCubic.ValueAt(t);
    case CurvePath::kCurves:
        break;
    }
    const float high = curve.maxCurve.EvaluateUncached(t) * curve.scalar;
    if (curve.minMaxState != MinMaxCurveState::RandomBetweenCurves)
        return high;
    return (1.0f - r) * curve.minCurve.EvaluateUncached(t) * curve.scalar + r * high;
}

// t = value x scale + offset held to [0, 1]; NaN (from a speed or a degenerate range a script stored) gives 0.
inline float ClampedUnit(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

// Each particle's speed (velocity plus animated velocity) mapped from range (low, high) onto [0, 1].
struct MappedSpeeds
{
    MappedSpeeds(const ParticleArrays& particles, const Vector2f& range)
        : map(RangeToScaleOffset(range.x, range.y)), velocity(particles.velocity.data()),
          animated(particles.animatedVelocity.data())
    {
    }
    // Inlined so the speed loops keep no call per particle.
    __attribute__((always_inline)) float operator()(uint32_t i) const
    {
        return ClampedUnit(Magnitude(velocity[i] + animated[i]) * map.scale + map.offset);
    }

    ScaleOffset map;
    const Vector3f* velocity;
    const Vector3f* animated;
};
