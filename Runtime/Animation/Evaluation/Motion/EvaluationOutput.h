#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/MotionOutput.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

// What every node of an evaluation (clip, blend, layer, controller) yields: the animated values with the mask of
// those it wrote, the motion, and for humanoid avatars the human pose and the base pose. Nodes create one per
// output, blend their children into it and copy it to their parent.
namespace animation {

struct EvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;      // root motion wanted or a human avatar
    human::HumanPose* m_HumanPose = nullptr;     // a human avatar
    human::HumanPose* m_HumanPoseBase = nullptr; // a human avatar that wants a base pose
};

// Values and mask shaped by constant, a new motion output with root motion or a human, new poses (HumanPoseInit)
// for a human. Null, keeping nothing, when the allocator refuses a block.
EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, BlobAllocator& allocator);
// The same from the constant's layout, read once for several outputs.
EvaluationOutput* CreateEvaluationOutput(const ValueArrayLayout& layout, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, BlobAllocator& allocator);
// Null is ignored.
void DestroyEvaluationOutput(EvaluationOutput* output, BlobAllocator& allocator);
// Values and mask, then the motion fields the flags and mask pick (MotionOutputCopy), then for a human the masked
// poses (HumanPoseMaskedCopy). A part either side lacks is skipped.
void CopyEvaluationOutput(const EvaluationOutput& src, EvaluationOutput& dst, bool hasRootMotion, bool isHuman,
                          const human::HumanPoseMask& humanMask);

} // namespace animation
