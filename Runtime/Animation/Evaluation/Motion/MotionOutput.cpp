#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"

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
