#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// "x", "y", "z": the per-axis curves that the velocity, force and clamp modules store right after "enabled".
template <typename TransferFunction>
void TransferAxisCurves(TransferFunction& transfer, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

// How the velocity and force modules evaluate their three curves in one call, chosen once from their states and
// cubic forms so that the common cases need no key search.
enum class AxisCurvePath
{
    // All three scalars: one vector for every particle.
    kScalars,
    // Not all three have cubic forms: each axis from its curves, whatever its state.
    kCurves,
    // All cubic and all random: each axis blends its two cubic forms by the particle's factor.
    kRandomCubics,
    // All cubic, not all random: each axis's max cubic form, without a random factor.
    kMaxCubics,
};

inline AxisCurvePath ChooseAxisCurvePath(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    const MinMaxCurve* curves[] = {&x, &y, &z};
    if (std::all_of(curves, curves + 3,
                    [](const MinMaxCurve* c) { return c->minMaxState == MinMaxCurveState::ScalarValue; }))
        return AxisCurvePath::kScalars;
    if (!std::all_of(curves, curves + 3, [](const MinMaxCurve* c) { return c->hasCubicForm; }))
        return AxisCurvePath::kCurves;
    if (std::all_of(curves, curves + 3, [](const MinMaxCurve* c) { return c->UsesMinCurve(); }))
        return AxisCurvePath::kRandomCubics;
    return AxisCurvePath::kMaxCubics;
}

// Calls apply (index, value) for particles [first, end) with the three curves' value at each particle's normalized
// age, on the path chosen; the random factors are SeededRandomVector3 of the particle's seed plus seedOffset. On
// the scalars path apply is called once with index end and the shared value, for the caller to spread.
template <typename Apply>
void EvaluateAxisCurves(AxisCurvePath path, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z,
                        const ParticleArrays& particles, uint32_t first, uint32_t end, uint32_t seedOffset,
                        Apply&& apply)
{
    switch (path) {
    case AxisCurvePath::kScalars:
        apply(end, Vector3f(x.scalar, y.scalar, z.scalar));
        return;
    case AxisCurvePath::kCurves:
        for (uint32_t i = first; i < end; ++i) {
            const float age = particles.lifetimePercent[i] * 0.01f;
            const Vector3f r = SeededRandomVector3(particles.randomSeed[i] + seedOffset);
            const float vz = z.CurveValueAt(age, r.z);
            const float vy = y.CurveValueAt(age, r.y);
            const float vx = x.CurveValueAt(age, r.x);
            apply(i, Vector3f(vx, vy, vz));
        }
        return;
    case AxisCurvePath::kRandomCubics:
        for (uint32_t i = first; i < end; ++i) {
            const float age = particles.lifetimePercent[i] * 0.01f;
            const Vector3f r = SeededRandomVector3(particles.randomSeed[i] + seedOffset);
            apply(i, Vector3f((1.0f - r.x) * x.minCubic.ValueAt(age) + r.x * x.maxCubic.ValueAt(age),
                              (1.0f - r.y) * y.minCubic.ValueAt(age) + r.y * y.maxCubic.ValueAt(age),
                              (1.0f - r.z) * z.minCubic.ValueAt(age) + r.z * z.maxCubic.ValueAt(age)));
        }
        return;
    case AxisCurvePath::kMaxCubics:
        for (uint32_t i = first; i < end; ++i) {
            const float age = particles.lifetimePercent[i] * 0.01f;
            apply(i, Vector3f(x.maxCubic.ValueAt(age), y.maxCubic.ValueAt(age), z.maxCubic.ValueAt(age)));
        }
        return;
    }
}

// target[i] += (the curves' value, carried by into when transform is set) x scale for particles [first, end): the
// velocity module's step onto the animated velocity (scale 1), the force's onto the velocity (scale the step). On
// the scalars path the value is carried and scaled once.
inline void AddAxisCurves(AxisCurvePath path, MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z,
                          const ParticleArrays& particles, uint32_t first, uint32_t end, uint32_t seedOffset,
                          bool transform, const Matrix4x4f& into, float scale, Vector3f* target)
{
    const auto add = [&](uint32_t i, const Vector3f& value) {
        const Vector3f change = (transform ? into.MultiplyVector3(value) : value) * scale;
        if (i != end) {
            target[i] += change;
            return;
        }
        for (uint32_t n = first; n < end; ++n)
            target[n] += change;
    };
    EvaluateAxisCurves(path, x, y, z, particles, first, end, seedOffset, add);
}

// The normalized age and start lifetime a closed-form evaluation integrates over. A lifetime that is not finite
// (an infinite one is stored as an inverse of 0) counts as age 0, so no infinity is multiplied by 0.
struct ClosedFormAge
{
    float age;
    float lifetime;
};
inline ClosedFormAge ClosedFormAgeOf(const ParticleArrays& particles, uint32_t index)
{
    const float lifetime = 1.0f / particles.invStartLifetime[index];
    if (!std::isfinite(lifetime))
        return ClosedFormAge{0.0f, 0.0f};
    return ClosedFormAge{particles.lifetimePercent[index] * 0.01f, lifetime};
}

// SelectModuleSpaceMatrix for a module of the system whose settings and runtime state are given (a template, as
// those types are only declared where the modules are).
template <typename Settings, typename State>
bool SelectSystemModuleSpace(const Settings& settings, const State& state, bool moduleInWorldSpace, Matrix4x4f& into)
{
    return SelectModuleSpaceMatrix(!settings.moveWithTransform, moduleInWorldSpace, state.localToWorld,
                                   state.worldToLocal, into);
}

// The rotation and scale part of m only: velocities and displacements carry no translation.
inline Matrix4x4f WithoutTranslation(Matrix4x4f m)
{
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    return m;
}

// Adds a closed form's displacement to particle i's position and its velocity change to target[i], both carried by
// into when transform is set.
inline void AddClosedForm(ParticleArrays& particles, uint32_t i, Vector3f* target, Vector3f displacement,
                          Vector3f velocity, bool transform, const Matrix4x4f& into)
{
    if (transform) {
        displacement = into.MultiplyVector3(displacement);
        velocity = into.MultiplyVector3(velocity);
    }
    particles.position[i] += displacement;
    target[i] += velocity;
}

// The box of per-axis ranges each multiplied by time `power` times (each product rounded to float); a world-space
// module's box is carried by matrix with its translation cleared.
inline MinMaxBounds AxisRangeBox(FloatRange x, FloatRange y, FloatRange z, float time, int power, bool inWorldSpace,
                                 const Matrix4x4f& matrix)
{
    Vector3f lo(x.min, y.min, z.min);
    Vector3f hi(x.max, y.max, z.max);
    for (int n = 0; n < power; ++n) {
        lo *= time;
        hi *= time;
    }
    const MinMaxBounds box(lo, hi);
    return inWorldSpace ? TransformMinMaxAABB(box, WithoutTranslation(matrix)) : box;
}
