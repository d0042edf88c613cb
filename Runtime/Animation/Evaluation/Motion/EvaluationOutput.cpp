#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"

namespace animation {

namespace {
human::HumanPose* NewOutputHumanPose(BlobAllocator& allocator)
{
    human::HumanPose* pose = NewBlobElements<human::HumanPose>(allocator, 1);
    if (pose)
        human::HumanPoseInit(*pose);
    return pose;
}

bool NewOutputParts(const ValueArrayLayout& layout, bool hasRootMotion, bool isHuman, bool noBasePose,
                    EvaluationOutput& output, BlobAllocator& allocator)
{
    output.m_Values = CreateValueArray(layout, allocator);
    if (!output.m_Values)
        return false;
    output.m_ValuesMask = CreateValueArrayMask(layout, allocator);
    if (!output.m_ValuesMask)
        return false;
    if (hasRootMotion || isHuman) {
        output.m_MotionOutput = NewBlobElements<MotionOutput>(allocator, 1);
        if (!output.m_MotionOutput)
            return false;
    }
    if (!isHuman)
        return true;
    output.m_HumanPose = NewOutputHumanPose(allocator);
    if (!output.m_HumanPose)
        return false;
    if (noBasePose)
        return true;
    output.m_HumanPoseBase = NewOutputHumanPose(allocator);
    return output.m_HumanPoseBase != nullptr;
}
} // namespace

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, BlobAllocator& allocator)
{
    return CreateEvaluationOutput(LayoutOfValueArrayConstant(constant), hasRootMotion, isHuman, noBasePose, allocator);
}

EvaluationOutput* CreateEvaluationOutput(const ValueArrayLayout& layout, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, BlobAllocator& allocator)
{
    EvaluationOutput* output = NewBlobElements<EvaluationOutput>(allocator, 1);
    if (!output)
        return nullptr;
    if (!NewOutputParts(layout, hasRootMotion, isHuman, noBasePose, *output, allocator)) {
        DestroyEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyEvaluationOutput(EvaluationOutput* output, BlobAllocator& allocator)
{
    if (!output)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    allocator.Deallocate(output->m_MotionOutput);
    allocator.Deallocate(output->m_HumanPose);
    allocator.Deallocate(output->m_HumanPoseBase);
    allocator.Deallocate(output);
}

void CopyEvaluationOutput(const EvaluationOutput& src, EvaluationOutput& dst, bool hasRootMotion, bool isHuman,
                          const human::HumanPoseMask& humanMask)
{
    if (src.m_Values && dst.m_Values)
        CopyValueArray(*src.m_Values, *dst.m_Values);
    if (src.m_ValuesMask && dst.m_ValuesMask)
        CopyValueArrayMask(*dst.m_ValuesMask, *src.m_ValuesMask);
    if (src.m_MotionOutput && dst.m_MotionOutput)
        MotionOutputCopy(*dst.m_MotionOutput, *src.m_MotionOutput, hasRootMotion, isHuman, humanMask);
    if (!isHuman)
        return;
    if (src.m_HumanPose && dst.m_HumanPose)
        human::HumanPoseMaskedCopy(*dst.m_HumanPose, *src.m_HumanPose, humanMask);
    // A source made without a base pose has none to give.
    if (src.m_HumanPoseBase && dst.m_HumanPoseBase)
        human::HumanPoseMaskedCopy(*dst.m_HumanPoseBase, *src.m_HumanPoseBase, humanMask);
}

} // namespace animation
