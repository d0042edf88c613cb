#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"

#include "Runtime/Animation/Evaluation/Human/HumanTables.h"

namespace HumanTrait {
namespace {
static_assert(kLeftFingerBoneBase == human::kBoneCount &&
              kRightFingerBoneBase == kLeftFingerBoneBase + human::kHandPhalangeCount &&
              kBoneCount == kRightFingerBoneBase + human::kHandPhalangeCount);
static_assert(kLeftFingerMuscleBase == human::kMuscleCount &&
              kRightFingerMuscleBase == kLeftFingerMuscleBase + human::kHandMuscleCount &&
              kMuscleCount == kRightFingerMuscleBase + human::kHandMuscleCount);

bool Below(int32_t value, int32_t count)
{
    return static_cast<uint32_t>(value) < static_cast<uint32_t>(count);
}

// A bone's phalange within its hand and the hand's muscle base; false for a body bone or out of range.
bool SplitFingerBone(int32_t bone, int32_t& phalange, int32_t& muscleBase)
{
    if (!Below(bone, kBoneCount) || bone < kLeftFingerBoneBase)
        return false;
    const bool left = bone < kRightFingerBoneBase;
    phalange = bone - (left ? kLeftFingerBoneBase : kRightFingerBoneBase);
    muscleBase = left ? kLeftFingerMuscleBase : kRightFingerMuscleBase;
    return true;
}

const human::AxesDefault* DefaultRow(int32_t muscle, int32_t& dof)
{
    const int32_t bone = BoneFromMuscle(muscle);
    dof = DoFFromMuscle(muscle);
    if (bone < 0 || dof < 0)
        return nullptr;
    if (bone < kLeftFingerBoneBase)
        return &human::BoneAxesDefault(bone);
    int32_t phalange = 0, base = 0;
    SplitFingerBone(bone, phalange, base);
    return &human::PhalangeAxesDefault(phalange);
}
} // namespace

int32_t MuscleFromBone(int32_t bone, int32_t dof)
{
    if (!Below(bone, kBoneCount) || !Below(dof, 3))
        return -1;
    if (bone < kLeftFingerBoneBase)
        return human::MuscleFromBone(bone, dof);
    int32_t phalange = 0, base = 0;
    SplitFingerBone(bone, phalange, base);
    const int32_t handMuscle = human::MuscleFromPhalange(phalange, dof);
    return handMuscle < 0 ? -1 : base + handMuscle;
}

int32_t BoneFromMuscle(int32_t muscle)
{
    if (!Below(muscle, kMuscleCount))
        return -1;
    if (muscle < kLeftFingerMuscleBase)
        return human::BoneFromMuscle(muscle);
    const bool left = muscle < kRightFingerMuscleBase;
    const int32_t handMuscle = muscle - (left ? kLeftFingerMuscleBase : kRightFingerMuscleBase);
    return (left ? kLeftFingerBoneBase : kRightFingerBoneBase) + human::PhalangeFromMuscle(handMuscle);
}

int32_t DoFFromMuscle(int32_t muscle)
{
    const int32_t bone = BoneFromMuscle(muscle);
    for (int32_t dof = 0; bone >= 0 && dof < 3; ++dof)
        if (MuscleFromBone(bone, dof) == muscle)
            return dof;
    return -1;
}

bool RequiredBone(int32_t bone)
{
    return human::RequiredBone(bone);
}

int32_t RequiredBoneCount()
{
    int32_t count = 0;
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone)
        count += human::RequiredBone(bone) ? 1 : 0;
    return count;
}

int32_t GetParentBone(int32_t bone)
{
    if (!Below(bone, kBoneCount))
        return -1;
    if (bone < kLeftFingerBoneBase)
        return human::kBoneTable[bone].parent;
    int32_t phalange = 0, base = 0;
    SplitFingerBone(bone, phalange, base);
    if (phalange % human::kPhalangesPerFinger != 0)
        return bone - 1;
    return bone < kRightFingerBoneBase ? human::kLeftHand : human::kRightHand;
}

float GetMuscleDefaultMin(int32_t muscle)
{
    int32_t dof = 0;
    const human::AxesDefault* row = DefaultRow(muscle, dof);
    return row ? row->min[dof] : 0.0f;
}

float GetMuscleDefaultMax(int32_t muscle)
{
    int32_t dof = 0;
    const human::AxesDefault* row = DefaultRow(muscle, dof);
    return row ? row->max[dof] : 0.0f;
}

} // namespace HumanTrait
