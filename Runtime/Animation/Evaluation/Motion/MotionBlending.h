#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"

// Combining the motion outputs of several evaluation nodes: mixers sum their inputs by weight and finish the sum,
// layers move one output toward another. The evaluation's root-motion and humanoid flags and the layer's mask pick
// the fields (SelectMotionOutputFields). DeltaTime is left to the playables; nothing here allocates.
namespace animation {

// sum += w·source. The sum starts as MotionOutputZero leaves it. Rotations are summed on the sum's side (a source
// pointing the other way is negated first) and left unnormalised; scales are not summed; each foot speed becomes
// the larger of the two.
void AccumulateMotionOutput(MotionOutput& sum, const MotionOutput& source, float weight, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& humanMask);
// Turns a sum of total weight totalWeight into a usable record: the identity takes the weight missing below 1
// before the summed rotations are normalised, and the two weights are divided by the total (when it is above 0).
// Velocities and translations stay weighted sums.
void FinishMotionOutput(MotionOutput& sum, bool hasRootMotion, bool isHuman, const human::HumanPoseMask& humanMask,
                        float totalWeight);
// Moves destination toward source by weight: a copy at 1 or more, else linear for velocities, weights and
// translations, the shorter way for rotations; each foot speed becomes the larger of the two.
void LerpMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool hasRootMotion,
                      bool isHuman, const human::HumanPoseMask& humanMask);

} // namespace animation
