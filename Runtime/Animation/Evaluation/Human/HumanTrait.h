#pragma once

#include <cstdint>

// The human model as scripts number it: bones 0-23 the body, 24-38 the left hand's phalanges, 39-53 the right
// hand's; muscles 0-51 the body, 52-71 the left hand's, 72-91 the right hand's. Maps onto the per-hand numbering
// of the tables (HumanTables.h). Numbers out of range never fail: they give -1, false or 0.
namespace HumanTrait {

constexpr int32_t kBoneCount = 54;
constexpr int32_t kMuscleCount = 92;
constexpr int32_t kLeftFingerBoneBase = 24;
constexpr int32_t kRightFingerBoneBase = 39;
constexpr int32_t kLeftFingerMuscleBase = 52;
constexpr int32_t kRightFingerMuscleBase = 72;

// The muscle of a bone's degree of freedom (0 x, 1 y, 2 z), -1 for none.
int32_t MuscleFromBone(int32_t bone, int32_t dof);
int32_t BoneFromMuscle(int32_t muscle);
// The degree of freedom (0-2) a muscle drives, -1 outside 0-91.
int32_t DoFFromMuscle(int32_t muscle);
// Finger bones are never required.
bool RequiredBone(int32_t bone);
// The number of required bones, counted from the table (15).
int32_t RequiredBoneCount();
// -1 for Hips and outside 0-53.
int32_t GetParentBone(int32_t bone);
// The default range end, in degrees, of the muscle's degree of freedom; 0 outside 0-91.
float GetMuscleDefaultMin(int32_t muscle);
float GetMuscleDefaultMax(int32_t muscle);

} // namespace HumanTrait
