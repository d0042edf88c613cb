#pragma once

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

#include <cstdint>

// How a generic clip moves its character: from its motion curves or, without them, from its body root reduced to its
// turn about the vertical axis, with the clip's root settings applied. Runs in the Animator's jobs on one playable's
// records; allocates nothing.
namespace animation {

// The clip's motion now, at its start and stop, and the motion since the previous evaluation (as DeltaTime,
// Velocity and AngularVelocity). A clip with neither motion nor root curves only gets zero velocities and an
// identity MotionX; its DeltaTime, start and stop stay.
void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                           ClipMemory& memory);

// The orientation offset, level and keep flags move start, stop and the others alike (translations are not turned);
// the loop-blend flags then pin every rotation, height or ground position to the adjusted start's. start is read
// before it is adjusted.
void ApplyClipRootSettings(const ClipMuscleConstant& constant, xform& start, xform& stop, xform* const* others,
                           uint32_t otherCount);

// The motion from previous to current when the clip wrapped count times in between: to the stop of the previous
// cycle, the whole cycles crossed, then from the start to current.
xform ComputeLoopDelta(const xform& current, const xform& previous, const xform& start, const xform& stop,
                       uint32_t count);

} // namespace animation
