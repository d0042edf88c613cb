#include "Runtime/Particles/Modules/VelocityModule.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>

namespace {
// The per-particle factors are drawn from the seed minus this (wrapping).
constexpr uint32_t kVelocitySeedOffset = 0u - 0x1F0427CCu;

// The closed form over one kind of integrated forms: per axis the two forms, integrated once.
template <typename Form>
void ApplyIntegrated(VelocityModule& module, const Form (&max)[3], const Form (&min)[3], bool transform,
                     const Matrix4x4f& into, ParticleArrays& particles)
{
    MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
    const uint32_t count = particles.GetParticleCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ClosedFormAge life = ClosedFormAgeOf(particles, i);
        const Vector3f r = SeededRandomVector3(particles.randomSeed[i] + kVelocitySeedOffset);
        Vector3f displacement;
        Vector3f velocity;
        for (int axis = 0; axis < 3; ++axis) {
            displacement[axis] =
                ((1.0f - r[axis]) * min[axis].IntegralAt(life.age) + r[axis] * max[axis].IntegralAt(life.age)) *
                life.lifetime;
            velocity[axis] = curves[axis]->ValueAt(life.age, r[axis]);
        }
        AddClosedForm(particles, i, particles.animatedVelocity.data(), displacement, velocity, transform, into);
    }
}
} // namespace

void VelocityModule::Step(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                          ParticleArrays& particles, uint32_t first, uint32_t end)
{
    end = std::min(end, particles.GetParticleCount());
    if (first >= end)
        return;
    Matrix4x4f into;
    const bool transform = SelectSystemModuleSpace(settings, state, inWorldSpace, into);
    AddAxisCurves(ChooseAxisCurvePath(x, y, z), x, y, z, particles, first, end, kVelocitySeedOffset, transform, into,
                  1.0f, particles.animatedVelocity.data());
}

void VelocityModule::ApplyProcedural(const ParticleSystemSettings& settings, const ParticleRuntimeState& state,
                                     ParticleArrays& particles)
{
    Matrix4x4f into;
    const bool transform = SelectSystemModuleSpace(settings, state, inWorldSpace, into);
    MinMaxCurve* curves[3] = {&x, &y, &z};
    if (x.hasCubicForm && y.hasCubicForm && z.hasCubicForm) {
        TwoSegmentCubic max[3], min[3];
        for (int axis = 0; axis < 3; ++axis) {
            max[axis] = curves[axis]->maxCubic;
            min[axis] = curves[axis]->minCubic;
            MinMaxCurve::IntegrateCubicForms(max[axis], min[axis]);
        }
        ApplyIntegrated(*this, max, min, transform, into, particles);
        return;
    }
    SegmentedCubic max[3], min[3];
    for (int axis = 0; axis < 3; ++axis) {
        curves[axis]->BuildSegmentedForms(max[axis], min[axis]);
        MinMaxCurve::IntegrateSegmentedForms(max[axis], min[axis]);
    }
    ApplyIntegrated(*this, max, min, transform, into, particles);
}

MinMaxBounds VelocityModule::GetBoundsContribution(const Matrix4x4f& matrix, float time) const
{
    return AxisRangeBox(x.IntegralRange(), y.IntegralRange(), z.IntegralRange(), time, 1, inWorldSpace, matrix);
}
