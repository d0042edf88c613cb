#include "Runtime/Animation/Playables/AnimationPoseCapturePlayable.h"

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Motion/EvaluationOutput.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"

AnimationPoseCapturePlayable::~AnimationPoseCapturePlayable()
{
    DestroyCapturedOutput();
}

void AnimationPoseCapturePlayable::SetEvaluationContext(const AnimatorEvaluationContext& context)
{
    if (!IsBound() && !m_CapturedOutput)
        m_CapturedOutput = animation::CreateContextEvaluationOutput(context, GetAllocator());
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

void AnimationPoseCapturePlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                                     const AnimationEvaluationInput& input,
                                                     animation::EvaluationOutput& output)
{
    animation::EvaluateCapturedOutput(m_CapturedOutput, context, input, output);
}
