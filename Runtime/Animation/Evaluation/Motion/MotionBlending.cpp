#include "Runtime/Animation/Evaluation/Motion/MotionBlending.h"

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

#include <algorithm>

namespace animation {

namespace {
// A foot speed is the fastest of the blended inputs, never an average that no input moved at.
void TakeFasterFootSpeeds(MotionOutput& destination, const MotionOutput& source)
{
    for (float MotionOutput::*field : kFootSpeedFields)
        destination.*field = std::max(destination.*field, source.*field);
}

template <typename T> T MotionLinearMix(const T& a, const T& b, float weight)
{
    return a + (b - a) * weight;
}
} // namespace

void AccumulateMotionOutput(MotionOutput& sum, const MotionOutput& source, float weight, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& humanMask)
{
    const MotionOutputFields fields = SelectMotionOutputFields(hasRootMotion, isHuman, humanMask);
    const math::float4 w(weight);
    if (fields.velocities) {
        sum.Velocity += source.Velocity * w;
        sum.AngularVelocity += source.AngularVelocity * w;
        sum.GravityWeight += source.GravityWeight * weight;
    }
    ForEachSelectedXform(fields, [&](MotionXformField field) {
        xform& total = sum.*field;
        const xform& input = source.*field;
        total.t += input.t * w;
        // q and −q are one rotation: summed on opposite sides they would cancel. Only a negative dot product turns
        // the input (a first input into a zero sum keeps its sign, as the human pose sums do).
        total.q += math::select(input.q, -input.q, math::cmplt(math::dot(input.q, total.q), math::float4())) * w;
    });
    if (!fields.humanoid)
        return;
    sum.RootMotionXZWeight += source.RootMotionXZWeight * weight;
    TakeFasterFootSpeeds(sum, source);
}

void FinishMotionOutput(MotionOutput& sum, bool hasRootMotion, bool isHuman, const human::HumanPoseMask& humanMask,
                        float totalWeight)
{
    const MotionOutputFields fields = SelectMotionOutputFields(hasRootMotion, isHuman, humanMask);
    if (fields.velocities && totalWeight > 0.0f)
        sum.GravityWeight /= totalWeight;
    const math::float4 identityShare(0.0f, 0.0f, 0.0f, std::clamp(1.0f - totalWeight, 0.0f, 1.0f));
    ForEachSelectedXform(
        fields, [&](MotionXformField field) { (sum.*field).q = math::normalize((sum.*field).q + identityShare); });
    if (fields.humanoid && totalWeight > 0.0f)
        sum.RootMotionXZWeight /= totalWeight;
}

void LerpMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool hasRootMotion,
                      bool isHuman, const human::HumanPoseMask& humanMask)
{
    if (weight >= 1.0f) {
        MotionOutputCopy(destination, source, hasRootMotion, isHuman, humanMask);
        return;
    }
    const MotionOutputFields fields = SelectMotionOutputFields(hasRootMotion, isHuman, humanMask);
    if (fields.velocities) {
        destination.Velocity = MotionLinearMix(destination.Velocity, source.Velocity, weight);
        destination.AngularVelocity = MotionLinearMix(destination.AngularVelocity, source.AngularVelocity, weight);
        destination.GravityWeight = MotionLinearMix(destination.GravityWeight, source.GravityWeight, weight);
    }
    ForEachSelectedXform(fields, [&](MotionXformField field) {
        destination.*field = XformLerp(destination.*field, source.*field, weight);
    });
    if (!fields.humanoid)
        return;
    destination.RootMotionXZWeight = MotionLinearMix(destination.RootMotionXZWeight, source.RootMotionXZWeight, weight);
    TakeFasterFootSpeeds(destination, source);
}

} // namespace animation
