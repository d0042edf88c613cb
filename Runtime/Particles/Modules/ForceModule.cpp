#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace {
// The per-particle factors are drawn from the seed plus this (wrapping).
constexpr uint32_t kForceSeedOffset = 306581307u;

// The closed form over one kind of forms: per axis the pair integrated once and the pair integrated twice.
template <typename Form>
void ApplyIntegrated(const Form (&maxOnce)[3], const Form (&minOnce)[3], const Form (&maxTwice)[3],
                     const Form (&minTwice)[3], bool transform, const Matrix4x4f& into, ParticleArrays& particles)
{
    const uint32_t count = particles.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ClosedFormAge life = ClosedFormAgeOf(particles, i);
        const Vector3f r = SeededRandomVector3(particles.randomSeed[i] + kForceSeedOffset);
        Vector3f velocity;
        Vector3f displacement;
        for (int axis = 0; axis < 3; ++axis) {
            velocity[axis] =
                (1.0f - r[axis]) * minOnce[axis].IntegralAt(life.age) + r[axis] * maxOnce[axis].IntegralAt(life.age);
            displacement[axis] = (1.0f - r[axis]) * minTwice[axis].DoubleIntegralAt(life.age) +
                                 r[axis] * maxTwice[axis].DoubleIntegralAt(life.age);
        }
        const float squaredLifetime = life.lifetime * life.lifetime;
        velocity *= life.lifetime;
        displacement *= squaredLifetime;
        AddClosedForm(particles, i, particles.velocity.data(), displacement, velocity, transform, into);
    }
}
} // namespace

void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                         ParticleArrays& particles, uint32_t first, uint32_t end, float deltaTime)
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    Matrix4x4f into;
    const bool transform = SelectSystemModuleSpace(settings, state, inWorldSpace, into);
    Vector3f* velocity = particles.velocity.data();
    if (randomizePerFrame) {
        for (uint32_t i = first; i < end; ++i) {
            const float age = particles.lifetimePercent[i] * 0.01f;
            // The draws in axis order, each evaluated before the next is taken.
            const float fx = x.ValueAt(age, random.GetFloat());
            const float fy = y.ValueAt(age, random.GetFloat());
            const float fz = z.ValueAt(age, random.GetFloat());
            const Vector3f force(fx, fy, fz);
            velocity[i] += (transform ? into.MultiplyVector3(force) : force) * deltaTime;
        }
        return;
    }
    AddAxisCurves(ChooseAxisCurvePath(x, y, z), x, y, z, particles, first, end, kForceSeedOffset, transform, into,
                  deltaTime, velocity);
}

void ForceModule::ApplySinceBirth(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                  ParticleArrays& particles)
{
    Matrix4x4f into;
    const bool transform = SelectSystemModuleSpace(settings, state, inWorldSpace, into);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    if (x.hasCubicForm && y.hasCubicForm && z.hasCubicForm) {
        TwoSegmentCubic maxOnce[3], minOnce[3], maxTwice[3], minTwice[3];
        for (int axis = 0; axis < 3; ++axis) {
            maxOnce[axis] = maxTwice[axis] = curves[axis]->maxCubic;
            minOnce[axis] = minTwice[axis] = curves[axis]->minCubic;
            MinMaxCurve::IntegrateCubicForms(maxOnce[axis], minOnce[axis]);
            MinMaxCurve::DoubleIntegrateCubicForms(maxTwice[axis], minTwice[axis]);
        }
        ApplyIntegrated(maxOnce, minOnce, maxTwice, minTwice, transform, into, particles);
        return;
    }
    SegmentedCubic maxOnce[3], minOnce[3], maxTwice[3], minTwice[3];
    for (int axis = 0; axis < 3; ++axis) {
        curves[axis]->BuildSegmentedForms(maxOnce[axis], minOnce[axis]);
        curves[axis]->BuildSegmentedForms(maxTwice[axis], minTwice[axis]);
        MinMaxCurve::IntegrateSegmentedForms(maxOnce[axis], minOnce[axis]);
        MinMaxCurve::DoubleIntegrateSegmentedForms(maxTwice[axis], minTwice[axis]);
    }
    ApplyIntegrated(maxOnce, minOnce, maxTwice, minTwice, transform, into, particles);
}

MinMaxBounds ForceModule::DisplacementBounds(const Matrix4x4f& matrix, float lifetime) const
{
    return AxisRangeBox(x.DoubleIntegralRange(), y.DoubleIntegralRange(), z.DoubleIntegralRange(), lifetime, 2,
                        inWorldSpace, matrix);
}
