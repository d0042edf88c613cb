#pragma once

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

// A humanoid clip as a human pose relative to its motion: the motion transform and its delta since the previous
// evaluation, the feet at the previous time, the foot speeds and the target of target matching. Mirroring,
// loop-pose correction and the clip's root settings apply here. Runs in the Animator's jobs; allocates nothing.
namespace animation {

// At the previous time: the motion, the body root and the two foot goals, into PrevMotionX, PrevRootX, LeftFootX
// and RightFootX. Called before EvaluateHumanoidClip, which reads them.
void SampleMotionAndGoals(MotionOutput& output, const ClipMuscleConstant& constant, const ClipInput& input,
                          ClipMemory& memory);

// values holds one sample per clip curve at the current time. A target index outside 0-5 counts as the nearest.
void EvaluateHumanoidClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                          MotionOutput& output, human::HumanPose& pose, ClipMemory& memory);

} // namespace animation
