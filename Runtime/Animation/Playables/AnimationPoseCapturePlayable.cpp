#include "Runtime/Animation/Playables/AnimationPoseCapturePlayable.h"

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"

AnimationPoseCapturePlayable::~AnimationPoseCapturePlayable()
{
    DestroyCapturedOutput();
}

void AnimationPoseCapturePlayable::SetEvaluationContext(const AnimatorEvaluationContext& context)
{
    if (!IsBound() && !m_CapturedOutput && context.valueConstant)
        m_CapturedOutput =
            animation::CreateEvaluationOutput(*context.valueConstant, context.hasGenericRootMotion, context.isHuman,
                                              context.layersAffectMassCenter, GetAllocator());
    AnimationPlayable::SetEvaluationContext(context);
}

void AnimationPoseCapturePlayable::ReleaseResources()
{
    if (IsBound())
        DestroyCapturedOutput();
    AnimationPlayable::ReleaseResources();
}

void AnimationPoseCapturePlayable::DestroyCapturedOutput()
{
    animation::DestroyEvaluationOutput(m_CapturedOutput, GetAllocator());
    m_CapturedOutput = nullptr;
}

void AnimationPoseCapturePlayable::PrepareAnimation(const AnimatorEvaluationContext& context,
                                                    const animation::EvaluationOutput* previousOutput)
{
    if (m_CaptureRequest) {
        // The first evaluation has no previous output: the request is used up without a copy.
        if (previousOutput && m_CapturedOutput)
            animation::CopyEvaluationOutput(*previousOutput, *m_CapturedOutput, context.hasGenericRootMotion,
                                            context.isHuman, human::kFullHumanPoseMask);
        m_CaptureRequest = 0;
    }
    AnimationPlayable::PrepareAnimation(context, previousOutput);
}
