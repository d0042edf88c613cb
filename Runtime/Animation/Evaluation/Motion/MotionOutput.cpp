#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

#include <algorithm>
#include <iterator>

namespace animation {

namespace {
// Per second over the motion's time; zero, never a division by zero, for a motion of no time.
math::float4 PerSecond(const MotionOutput& motion, const math::float4& amount)
{
    if (motion.DeltaTime == 0.0f)
        return math::float4();
    return amount / math::float4(motion.DeltaTime);
}
} // namespace

MotionOutputFields SelectMotionOutputFields(bool hasRootMotion, bool isHuman, const human::HumanPoseMask& humanMask)
{
    const bool root = isHuman && human::MaskHasRoot(humanMask);
    MotionOutputFields fields;
    fields.velocities = hasRootMotion || root;
    const bool selected[kMotionXformCount] = {hasRootMotion,
                                              hasRootMotion,
                                              hasRootMotion,
                                              root,
                                              isHuman && human::MaskHasGoal(humanMask, 0),
                                              isHuman && human::MaskHasGoal(humanMask, 1),
                                              root};
    std::copy(std::begin(selected), std::end(selected), fields.transforms);
    fields.humanoid = isHuman;
    return fields;
}

void MotionOutputClear(MotionOutput& motion)
{
    motion.DeltaTime = 0.0f;
    motion.Velocity = math::float4();
    motion.AngularVelocity = math::float4();
    for (MotionXformField field : kMotionXformFields)
        motion.*field = xform();
    motion.GravityWeight = 0.0f;
    motion.RootMotionXZWeight = 0.0f;
}

void MotionOutputZero(MotionOutput& motion)
{
    motion.Velocity = math::float4();
    motion.AngularVelocity = math::float4();
    for (MotionXformField field : kMotionXformFields) {
        (motion.*field).t = math::float4();
        (motion.*field).q = math::float4();
        (motion.*field).s = math::float4(1.0f);
    }
    motion.GravityWeight = 0.0f;
    motion.RootMotionXZWeight = 0.0f;
    for (float MotionOutput::*field : kFootSpeedFields)
        motion.*field = 0.0f;
}

void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman,
                      const human::HumanPoseMask& humanMask)
{
    const MotionOutputFields fields = SelectMotionOutputFields(hasRootMotion, isHuman, humanMask);
    if (fields.velocities) {
        dst.Velocity = src.Velocity;
        dst.AngularVelocity = src.AngularVelocity;
        dst.GravityWeight = src.GravityWeight;
    }
    ForEachSelectedXform(fields, [&](MotionXformField field) { dst.*field = src.*field; });
    if (fields.humanoid) {
        dst.RootMotionXZWeight = src.RootMotionXZWeight;
        for (float MotionOutput::*field : kFootSpeedFields)
            dst.*field = src.*field;
    }
}

void SetVelocitiesFromDelta(MotionOutput& motion, const xform& delta)
{
    motion.Velocity = PerSecond(motion, delta.t);
    motion.AngularVelocity = PerSecond(motion, QuatToRotationVector(delta.q));
}

void SetVelocityFromTranslation(MotionOutput& motion, const math::float4& translation)
{
    motion.Velocity = PerSecond(motion, translation);
}

math::float4 MotionDeltaTranslation(const MotionOutput& motion)
{
    return motion.Velocity * math::float4(motion.DeltaTime);
}

math::float4 MotionDeltaRotation(const MotionOutput& motion)
{
    return QuatFromRotationVector(motion.AngularVelocity * math::float4(motion.DeltaTime));
}

xform MotionDeltaX(const MotionOutput& motion)
{
    xform delta;
    delta.t = MotionDeltaTranslation(motion);
    delta.q = MotionDeltaRotation(motion);
    return delta;
}

} // namespace animation
