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

// Shared with the humanoid clips.

// A normalized time of the playable in clip time: seconds, normalized within the cycle, and whole cycles.
struct ClipTimeAt
{
    float time = 0.0f;
    float normalized = 0.0f;
    float cycles = 0.0f;
};
// With the clip's cycle offset plus the input's; the input's current time decides backwards lifting.
ClipTimeAt ClipTimeOf(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime);
bool HasMotionCurves(const ClipMuscleConstant& constant);
// The whole wraps of a cycle-count difference, saturated to 32 bits; none for a difference that is not a number.
uint32_t LoopWrapCount(float cycles);
// The motion from previous to current: across the wraps of a looping clip (start and stop exchanged when played
// backwards), else the plain relative motion, or none when the input's times are equal.
xform MotionDeltaBetween(const ClipMuscleConstant& constant, const ClipInput& input, const xform& current,
                         const xform& previous, xform start, xform stop, float wraps);
// Keeps the delta rotation's vector part over its scalar part (a zero scalar counts as 0.000001), only its turn about
// the vertical when asked, and lets the loop-blend flags zero the height, the ground motion or the turn.
xform ReduceMotionDelta(const ClipMuscleConstant& constant, xform delta, bool aboutVerticalOnly);
// The real time between the input's previous and current normalized times at its speed; 0 at speed 0.
float ClipDeltaTime(const ClipMuscleConstant& constant, const ClipInput& input);

} // namespace animation
